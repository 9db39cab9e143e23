#pragma once

// The fixed-layout records of a stored logging session. Every one of them is
// written to disk, carried in IPC payloads and inside the session stream as
// its raw little-endian image, so the layouts below are binding byte for
// byte. No file carries a header or a version: the sizes are the format.

#include "kova/kovastructures.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class QDataStream;
class QDateTime;

// ---------------------------------------------------------------------------
namespace session {

// File time: 100 ns ticks since 1601-01-01 00:00:00 UTC, high word first.

struct FILE_TIME
{
    uint32_t high;
    uint32_t low;
};
static_assert(sizeof(FILE_TIME) == 8, "FILE_TIME size");

// Seconds from 1601-01-01 to 2000-01-01.
constexpr uint64_t FILE_TIME_EPOCH_OFFSET_SECONDS = 12591158400ull;

FILE_TIME toFileTime(const kova::KOVA_DATE_TIME& value);
kova::KOVA_DATE_TIME fromFileTime(const FILE_TIME& value);
kova::KOVA_DATE_TIME toKovaDateTime(const QDateTime& value);
FILE_TIME qDateTimeToFileTime(const QDateTime& value);
void assignFromKovaDateTime(const kova::KOVA_DATE_TIME& value, QDateTime& target);
QDateTime fileTimeToQDateTime(const FILE_TIME& value);

// ---------------------------------------------------------------------------
// Data tables of "trend.bin" and "demand.bin" (and of the PC transfer image).

constexpr uint16_t TABLE_ID_TREND = 0x0040;
constexpr uint16_t TABLE_ID_DEMAND = 0x0041;

struct TABLE_HEADER
{
    uint16_t id;
    uint16_t length; // whole table, header included
};
static_assert(sizeof(TABLE_HEADER) == 4, "TABLE_HEADER size");

struct TREND_TABLE
{
    TABLE_HEADER header;
    FILE_TIME begin;
    FILE_TIME end;
    uint8_t payload[sizeof(kova::KOVA_TREND_ENERGY) - 16]; // the record from its byte 16 on
};
struct DEMAND_TABLE
{
    TABLE_HEADER header;
    FILE_TIME begin;
    FILE_TIME end;
    uint8_t payload[sizeof(kova::KOVA_DEMAND_ENERGY) - 16];
};
static_assert(sizeof(TREND_TABLE) == 680, "TREND_TABLE size");
static_assert(offsetof(TREND_TABLE, begin) == 4, "TREND_TABLE layout");
static_assert(offsetof(TREND_TABLE, end) == 12, "TREND_TABLE layout");
static_assert(offsetof(TREND_TABLE, payload) == 20, "TREND_TABLE layout");
static_assert(sizeof(DEMAND_TABLE) == 104, "DEMAND_TABLE size");
static_assert(offsetof(DEMAND_TABLE, payload) == 20, "DEMAND_TABLE layout");

TREND_TABLE toTrendTable(const kova::KOVA_TREND_ENERGY& record);
kova::KOVA_TREND_ENERGY fromTrendTable(const TREND_TABLE& table);
DEMAND_TABLE toDemandTable(const kova::KOVA_DEMAND_ENERGY& record);
kova::KOVA_DEMAND_ENERGY fromDemandTable(const DEMAND_TABLE& table);

// ---------------------------------------------------------------------------
// Sub-records of the statistics.

struct SAMPLE
{
    float value;
    kova::KOVA_DATE_TIME time;
};
static_assert(sizeof(SAMPLE) == 12, "SAMPLE size");
static_assert(offsetof(SAMPLE, time) == 4, "SAMPLE layout");

// Running state of one average or sum: how long the value was NaN or
// infinite, and the mean or sum of the finite values.
struct META_ACCUMULATOR
{
    kova::KOVA_DATE_TIME nanDuration;
    kova::KOVA_DATE_TIME posInfDuration;
    kova::KOVA_DATE_TIME negInfDuration;
    float value;
};
static_assert(sizeof(META_ACCUMULATOR) == 28, "META_ACCUMULATOR size");
static_assert(offsetof(META_ACCUMULATOR, value) == 24, "META_ACCUMULATOR layout");

struct META_MIN_MAX_AVG
{
    kova::KOVA_DATE_TIME minTime;
    float min;
    kova::KOVA_DATE_TIME maxTime;
    float max;
    float avg;
    META_ACCUMULATOR acc;
};
static_assert(sizeof(META_MIN_MAX_AVG) == 56, "META_MIN_MAX_AVG size");
static_assert(offsetof(META_MIN_MAX_AVG, maxTime) == 12, "META_MIN_MAX_AVG layout");
static_assert(offsetof(META_MIN_MAX_AVG, avg) == 24, "META_MIN_MAX_AVG layout");
static_assert(offsetof(META_MIN_MAX_AVG, acc) == 28, "META_MIN_MAX_AVG layout");

struct META_MIN_MAX_AVG_PF
{
    kova::KOVA_DATE_TIME minTime;
    float min;
    int32_t minSymbol; // a power-factor sign mark (1: none)
    kova::KOVA_DATE_TIME maxTime;
    float max;
    int32_t maxSymbol;
    float avg;
    META_ACCUMULATOR acc;
};
static_assert(sizeof(META_MIN_MAX_AVG_PF) == 64, "META_MIN_MAX_AVG_PF size");
static_assert(offsetof(META_MIN_MAX_AVG_PF, maxTime) == 16, "META_MIN_MAX_AVG_PF layout");
static_assert(offsetof(META_MIN_MAX_AVG_PF, avg) == 32, "META_MIN_MAX_AVG_PF layout");
static_assert(offsetof(META_MIN_MAX_AVG_PF, acc) == 36, "META_MIN_MAX_AVG_PF layout");

constexpr int TOP_VALUE_COUNT = 3;
constexpr int PHASE_COUNT_WITH_TOTAL = 4;

struct META_TOP_MIN_MAX_AVG
{
    SAMPLE topNegative[TOP_VALUE_COUNT]; // smallest magnitude first
    SAMPLE topPositive[TOP_VALUE_COUNT];
    float avg[PHASE_COUNT_WITH_TOTAL]; // A, B, C, total
    META_ACCUMULATOR acc[PHASE_COUNT_WITH_TOTAL];
};
static_assert(sizeof(META_TOP_MIN_MAX_AVG) == 200, "META_TOP_MIN_MAX_AVG size");
static_assert(offsetof(META_TOP_MIN_MAX_AVG, topPositive) == 36, "META_TOP_MIN_MAX_AVG layout");
static_assert(offsetof(META_TOP_MIN_MAX_AVG, avg) == 72, "META_TOP_MIN_MAX_AVG layout");
static_assert(offsetof(META_TOP_MIN_MAX_AVG, acc) == 88, "META_TOP_MIN_MAX_AVG layout");

struct META_ENERGY
{
    float value;
    META_ACCUMULATOR acc;
};
static_assert(sizeof(META_ENERGY) == 32, "META_ENERGY size");

struct META_ENERGY_PHASES
{
    float value[PHASE_COUNT_WITH_TOTAL];
    META_ACCUMULATOR acc[PHASE_COUNT_WITH_TOTAL];
};
static_assert(sizeof(META_ENERGY_PHASES) == 128, "META_ENERGY_PHASES size");
static_assert(offsetof(META_ENERGY_PHASES, acc) == 16, "META_ENERGY_PHASES layout");

// ---------------------------------------------------------------------------
// Whole-session statistics of the trend records ("trend-meta.bin").

enum POWER_QUANTITY : int {
    POWER_ACTIVE = 0,
    POWER_APPARENT,
    POWER_NON_ACTIVE,
    POWER_FUNDAMENTAL_ACTIVE,
    POWER_FUNDAMENTAL_APPARENT,
    POWER_FUNDAMENTAL_REACTIVE,
    POWER_QUANTITY_COUNT
};

// Groups of KOVA_TREND_ENERGY::power beyond the six power quantities.
constexpr int TREND_POWER_FACTOR_GROUP = 6;
constexpr int TREND_DISPLACEMENT_POWER_FACTOR_GROUP = 7;

struct META_TREND_ENERGY
{
    kova::KOVA_DATE_TIME start;
    kova::KOVA_DATE_TIME end;
    uint32_t interval;
    uint32_t recordCount;
    float intervalCount;
    kova::KOVA_DATE_TIME gapDuration;
    META_MIN_MAX_AVG voltage[6]; // V_AN, V_BN, V_CN, V_AB, V_BC, V_CA
    META_MIN_MAX_AVG current[3];
    META_MIN_MAX_AVG thd[6]; // voltage A, B, C, current A, B, C
    META_MIN_MAX_AVG frequency;
    META_TOP_MIN_MAX_AVG power[POWER_QUANTITY_COUNT];
    META_MIN_MAX_AVG_PF powerFactor[PHASE_COUNT_WITH_TOTAL];
    META_MIN_MAX_AVG_PF displacementPowerFactor[PHASE_COUNT_WITH_TOTAL];
    META_ENERGY_PHASES activeEnergy;
    META_ENERGY_PHASES apparentEnergy;
    META_ENERGY_PHASES nonActiveEnergy;
    META_ENERGY consumedActiveEnergy;
    META_ENERGY suppliedActiveEnergy;
    META_MIN_MAX_AVG aux[2];
    META_MIN_MAX_AVG effectiveVoltageSquare; // only avg and acc used
    META_MIN_MAX_AVG effectiveCurrentSquare;
};
static_assert(sizeof(META_TREND_ENERGY) == 3316, "META_TREND_ENERGY size");
static_assert(offsetof(META_TREND_ENERGY, interval) == 16, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, recordCount) == 20, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, intervalCount) == 24, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, gapDuration) == 28, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, voltage) == 36, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, current) == 372, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, thd) == 540, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, frequency) == 876, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, power) == 932, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, powerFactor) == 2132, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, displacementPowerFactor) == 2388, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, activeEnergy) == 2644, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, apparentEnergy) == 2772, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, nonActiveEnergy) == 2900, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, consumedActiveEnergy) == 3028, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, suppliedActiveEnergy) == 3060, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, aux) == 3092, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, effectiveVoltageSquare) == 3204, "META_TREND_ENERGY layout");
static_assert(offsetof(META_TREND_ENERGY, effectiveCurrentSquare) == 3260, "META_TREND_ENERGY layout");

