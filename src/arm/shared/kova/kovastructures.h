#pragma once

// The DSP board's message payloads. On the serial link every multi-byte field
// is big-endian; everywhere else (IPC payloads, model buffers, session files,
// the configuration file) the same images are held in host order. Only the
// DSP link service converts, with swapByteOrder(), right after receiving and
// right before sending.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class QDataStream;
class QDateTime;

namespace kova {

// ---------------------------------------------------------------------------
// Date and time of the DSP clock.

struct KOVA_DATE_TIME
{
    uint32_t seconds;      // since 2000-01-01 00:00:00 UTC
    uint32_t microseconds; // within the second
};
static_assert(sizeof(KOVA_DATE_TIME) == 8, "KOVA_DATE_TIME size");

// Seconds between the Unix epoch and the DSP clock's epoch (2000-01-01 UTC).
constexpr uint32_t KOVA_EPOCH_UNIX_SECONDS = 946684800u;
// The last second the DSP clock can hold: 2038-01-01 23:59:59 UTC.
constexpr uint32_t KOVA_MAX_SECONDS = 1199318399u;

// 2012-01-01 00:00:00 UTC: marks "no time" in default records.
constexpr KOVA_DATE_TIME DEFAULT_NIVRA_DATE_TIME = {378691200u, 0u};

// ---------------------------------------------------------------------------

struct KOVA_MIN_MAX_AVG
{
    float min;
    float max;
    float avg;
};
static_assert(sizeof(KOVA_MIN_MAX_AVG) == 12, "KOVA_MIN_MAX_AVG size");

// Texts of the DSP firmware; each ends at its first zero byte or at the end of
// its field.
struct KOVA_DSP_STATUS
{
    char version[40];
    char buildDate[24];
    char revision[32];
};
static_assert(sizeof(KOVA_DSP_STATUS) == 96, "KOVA_DSP_STATUS size");

// What a measurement studies (KOVA_DSP_CONFIG::studyType): an energy study
// measures voltages and currents, a load study currents only.
enum STUDY_TYPE : uint16_t {
    STUDY_TYPE_NONE = 0,
    STUDY_TYPE_ENERGY = 1,
    STUDY_TYPE_LOAD = 2,
    // The first value that is no study.
    STUDY_TYPE_INVALID = 3,
};

// The wirings (KOVA_DSP_CONFIG::topology) that code tells apart by name.
enum TOPOLOGY : uint16_t {
    TOPOLOGY_DELTA = 2,
    TOPOLOGY_SPLIT_PHASE = 3,
    TOPOLOGY_HIGH_LEG_DELTA = 6,
    TOPOLOGY_DELTA_OPEN_LEG = 7,
    TOPOLOGY_TWO_ELEMENT = 9,
    TOPOLOGY_WYE_BALANCED = 11,
    TOPOLOGY_DELTA_BALANCED = 12,
    // No wiring: nothing is measured.
    TOPOLOGY_NONE = 13,
};

// Whether a wiring measures between the phases: the delta wirings, the
// two-element one and the balanced delta.
inline bool isDeltaTopology(unsigned topology)
{
    return topology == TOPOLOGY_DELTA || topology == TOPOLOGY_HIGH_LEG_DELTA || topology == TOPOLOGY_DELTA_OPEN_LEG ||
           topology == TOPOLOGY_TWO_ELEMENT || topology == TOPOLOGY_DELTA_BALANCED;
}

// The measurement set-up of the DSP.
struct KOVA_DSP_CONFIG
{
    KOVA_DATE_TIME timestamp;
    uint16_t topology; // wiring code; TOPOLOGY names those told apart
    uint16_t liveInterval; // in units of 200 ms
    uint32_t trendInterval; // seconds
    uint32_t demandInterval; // seconds
    uint16_t voltageMapping[3]; // position (0 to 2) of voltage channel A, B, C
    uint16_t probeIndex[3]; // probe entry used by current input 0, 1, 2
    float nominalVoltage; // volts
    float nominalFrequency; // Hz
    float voltageScale[3]; // per voltage input; times 1000 the input's full scale in volts
    float currentScale[3]; // per current input: ratio applied to the probe's range
    float aux1Gain;
    float aux1Offset;
    float aux2Gain;
    float aux2Offset;
    int16_t rangeSelection[3];
    int16_t currentRange[3]; // -1 automatic, 0 high range, 1 low range
    uint16_t currentPolarity[3]; // channel A, B, C; non-zero: inverted
    uint16_t studyType; // STUDY_TYPE
    // Carried unchanged and never converted.
    uint32_t reserved100;
    uint32_t reserved104;
    float reserved108;
    uint32_t reserved112;
    uint8_t reserved116[20];
};
static_assert(sizeof(KOVA_DSP_CONFIG) == 136, "KOVA_DSP_CONFIG size");
static_assert(offsetof(KOVA_DSP_CONFIG, topology) == 8, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, liveInterval) == 10, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, trendInterval) == 12, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, demandInterval) == 16, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, voltageMapping) == 20, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, probeIndex) == 26, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, nominalVoltage) == 32, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, nominalFrequency) == 36, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, voltageScale) == 40, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, currentScale) == 52, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, aux1Gain) == 64, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, aux2Offset) == 76, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, rangeSelection) == 80, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, currentRange) == 86, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, currentPolarity) == 92, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, studyType) == 98, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, reserved100) == 100, "KOVA_DSP_CONFIG layout");
static_assert(offsetof(KOVA_DSP_CONFIG, reserved116) == 116, "KOVA_DSP_CONFIG layout");

