#pragma once

// The user's instrument settings that are not part of the DSP's measurement
// set-up, as one fixed 916-byte record that travels unchanged as raw bytes
// (IPC payloads, the configuration file, session descriptions), together
// with the texts that screens show for these settings and for the
// measurement set-up (topologies, nominal voltages, current ranges).

#include "kova/kovastructures.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>

class QDataStream;

namespace nivra_system {

static_assert(sizeof(wchar_t) == 4, "wide-character fields hold 32-bit characters");

enum COLOR_SCHEME : int32_t {
    COLOR_SCHEME_USA = 0,
    COLOR_SCHEME_CANADA = 1,
    COLOR_SCHEME_EUROPE = 2,
    COLOR_SCHEME_UK_OLD = 3,
    COLOR_SCHEME_CHINA = 4,
};

// Zero: phases A, B, C; any other value: L1, L2, L3.
enum PHASE_LABELS : int32_t {
    PHASE_LABELS_ABC = 0,
    PHASE_LABELS_L123 = 1,
};

enum DATE_FORMAT : int32_t {
    DATE_FORMAT_MM_DD_YYYY = 0,
    DATE_FORMAT_DD_MM_YYYY_DOTS = 1,
    DATE_FORMAT_DD_MM_YYYY = 2,
    DATE_FORMAT_YYYY_MM_DD = 3,
    DATE_FORMAT_YYYY_MM_DD_DASHES = 4,
};

enum CURRENCY_SYMBOL : int32_t {
    CURRENCY_EURO = 0,
    CURRENCY_DOLLAR = 1,
    CURRENCY_POUND = 2,
    CURRENCY_YEN = 3,
    CURRENCY_CUSTOM = 4,
};

// Sensor of an AUX input: the fixed inputs are negative, 0 to 4 select a
// custom sensor.
enum AUX_TYPE : int32_t {
    AUX_TYPE_PLAIN_10V = -3,
    AUX_TYPE_59QA_FAHRENHEIT = -2,
    AUX_TYPE_59QA_CELSIUS = -1,
    AUX_TYPE_CUSTOM_1 = 0,
    AUX_TYPE_CUSTOM_2 = 1,
    AUX_TYPE_CUSTOM_3 = 2,
    AUX_TYPE_CUSTOM_4 = 3,
    AUX_TYPE_CUSTOM_5 = 4,
};

// Input range of a sensor.
enum AUX_SENSOR_TYPE : int32_t {
    AUX_SENSOR_TYPE_0_1V = 0,
    AUX_SENSOR_TYPE_0_10V = 1,
    AUX_SENSOR_TYPE_4_20MA = 2,
    AUX_SENSOR_TYPE_OTHER = 3,
};

constexpr int CUSTOM_SENSOR_COUNT = 5;

struct AUX_SENSOR
{
    wchar_t name[17]; // at most 16 characters
    wchar_t unit[9];  // at most 8 characters
    AUX_SENSOR_TYPE sensorType;
    float resistor; // ohms; used for the 4-20 mA range
    float low;      // minimum; the gain in unit per volt for "Other"
    float high;     // maximum; the offset for "Other"
};
static_assert(sizeof(AUX_SENSOR) == 120, "AUX_SENSOR size");
static_assert(offsetof(AUX_SENSOR, unit) == 68, "AUX_SENSOR layout");
static_assert(offsetof(AUX_SENSOR, sensorType) == 104, "AUX_SENSOR layout");
static_assert(offsetof(AUX_SENSOR, resistor) == 108, "AUX_SENSOR layout");
static_assert(offsetof(AUX_SENSOR, high) == 116, "AUX_SENSOR layout");

// The AUX part of the instrument configuration: the sensor of each input and
// the custom sensors it may select.
struct AUX_CONFIG
{
    AUX_TYPE auxType[2];
    AUX_SENSOR customSensors[CUSTOM_SENSOR_COUNT];
};
static_assert(sizeof(AUX_CONFIG) == 608, "AUX_CONFIG size");

struct INSTRUMENT_CONFIG
{
    int32_t language; // QLocale::Language
    int32_t country;  // QLocale::Country, set together with the language
    COLOR_SCHEME colorScheme;
    PHASE_LABELS phaseLabels;
    int32_t reserved16; // carried unchanged
    DATE_FORMAT dateFormat;
    int32_t clockFormat; // 1: 12-hour clock, 0: 24-hour clock
    CURRENCY_SYMBOL currency;
    wchar_t customCurrencySymbol[4];
    wchar_t timeZone[64]; // zoneinfo name
    AUX_CONFIG aux;
    // 1 once the user has chosen a language; the GUI runs its guided set-up
    // while it is 0.
    uint8_t languageSelected;
    // 1 asks the GUI to reset the DSP's phase mapping and polarity at its
    // next start; set before an orderly power-off.
    uint8_t resetPhaseMapping;
    uint8_t padding[2];
};
static_assert(sizeof(INSTRUMENT_CONFIG) == 916, "INSTRUMENT_CONFIG size");
static_assert(offsetof(INSTRUMENT_CONFIG, colorScheme) == 8, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, reserved16) == 16, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, dateFormat) == 20, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, currency) == 28, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, customCurrencySymbol) == 32, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, timeZone) == 48, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, aux) == 304, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, aux.customSensors) == 312, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, languageSelected) == 912, "INSTRUMENT_CONFIG layout");
static_assert(offsetof(INSTRUMENT_CONFIG, resetPhaseMapping) == 913, "INSTRUMENT_CONFIG layout");

