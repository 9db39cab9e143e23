#pragma once

// The user's instrument settings that are not part of the DSP's measurement
// set-up (the record itself is "records/instrumentconfigrecord.h"): their
// defaults, raw-image stream operators, and the texts that screens show for
// these settings and for the measurement set-up (topologies, nominal
// voltages, current ranges).

#include "kova/kovastructures.h"
#include "records/instrumentconfigrecord.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>

class QDataStream;

namespace nivra_system {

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
int commonCurrentProbe(uint32_t topology, const uint16_t (&probeIndices)[3], kova::KOVA_DSP_PROBE_CONFIG probes);

} // namespace nivra_system