// A nominal voltage below this is no nominal value: a load study without one
// has no voltages to compute powers from.
constexpr float MIN_NOMINAL_VOLTAGE = 10.0f;

// What the GUI tells apart in a DSP set-up.
inline bool isSplitPhase(const KOVA_DSP_CONFIG& config)
{
    return config.topology == TOPOLOGY_SPLIT_PHASE;
}

inline bool isEnergyStudy(const KOVA_DSP_CONFIG& config)
{
    return config.studyType == STUDY_TYPE_ENERGY;
}

inline bool isLoadStudy(const KOVA_DSP_CONFIG& config)
{
    return config.studyType == STUDY_TYPE_LOAD;
}

inline bool hasNominalVoltage(const KOVA_DSP_CONFIG& config)
{
    return config.nominalVoltage >= MIN_NOMINAL_VOLTAGE;
}

// A load study that still knows its voltages from the nominal value.
inline bool isLoadStudyWithNominalVoltage(const KOVA_DSP_CONFIG& config)
{
    return isLoadStudy(config) && hasNominalVoltage(config);
}

// One current probe.
struct KOVA_DSP_PROBE
{
    char model[32];
    uint32_t serial;
    int16_t type;    // an INPUT_TYPE
    uint16_t status; // a PROBE_STATUS
    float range;     // amperes
};
static_assert(sizeof(KOVA_DSP_PROBE) == 44, "KOVA_DSP_PROBE size");
static_assert(offsetof(KOVA_DSP_PROBE, serial) == 32, "KOVA_DSP_PROBE layout");
static_assert(offsetof(KOVA_DSP_PROBE, type) == 36, "KOVA_DSP_PROBE layout");
static_assert(offsetof(KOVA_DSP_PROBE, status) == 38, "KOVA_DSP_PROBE layout");
static_assert(offsetof(KOVA_DSP_PROBE, range) == 40, "KOVA_DSP_PROBE layout");

// The current probes: the first three belong to the channels A, B and C.
struct KOVA_DSP_PROBE_CONFIG
{
    static constexpr int PROBE_COUNT = 4;
    KOVA_DSP_PROBE probe[PROBE_COUNT];
};