constexpr INSTRUMENT_CONFIG DEFAULT_INSTRUMENT_CONFIG = {
    31,  // English
    225, // United States
    COLOR_SCHEME_USA,
    PHASE_LABELS_ABC,
    21,
    DATE_FORMAT_MM_DD_YYYY,
    0,
    CURRENCY_DOLLAR,
    {},
    L"UTC",
    {{AUX_TYPE_PLAIN_10V, AUX_TYPE_PLAIN_10V},
     {{L"Custom1", L"Unit1", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f},
      {L"Custom2", L"Unit2", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f},
      {L"Custom3", L"Unit3", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f},
      {L"Custom4", L"Unit4", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f},
      {L"Custom5", L"Unit5", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f}}},
    0,
    0,
    {0, 0},
};

// The fixed sensors that the negative AUX types select.
extern const AUX_SENSOR AUX_SENSOR_59QA_FAHRENHEIT;
extern const AUX_SENSOR AUX_SENSOR_59QA_CELSIUS;
extern const AUX_SENSOR AUX_SENSOR_PLAIN_10V;

// Raw 916-byte images, no length prefix, host byte order.
QDataStream& operator<<(QDataStream& stream, const INSTRUMENT_CONFIG& config);
QDataStream& operator>>(QDataStream& stream, INSTRUMENT_CONFIG& config);

// ---------------------------------------------------------------------------
// Texts of the settings. Out-of-range values get the text of the default
// branch, never a failure.

QString phaseLabelingText(int32_t phaseLabels);
QString phaseName(int32_t phaseLabels, int phase); // phase 1 to 3
QString clockFormatText(int32_t clockFormat);
QString regionText(int32_t colorScheme);
QString regionSuffixText(int32_t colorScheme);
QString dateFormatText(int32_t dateFormat);
QString currencyText(int32_t currency);
QString currencySymbol(const INSTRUMENT_CONFIG& config);
QString languageName(QLocale::Language language);
QString languageShortName(QLocale::Language language);
QLocale::Country countryForLanguage(QLocale::Language language);
QList<QLocale::Language> supportedLanguages();
// The characters of a wide-character record field up to its terminating
// zero, never past the field's end.
template <std::size_t N>
QString wideFieldText(const wchar_t (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length] != 0)
        ++length;
    return QString::fromWCharArray(field, static_cast<int>(length));
}

QString auxInputName(int auxIndex); // 0 or 1
QString auxSensorTypeText(int32_t auxType);
QString auxInputRangeText(int32_t sensorType);
// The sensor that `auxType` selects: a custom sensor of `aux`, or one of the
// fixed sensors (the plain ±10 V input for every unknown type).
const AUX_SENSOR* getAuxSensor(const AUX_CONFIG* aux, int32_t auxType);
QString studyTypeText(int32_t studyType);
QString studyTypeShortText(int32_t studyType);

// ---------------------------------------------------------------------------
// Measurement set-up lists. Topologies are numbered 0 to 12; numbers above
// 12 read as topology 1 for the texts and pictures and use no inputs.

constexpr uint32_t TOPOLOGY_COUNT = 13;

QString topologyText(uint32_t topology);
QString topologyLongText(uint32_t topology);
// Resource name of the wiring picture for a region (COLOR_SCHEME).
QString topologyImageName(uint32_t topology, int32_t region);
// The offered topologies in menu order.
QList<int> supportedTopologies();
QList<float> nominalVoltages(uint32_t topology);
QString currentRangeText(int32_t currentRange); // 0 high, 1 low, -1 automatic
QString currentRangeValueText(float amperes);
// The probe indices of the current inputs that the topology uses, in input
// order; `probeIndices` are the DSP configuration's three probe words.
QList<int> channelsForTopology(uint32_t topology, const uint16_t (&probeIndices)[3]);
// The probe entry that all connected probes of the topology share; -1 when
// connected probes of different models are present, -2 when none is
// connected. A probe index outside the probe array names no probe.
int commonCurrentProbe(uint32_t topology, const uint16_t (&probeIndices)[3], KOVA_DSP_PROBE_CONFIG probes);

} // namespace nivra_system