// Whole-session statistics of the demand records ("demand-meta.bin").
struct META_DEMAND_ENERGY
{
    kova::KOVA_DATE_TIME start;
    kova::KOVA_DATE_TIME end;
    uint32_t recordCount;
    kova::KOVA_DATE_TIME gapDuration;
    float energy;
    META_ACCUMULATOR acc;
    SAMPLE maxDemand; // energy per hour of a full-length record
};
static_assert(sizeof(META_DEMAND_ENERGY) == 72, "META_DEMAND_ENERGY size");
static_assert(offsetof(META_DEMAND_ENERGY, recordCount) == 16, "META_DEMAND_ENERGY layout");
static_assert(offsetof(META_DEMAND_ENERGY, gapDuration) == 20, "META_DEMAND_ENERGY layout");
static_assert(offsetof(META_DEMAND_ENERGY, energy) == 28, "META_DEMAND_ENERGY layout");
static_assert(offsetof(META_DEMAND_ENERGY, acc) == 32, "META_DEMAND_ENERGY layout");
static_assert(offsetof(META_DEMAND_ENERGY, maxDemand) == 60, "META_DEMAND_ENERGY layout");

// State and bookkeeping of a session ("session-meta.bin").
constexpr int META_SESSION_NAME_LENGTH = 128;     // UTF-16 code units, zero included
constexpr int META_SESSION_NAME_MAX_CHARS = 126;