// The probe entry `index` of `config`, or null when the index lies outside the
// probe array (a corrupt configuration names no probe).
inline const KOVA_DSP_PROBE* probeAt(const KOVA_DSP_PROBE_CONFIG& config, int index)
{
    return index >= 0 && index < KOVA_DSP_PROBE_CONFIG::PROBE_COUNT ? &config.probe[index] : nullptr;
}
static_assert(sizeof(KOVA_DSP_PROBE_CONFIG) == 176, "KOVA_DSP_PROBE_CONFIG size");

// One live-data sample.
struct KOVA_METERS_ENERGY
{
    KOVA_DATE_TIME timestamp; // end of the measuring period
    float frequency; // Hz
    float voltage[6]; // phase-neutral A, B, C, then phase-phase AB, BC, CA
    float current[3]; // A, B, C
    float unused48[6];
    float thd[6]; // voltage A, B, C, then current A, B, C
    float activePower[4]; // A, B, C, total
    float apparentPower[4];
    float nonActivePower[4];
    float powerFactor[4];
    float fundamentalActivePower[4];
    float fundamentalApparentPower[4];
    float fundamentalReactivePower[4];
    float displacementPowerFactor[4];
    float aux[2];
};
static_assert(sizeof(KOVA_METERS_ENERGY) == 232, "KOVA_METERS_ENERGY size");
static_assert(offsetof(KOVA_METERS_ENERGY, frequency) == 8, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, voltage) == 12, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, current) == 36, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, unused48) == 48, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, thd) == 72, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, activePower) == 96, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, displacementPowerFactor) == 208, "KOVA_METERS_ENERGY layout");
static_assert(offsetof(KOVA_METERS_ENERGY, aux) == 224, "KOVA_METERS_ENERGY layout");

// One trend record of a logging session.
struct STRUCT_KOVA_TREND_ENERGY
{
    KOVA_DATE_TIME begin;
    KOVA_DATE_TIME end;
    uint32_t interval; // seconds
    KOVA_MIN_MAX_AVG voltage[6]; // phase-neutral A, B, C, then phase-phase AB, BC, CA
    KOVA_MIN_MAX_AVG current[3];
    KOVA_MIN_MAX_AVG thd[6]; // voltage A, B, C, then current A, B, C
    KOVA_MIN_MAX_AVG frequency;
    // Groups: active, apparent, non-active, fundamental active, fundamental
    // apparent, fundamental reactive power, power factor, displacement power
    // factor; each for A, B, C and total.
    KOVA_MIN_MAX_AVG power[8][4];
    float energy[12]; // active, apparent, non-active; each A, B, C, total
    float consumedActiveEnergy;
    float suppliedActiveEnergy;
    KOVA_MIN_MAX_AVG aux[2];
};
using KOVA_TREND_ENERGY = STRUCT_KOVA_TREND_ENERGY;
static_assert(sizeof(KOVA_TREND_ENERGY) == 676, "KOVA_TREND_ENERGY size");
static_assert(offsetof(KOVA_TREND_ENERGY, interval) == 16, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, voltage) == 20, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, current) == 92, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, thd) == 128, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, frequency) == 200, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, power) == 212, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, energy) == 596, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, consumedActiveEnergy) == 644, "KOVA_TREND_ENERGY layout");
static_assert(offsetof(KOVA_TREND_ENERGY, aux) == 652, "KOVA_TREND_ENERGY layout");

// One demand record of a logging session.
struct STRUCT_KOVA_DEMAND_ENERGY
{
    KOVA_DATE_TIME begin;
    KOVA_DATE_TIME end;
    uint32_t interval; // seconds
    float values20[3];
    float values32[3];
    float values44[4];
    float values60[4];
    float values76[4];
    float consumedActiveEnergy; // within the interval
    float value96;
};
using KOVA_DEMAND_ENERGY = STRUCT_KOVA_DEMAND_ENERGY;
static_assert(sizeof(KOVA_DEMAND_ENERGY) == 100, "KOVA_DEMAND_ENERGY size");
static_assert(offsetof(KOVA_DEMAND_ENERGY, values20) == 20, "KOVA_DEMAND_ENERGY layout");
static_assert(offsetof(KOVA_DEMAND_ENERGY, values44) == 44, "KOVA_DEMAND_ENERGY layout");
static_assert(offsetof(KOVA_DEMAND_ENERGY, consumedActiveEnergy) == 92, "KOVA_DEMAND_ENERGY layout");

