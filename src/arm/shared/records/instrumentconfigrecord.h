#pragma once

// The user's instrument settings that are not part of the DSP's measurement
// set-up, as one fixed 916-byte record that travels unchanged as raw bytes
// (IPC payloads, the configuration file, session descriptions). Its texts,
// defaults and stream operators are in "system/instrumentconfig.h".

#include <cstddef>
#include <cstdint>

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
    wchar_t unit[9]; // at most 8 characters
    AUX_SENSOR_TYPE sensorType;
    float resistor; // ohms; used for the 4-20 mA range
    float low; // minimum; the gain in unit per volt for "Other"
    float high; // maximum; the offset for "Other"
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
    AUX_TYPE auxType[2]; // sensor of AUX 1, AUX 2
    AUX_SENSOR customSensors[CUSTOM_SENSOR_COUNT];
};
static_assert(sizeof(AUX_CONFIG) == 608, "AUX_CONFIG size");

struct INSTRUMENT_CONFIG
{
    int32_t language; // QLocale::Language
    int32_t country; // QLocale::Country, set together with the language
    COLOR_SCHEME colorScheme; // regional phase colours and pictures
    PHASE_LABELS phaseLabels;
    int32_t reserved16; // carried unchanged
    DATE_FORMAT dateFormat;
    int32_t clockFormat; // 1: 12-hour clock, 0: 24-hour clock
    CURRENCY_SYMBOL currency;
    wchar_t customCurrencySymbol[4]; // with CURRENCY_CUSTOM; at most 3 characters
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

} // namespace nivra_system