struct META_SESSION_DATA
{
    int32_t state; // a session::SESSION_STATE
    kova::KOVA_DATE_TIME start;
    kova::KOVA_DATE_TIME end;
    uint32_t storedByteCount;
    uint16_t name[META_SESSION_NAME_LENGTH];
};
static_assert(sizeof(META_SESSION_DATA) == 280, "META_SESSION_DATA size");
static_assert(offsetof(META_SESSION_DATA, start) == 4, "META_SESSION_DATA layout");
static_assert(offsetof(META_SESSION_DATA, end) == 12, "META_SESSION_DATA layout");
static_assert(offsetof(META_SESSION_DATA, storedByteCount) == 20, "META_SESSION_DATA layout");
static_assert(offsetof(META_SESSION_DATA, name) == 24, "META_SESSION_DATA layout");

// Stores `name` (cut to 126 characters, zero-filled) into the record.
void setMetaSessionName(META_SESSION_DATA& data, const QString& name);
QString metaSessionName(const META_SESSION_DATA& data);

// ---------------------------------------------------------------------------
// The 320-point trend overview ("trend-overview.bin").

constexpr int TREND_OVERVIEW_POINT_COUNT = 320;
constexpr int TREND_OVERVIEW_CHANNEL_COUNT = 3;

using TREND_OVERVIEW_POINT = kova::KOVA_MIN_MAX_AVG[TREND_OVERVIEW_CHANNEL_COUNT];
using TREND_OVERVIEW_COUNTERS = float[TREND_OVERVIEW_CHANNEL_COUNT];