// The DSP's device constants.
struct KOVA_REQ_SET_DEVICE_INFO
{
    uint32_t word0;
    uint32_t serialNumber;
    uint16_t word8;
    uint16_t word10;
    uint16_t reserved12[9];
    uint16_t reserved30;
};
static_assert(sizeof(KOVA_REQ_SET_DEVICE_INFO) == 32, "KOVA_REQ_SET_DEVICE_INFO size");
static_assert(offsetof(KOVA_REQ_SET_DEVICE_INFO, reserved30) == 30, "KOVA_REQ_SET_DEVICE_INFO layout");

struct KOVA_RES_GET_DEVICE_INFO
{
    uint32_t word0;
    uint32_t serialNumber;
    uint16_t word8;
    uint16_t word10;
    uint16_t reserved12[9];
    uint16_t reserved30;
    int32_t status;
};
static_assert(sizeof(KOVA_RES_GET_DEVICE_INFO) == 36, "KOVA_RES_GET_DEVICE_INFO size");
static_assert(offsetof(KOVA_RES_GET_DEVICE_INFO, status) == 32, "KOVA_RES_GET_DEVICE_INFO layout");

struct KOVA_RES_SET_DEVICE_INFO
{
    int32_t status;
};
static_assert(sizeof(KOVA_RES_SET_DEVICE_INFO) == 4, "KOVA_RES_SET_DEVICE_INFO size");

struct KOVA_RES_SET_CALIBRATION_FACTORS
{
    int32_t status;
};
static_assert(sizeof(KOVA_RES_SET_CALIBRATION_FACTORS) == 4, "KOVA_RES_SET_CALIBRATION_FACTORS size");

struct KOVA_REQ_GET_CONNECTION_VERIFICATION
{
    uint32_t mode; // direction of the current flow: 0 load, 1 generator
};
static_assert(sizeof(KOVA_REQ_GET_CONNECTION_VERIFICATION) == 4, "KOVA_REQ_GET_CONNECTION_VERIFICATION size");

struct KOVA_REQ_GET_CALIBRATION_FACTORS
{
    uint32_t readMode;
};
static_assert(sizeof(KOVA_REQ_GET_CALIBRATION_FACTORS) == 4, "KOVA_REQ_GET_CALIBRATION_FACTORS size");

// The calibration factor block.
struct KOVA_CALIBRATION_FACTORS
{
    uint32_t word0;
    uint32_t words4[3];
    uint32_t groups16[3][4];
    uint32_t groups64[3][4];
    uint32_t words112[2];
    uint32_t words120[8];
    uint32_t words152[15];
    uint8_t raw212[10]; // never converted
    uint16_t word222;
};
static_assert(sizeof(KOVA_CALIBRATION_FACTORS) == 224, "KOVA_CALIBRATION_FACTORS size");
static_assert(offsetof(KOVA_CALIBRATION_FACTORS, groups64) == 64, "KOVA_CALIBRATION_FACTORS layout");
static_assert(offsetof(KOVA_CALIBRATION_FACTORS, words112) == 112, "KOVA_CALIBRATION_FACTORS layout");
static_assert(offsetof(KOVA_CALIBRATION_FACTORS, words120) == 120, "KOVA_CALIBRATION_FACTORS layout");
static_assert(offsetof(KOVA_CALIBRATION_FACTORS, words152) == 152, "KOVA_CALIBRATION_FACTORS layout");
static_assert(offsetof(KOVA_CALIBRATION_FACTORS, raw212) == 212, "KOVA_CALIBRATION_FACTORS layout");
static_assert(offsetof(KOVA_CALIBRATION_FACTORS, word222) == 222, "KOVA_CALIBRATION_FACTORS layout");

struct KOVA_REQ_SET_CALIBRATION_FACTORS
{
    uint32_t writeMode;
    KOVA_CALIBRATION_FACTORS factors;
};
static_assert(sizeof(KOVA_REQ_SET_CALIBRATION_FACTORS) == 228, "KOVA_REQ_SET_CALIBRATION_FACTORS size");

struct KOVA_RES_GET_CALIBRATION_FACTORS
{
    KOVA_CALIBRATION_FACTORS factors;
    int32_t status;
};
static_assert(sizeof(KOVA_RES_GET_CALIBRATION_FACTORS) == 228, "KOVA_RES_GET_CALIBRATION_FACTORS size");
static_assert(offsetof(KOVA_RES_GET_CALIBRATION_FACTORS, status) == 224, "KOVA_RES_GET_CALIBRATION_FACTORS layout");

// The result of the DSP's wiring check.
struct KOVA_RES_GET_CONNECTION_VERIFICATION
{
    uint16_t voltageSequence; // 0 error, 1 clockwise, 2 counter-clockwise, 3 not determined
    uint16_t currentSequence; // as voltageSequence
    uint16_t voltageMappingStatus; // 0 not detected, 1 as configured, other: detected
    uint16_t voltageMapping[3]; // detected position (0 to 2) of voltage channel A, B, C
    uint16_t currentMappingStatus; // as voltageMappingStatus
    uint16_t currentMapping[3]; // detected position (0 to 2) of current channel A, B, C
    uint16_t polarityStatus; // as voltageMappingStatus
    uint16_t currentPolarity[3]; // non-zero: inverted
};
static_assert(sizeof(KOVA_RES_GET_CONNECTION_VERIFICATION) == 28, "KOVA_RES_GET_CONNECTION_VERIFICATION size");
static_assert(offsetof(KOVA_RES_GET_CONNECTION_VERIFICATION, currentMapping) == 14,
              "KOVA_RES_GET_CONNECTION_VERIFICATION layout");
static_assert(offsetof(KOVA_RES_GET_CONNECTION_VERIFICATION, currentPolarity) == 22,
              "KOVA_RES_GET_CONNECTION_VERIFICATION layout");

// ---------------------------------------------------------------------------
// Defaults (host order).

constexpr KOVA_DSP_CONFIG DEFAULT_DSP_CONFIG = {
    {0u, 0u},
    1,                   // topology
    5,                   // live interval: 1000 ms
    0u,                  // trend interval
    0u,                  // demand interval
    {0, 1, 2},           // voltage mapping
    {0, 1, 2},           // probe per current input
    115.0f,              // nominal voltage
    60.0f,               // nominal frequency
    {1.0f, 1.0f, 1.0f},  // voltage scale
    {1.0f, 1.0f, 1.0f},  // current scale
    1.0f, 0.0f, 1.0f, 0.0f,
    {-1, -1, -1},
    {-1, -1, -1},        // automatic current range
    {0, 0, 1},
    0,                   // study type
    0u,
    0u,
    1.0f,
    0xFFFFFFFFu,
    {},
};

constexpr KOVA_DSP_PROBE_CONFIG DEFAULT_DSP_PROBE_CONFIG = {{
    {{}, 0u, -2, 0, 0.0f},
    {{}, 0u, -2, 0, 0.0f},
    {{}, 0u, -2, 0, 0.0f},
    {{}, 0u, -2, 0, 0.0f},
}};

// ---------------------------------------------------------------------------
// Byte order: each overload reverses the numeric fields of a record in place
// and returns it; applying it twice gives back the same bytes, so one routine
// serves both directions.