// The decimation buffer of N points of one sample type: closed points, the
// end of the last sample, the open point and its weights, the closed count.
template <class DecimatedSampleType, class DecimationCounterType, int N>
struct DECIMATION_BUFFER
{
    DecimatedSampleType points[N];
    kova::KOVA_DATE_TIME lastEnd;
    DecimatedSampleType accumulator;
    DecimationCounterType counters;
    int32_t count;
};

using TREND_OVERVIEW_BUFFER =
    DECIMATION_BUFFER<TREND_OVERVIEW_POINT, TREND_OVERVIEW_COUNTERS, TREND_OVERVIEW_POINT_COUNT>;

struct META_TREND_OVERVIEW
{
    uint32_t studyType; // 1 energy study, 2 load study
    TREND_OVERVIEW_BUFFER buffer;
};
static_assert(sizeof(META_TREND_OVERVIEW) == 11584, "META_TREND_OVERVIEW size");
static_assert(offsetof(META_TREND_OVERVIEW, buffer) + offsetof(TREND_OVERVIEW_BUFFER, lastEnd) == 11524,
              "META_TREND_OVERVIEW layout");
static_assert(offsetof(META_TREND_OVERVIEW, buffer) + offsetof(TREND_OVERVIEW_BUFFER, accumulator) == 11532,
              "META_TREND_OVERVIEW layout");
static_assert(offsetof(META_TREND_OVERVIEW, buffer) + offsetof(TREND_OVERVIEW_BUFFER, counters) == 11568,
              "META_TREND_OVERVIEW layout");
static_assert(offsetof(META_TREND_OVERVIEW, buffer) + offsetof(TREND_OVERVIEW_BUFFER, count) == 11580,
              "META_TREND_OVERVIEW layout");

// ---------------------------------------------------------------------------
// Defaults, set up before main() runs.

extern const SAMPLE DEFAULT_SAMPLE;
extern const META_ACCUMULATOR DEFAULT_META_ACCUMULATOR;
extern const META_MIN_MAX_AVG DEFAULT_META_MIN_MAX_AVG;
extern const META_MIN_MAX_AVG_PF DEFAULT_META_MIN_MAX_AVG_PF;
extern const META_TOP_MIN_MAX_AVG DEFAULT_META_TOP_MIN_MAX_AVG;
extern const META_TREND_ENERGY DEFAULT_META_TREND_ENERGY;
extern const META_DEMAND_ENERGY DEFAULT_META_DEMAND_ENERGY;
extern const META_SESSION_DATA DEFAULT_META_SESSION_DATA;

// Sum of the four fixed-size record files of a session directory.
constexpr size_t SESSION_RECORD_FILES_SIZE = sizeof(META_TREND_ENERGY) + sizeof(META_DEMAND_ENERGY) +
                                             sizeof(META_SESSION_DATA) + sizeof(META_TREND_OVERVIEW);
static_assert(SESSION_RECORD_FILES_SIZE == 15252, "record files of a session");

// ---------------------------------------------------------------------------
// Raw stream images. A short read logs "Could not load serialized structure"
// and leaves the stream's status for the caller to test.