KOVA_DATE_TIME& swapByteOrder(KOVA_DATE_TIME& value);
KOVA_MIN_MAX_AVG& swapByteOrder(KOVA_MIN_MAX_AVG& value);
KOVA_DSP_STATUS& swapByteOrder(KOVA_DSP_STATUS& value);
KOVA_DSP_CONFIG& swapByteOrder(KOVA_DSP_CONFIG& value);
KOVA_DSP_PROBE_CONFIG& swapByteOrder(KOVA_DSP_PROBE_CONFIG& value);
KOVA_METERS_ENERGY& swapByteOrder(KOVA_METERS_ENERGY& value);
KOVA_TREND_ENERGY& swapByteOrder(KOVA_TREND_ENERGY& value);
KOVA_DEMAND_ENERGY& swapByteOrder(KOVA_DEMAND_ENERGY& value);
KOVA_RES_GET_DEVICE_INFO& swapByteOrder(KOVA_RES_GET_DEVICE_INFO& value);
KOVA_REQ_SET_DEVICE_INFO& swapByteOrder(KOVA_REQ_SET_DEVICE_INFO& value);
KOVA_RES_SET_DEVICE_INFO& swapByteOrder(KOVA_RES_SET_DEVICE_INFO& value);
KOVA_RES_SET_CALIBRATION_FACTORS& swapByteOrder(KOVA_RES_SET_CALIBRATION_FACTORS& value);
KOVA_REQ_GET_CONNECTION_VERIFICATION& swapByteOrder(KOVA_REQ_GET_CONNECTION_VERIFICATION& value);
KOVA_REQ_GET_CALIBRATION_FACTORS& swapByteOrder(KOVA_REQ_GET_CALIBRATION_FACTORS& value);
KOVA_CALIBRATION_FACTORS& swapByteOrder(KOVA_CALIBRATION_FACTORS& value);
KOVA_REQ_SET_CALIBRATION_FACTORS& swapByteOrder(KOVA_REQ_SET_CALIBRATION_FACTORS& value);
KOVA_RES_GET_CALIBRATION_FACTORS& swapByteOrder(KOVA_RES_GET_CALIBRATION_FACTORS& value);
KOVA_RES_GET_CONNECTION_VERIFICATION& swapByteOrder(KOVA_RES_GET_CONNECTION_VERIFICATION& value);

// ---------------------------------------------------------------------------
// Raw host-order images of the two configurations in streams. A short read
// logs "Could not load serialized structure ..." and leaves the stream's
// status for the caller to test.

QDataStream& operator<<(QDataStream& stream, const KOVA_DSP_CONFIG& config);
QDataStream& operator>>(QDataStream& stream, KOVA_DSP_CONFIG& config);
QDataStream& operator<<(QDataStream& stream, const KOVA_DSP_PROBE_CONFIG& config);
QDataStream& operator>>(QDataStream& stream, KOVA_DSP_PROBE_CONFIG& config);

// ---------------------------------------------------------------------------
// Date-time helpers on host-order records.

bool isValidKovaDateTime(const KOVA_DATE_TIME& value);
uint toUnixTime(const KOVA_DATE_TIME& value);
uint fromUnixTime(uint unixTime);
QDateTime toQDateTime(const KOVA_DATE_TIME& value);
void fromQDateTime(KOVA_DATE_TIME& value, const QDateTime& dateTime);
// Meaningful for differences up to about 2147 seconds (32-bit arithmetic).
int32_t usecsBetween(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
int32_t secsBetween(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
bool operator<(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);
bool operator==(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b);

// The probe entry that current input `input` (0 to 2) uses;
// KOVA_NO_PROBE_INDEX for any other input.
constexpr uint16_t KOVA_NO_PROBE_INDEX = 0xFFFF;
uint16_t getProbeIndexOfInput(int input, KOVA_DSP_CONFIG config);

} // namespace kova