QDataStream& operator<<(QDataStream& stream, const META_TREND_ENERGY& value);
QDataStream& operator>>(QDataStream& stream, META_TREND_ENERGY& value);
QDataStream& operator<<(QDataStream& stream, const META_DEMAND_ENERGY& value);
QDataStream& operator>>(QDataStream& stream, META_DEMAND_ENERGY& value);
QDataStream& operator<<(QDataStream& stream, const META_SESSION_DATA& value);
QDataStream& operator>>(QDataStream& stream, META_SESSION_DATA& value);
QDataStream& operator<<(QDataStream& stream, const META_TREND_OVERVIEW& value);
QDataStream& operator>>(QDataStream& stream, META_TREND_OVERVIEW& value);

// ---------------------------------------------------------------------------
// Configuration tables that open a session in the PC data-transfer image.

constexpr uint16_t TABLE_ID_DOWNLOAD_INFO = 47;
constexpr uint16_t TABLE_ID_UNIT_NAME = 16;
constexpr uint16_t TABLE_ID_ENERGY_SETTINGS = 63;
// Every transfer table is at least this long (header and begin stamp).
constexpr int TRANSFER_TABLE_MIN_LENGTH = 12;

struct TABLE_DOWNLOAD_INFO
{
    TABLE_HEADER header;
    uint8_t zero4[24];
    int32_t plannedDuration; // seconds
    uint8_t zero32[8];
};
static_assert(sizeof(TABLE_DOWNLOAD_INFO) == 40, "TABLE_DOWNLOAD_INFO size");
static_assert(offsetof(TABLE_DOWNLOAD_INFO, plannedDuration) == 28, "TABLE_DOWNLOAD_INFO layout");

// Followed by the unit's name in UTF-16 with its terminating zero.
struct TABLE_UNIT_NAME
{
    TABLE_HEADER header;
    uint8_t zero4[8];
};
static_assert(sizeof(TABLE_UNIT_NAME) == 12, "TABLE_UNIT_NAME size");

constexpr int ENERGY_SETTINGS_DSP_BYTES = 90;   // DSP configuration bytes 8 to 97
constexpr int ENERGY_SETTINGS_PROBE_BYTES = 132; // three probe entries
constexpr int ENERGY_SETTINGS_UNIT_LENGTH = 8;   // UTF-16 units, zero included
constexpr int ENERGY_SETTINGS_DESCRIPTION_LENGTH = 128;
constexpr int ENERGY_SETTINGS_NAME_LENGTH = 32;
constexpr int ENERGY_SETTINGS_TIME_ZONE_LENGTH = 64;

struct TABLE_ENERGY_SETTINGS
{
    TABLE_HEADER header;
    FILE_TIME configurationTime;
    uint8_t dspConfig[ENERGY_SETTINGS_DSP_BYTES];
    uint8_t zero102[2];
    uint8_t probeConfig[ENERGY_SETTINGS_PROBE_BYTES];
    float energyCost;
    uint16_t aux1Unit[ENERGY_SETTINGS_UNIT_LENGTH];
    uint16_t aux2Unit[ENERGY_SETTINGS_UNIT_LENGTH];
    FILE_TIME plannedStart;
    FILE_TIME plannedEnd;
    uint16_t description[ENERGY_SETTINGS_DESCRIPTION_LENGTH];
    uint16_t name[ENERGY_SETTINGS_NAME_LENGTH];
    uint16_t zero608;
    uint16_t studyType;
    uint16_t timeZone[ENERGY_SETTINGS_TIME_ZONE_LENGTH];
};
static_assert(sizeof(TABLE_ENERGY_SETTINGS) == 740, "TABLE_ENERGY_SETTINGS size");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, dspConfig) == 12, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, probeConfig) == 104, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, energyCost) == 236, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, aux1Unit) == 240, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, aux2Unit) == 256, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, plannedStart) == 272, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, plannedEnd) == 280, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, description) == 288, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, name) == 544, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, studyType) == 610, "TABLE_ENERGY_SETTINGS layout");
static_assert(offsetof(TABLE_ENERGY_SETTINGS, timeZone) == 612, "TABLE_ENERGY_SETTINGS layout");

} // namespace session
