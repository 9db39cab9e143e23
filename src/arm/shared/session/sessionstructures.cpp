/*
 * Builds the empty statistics a session starts from, and converts times, records and names between
 * their in-memory and stored forms. The defaults are assembled from smaller ones, down to samples
 * and accumulators whose value is NaN until something is folded in, a state the folding code in
 * sessionstatistics.cpp recognises. Times pass between QDateTime and FILE_TIME with KOVA_DATE_TIME
 * as the middle step. The table functions convert a record's two times and copy its remaining
 * bytes unchanged. The stream operators at the end hand whole records to the raw record helpers.
 */
#include "session/sessionstructures.h"

#include "nivra/rawrecordstream.h"

#include "nivra/logging.h"

#include <QDataStream>
#include <QDateTime>

#include <cstring>
#include <limits>

namespace session {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

SAMPLE makeDefaultSample()
{
    return SAMPLE{NaN, kova::DEFAULT_NIVRA_DATE_TIME};
}

META_ACCUMULATOR makeDefaultAccumulator()
{
    // The NaN marks a sum or average without a finite value yet: the first finite value replaces
    // it instead of being added. With 0 here, a running average would be pulled towards 0 by a
    // value that was never measured.
    return META_ACCUMULATOR{{0u, 0u}, {0u, 0u}, {0u, 0u}, NaN};
}

META_MIN_MAX_AVG makeDefaultMinMaxAvg()
{
    // NaN extremes give way to the first finite value, whatever its sign. A 0 would stay as the
    // minimum of a voltage that never drops that low.
    return META_MIN_MAX_AVG{kova::DEFAULT_NIVRA_DATE_TIME, NaN, kova::DEFAULT_NIVRA_DATE_TIME, NaN, NaN,
                            makeDefaultAccumulator()};
}

META_MIN_MAX_AVG_PF makeDefaultMinMaxAvgPf()
{
    return META_MIN_MAX_AVG_PF{kova::DEFAULT_NIVRA_DATE_TIME, NaN, 1, kova::DEFAULT_NIVRA_DATE_TIME, NaN, 1, NaN,
                               makeDefaultAccumulator()};
}

META_TOP_MIN_MAX_AVG makeDefaultTopMinMaxAvg()
{
    META_TOP_MIN_MAX_AVG r;
    // NaN slots count as less extreme than any number, so they fill from the last index: 5 and
    // then 9 leave NaN, 5, 9 in the first three slots.
    for (int i = 0; i < TOP_VALUE_COUNT; ++i) {
        r.topNegative[i] = makeDefaultSample();
        r.topPositive[i] = makeDefaultSample();
    }
    for (int i = 0; i < PHASE_COUNT_WITH_TOTAL; ++i) {
        r.avg[i] = NaN;
        r.acc[i] = makeDefaultAccumulator();
    }
    return r;
}

META_ENERGY makeDefaultEnergy()
{
    // The value reads 0 before the first record, while its accumulator starts at NaN; folding a
    // record overwrites the value with the accumulator's result.
    return META_ENERGY{0.0f, makeDefaultAccumulator()};
}

META_ENERGY_PHASES makeDefaultEnergyPhases()
{
    META_ENERGY_PHASES r;
    for (int i = 0; i < PHASE_COUNT_WITH_TOTAL; ++i) {
        r.value[i] = 0.0f;
        r.acc[i] = makeDefaultAccumulator();
    }
    return r;
}

META_TREND_ENERGY makeDefaultTrendEnergy()
{
    META_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    // This start time also means that no record has been folded: the first record then sets start
    // and interval, and no gap is computed against the end time.
    r.start = kova::DEFAULT_NIVRA_DATE_TIME;
    r.end = kova::DEFAULT_NIVRA_DATE_TIME;
    r.interval = 0;
    r.recordCount = 0;
    // Must start at 0, because a record's weight is its intervals over the count including itself:
    // two records of one interval each weigh 1 and then 1/2, which gives their mean.
    r.intervalCount = 0.0f;
    r.gapDuration = kova::KOVA_DATE_TIME{0u, 0u};
    for (auto& m : r.voltage)
        m = makeDefaultMinMaxAvg();
    for (auto& m : r.current)
        m = makeDefaultMinMaxAvg();
    for (auto& m : r.thd)
        m = makeDefaultMinMaxAvg();
    r.frequency = makeDefaultMinMaxAvg();
    for (auto& p : r.power)
        p = makeDefaultTopMinMaxAvg();
    for (auto& p : r.powerFactor)
        p = makeDefaultMinMaxAvgPf();
    for (auto& p : r.displacementPowerFactor)
        p = makeDefaultMinMaxAvgPf();
    r.activeEnergy = makeDefaultEnergyPhases();
    r.apparentEnergy = makeDefaultEnergyPhases();
    r.nonActiveEnergy = makeDefaultEnergyPhases();
    r.consumedActiveEnergy = makeDefaultEnergy();
    r.suppliedActiveEnergy = makeDefaultEnergy();
    for (auto& m : r.aux)
        m = makeDefaultMinMaxAvg();
    // Both squares are folded only with three phases in use; otherwise they stay NaN.
    r.effectiveVoltageSquare = makeDefaultMinMaxAvg();
    r.effectiveCurrentSquare = makeDefaultMinMaxAvg();
    return r;
}

META_DEMAND_ENERGY makeDefaultDemandEnergy()
{
    // The NaN in the maximum demand sample lets the first full-length record with a finite energy
    // become the maximum, even when that energy is 0 or negative.
    return META_DEMAND_ENERGY{kova::DEFAULT_NIVRA_DATE_TIME,
                              kova::DEFAULT_NIVRA_DATE_TIME,
                              0u,
                              {0u, 0u},
                              0.0f,
                              makeDefaultAccumulator(),
                              makeDefaultSample()};
}

META_SESSION_DATA makeDefaultSessionData()
{
    META_SESSION_DATA r;
    std::memset(&r, 0, sizeof(r));
    r.state = 0;
    r.start = kova::DEFAULT_NIVRA_DATE_TIME;
    r.end = kova::DEFAULT_NIVRA_DATE_TIME;
    return r;
}

template <class Record>
QDataStream& writeRecord(QDataStream& stream, const Record& value)
{
    return nivra::writeRawRecord(stream, value);
}

template <class Record>
QDataStream& readRecord(QDataStream& stream, Record& value, const char* name)
{
    return nivra::readRawRecord(stream, value, name);
}

} // namespace

// Function calls set these objects, so initialisers of static objects in other source files cannot
// count on them being ready.
const SAMPLE DEFAULT_SAMPLE = makeDefaultSample();
const META_ACCUMULATOR DEFAULT_META_ACCUMULATOR = makeDefaultAccumulator();
const META_MIN_MAX_AVG DEFAULT_META_MIN_MAX_AVG = makeDefaultMinMaxAvg();
const META_MIN_MAX_AVG_PF DEFAULT_META_MIN_MAX_AVG_PF = makeDefaultMinMaxAvgPf();
const META_TOP_MIN_MAX_AVG DEFAULT_META_TOP_MIN_MAX_AVG = makeDefaultTopMinMaxAvg();
const META_TREND_ENERGY DEFAULT_META_TREND_ENERGY = makeDefaultTrendEnergy();
const META_DEMAND_ENERGY DEFAULT_META_DEMAND_ENERGY = makeDefaultDemandEnergy();
const META_SESSION_DATA DEFAULT_META_SESSION_DATA = makeDefaultSessionData();

// ---------------------------------------------------------------------------

FILE_TIME toFileTime(const kova::KOVA_DATE_TIME& value)
{
    // Ticks are 100 ns long, so 1.5 s adds 15000000 to the offset's ticks. Widening the seconds to
    // 64 bits first keeps the sum and the products from wrapping at 32 bits.
    const uint64_t ticks =
        ((uint64_t(value.seconds) + FILE_TIME_EPOCH_OFFSET_SECONDS) * 1000000ull + value.microseconds) * 10ull;
    return FILE_TIME{static_cast<uint32_t>(ticks >> 32), static_cast<uint32_t>(ticks & 0xFFFFFFFFull)};
}

kova::KOVA_DATE_TIME fromFileTime(const FILE_TIME& value)
{
    // Signed arithmetic lets a time before the KOVA epoch show up as negative seconds, which
    // become time zero below instead of wrapping to a late date. The division by 10 drops
    // fractions of a microsecond: 19 ticks give 1.
    const int64_t ticks = static_cast<int64_t>((uint64_t(value.high) << 32) | value.low);
    const int64_t t = ticks / 10;
    const int64_t seconds = t / 1000000 - static_cast<int64_t>(FILE_TIME_EPOCH_OFFSET_SECONDS);
    if (seconds < 0)
        return kova::KOVA_DATE_TIME{0u, 0u};
    return kova::KOVA_DATE_TIME{static_cast<uint32_t>(seconds), static_cast<uint32_t>(t % 1000000)};
}

kova::KOVA_DATE_TIME toKovaDateTime(const QDateTime& value)
{
    // QDateTime resolves milliseconds, so the microseconds are multiples of 1000: 250 ms become
    // 250000.
    return kova::KOVA_DATE_TIME{static_cast<uint32_t>(value.toSecsSinceEpoch() - kova::KOVA_EPOCH_UNIX_SECONDS),
                                static_cast<uint32_t>(value.time().msec()) * 1000u};
}

FILE_TIME qDateTimeToFileTime(const QDateTime& value)
{
    return toFileTime(toKovaDateTime(value));
}

void assignFromKovaDateTime(const kova::KOVA_DATE_TIME& value, QDateTime& target)
{
    target = kova::toQDateTime(value);
}

QDateTime fileTimeToQDateTime(const FILE_TIME& value)
{
    return kova::toQDateTime(fromFileTime(value));
}

// ---------------------------------------------------------------------------

TREND_TABLE toTrendTable(const kova::KOVA_TREND_ENERGY& record)
{
    TREND_TABLE table;
    table.header = TABLE_HEADER{TABLE_ID_TREND, static_cast<uint16_t>(sizeof(TREND_TABLE))};
    table.begin = toFileTime(record.begin);
    table.end = toFileTime(record.end);
    // The 16 bytes skipped are begin and end, two times of two 32-bit numbers each, already
    // converted above. The payload must match the rest of the record in size and layout, so a
    // change to the record's members changes the stored table too.
    std::memcpy(table.payload, reinterpret_cast<const char*>(&record) + 16, sizeof(table.payload));
    return table;
}

kova::KOVA_TREND_ENERGY fromTrendTable(const TREND_TABLE& table)
{
    // The header is not consulted, so the caller must already know that this is a trend table.
    // Times written by toTrendTable come back exact, as their ticks are whole microseconds.
    kova::KOVA_TREND_ENERGY record;
    record.begin = fromFileTime(table.begin);
    record.end = fromFileTime(table.end);
    std::memcpy(reinterpret_cast<char*>(&record) + 16, table.payload, sizeof(table.payload));
    return record;
}

DEMAND_TABLE toDemandTable(const kova::KOVA_DEMAND_ENERGY& record)
{
    DEMAND_TABLE table;
    table.header = TABLE_HEADER{TABLE_ID_DEMAND, static_cast<uint16_t>(sizeof(DEMAND_TABLE))};
    table.begin = toFileTime(record.begin);
    table.end = toFileTime(record.end);
    std::memcpy(table.payload, reinterpret_cast<const char*>(&record) + 16, sizeof(table.payload));
    return table;
}

kova::KOVA_DEMAND_ENERGY fromDemandTable(const DEMAND_TABLE& table)
{
    kova::KOVA_DEMAND_ENERGY record;
    record.begin = fromFileTime(table.begin);
    record.end = fromFileTime(table.end);
    std::memcpy(reinterpret_cast<char*>(&record) + 16, table.payload, sizeof(table.payload));
    return record;
}

// ---------------------------------------------------------------------------

void setMetaSessionName(META_SESSION_DATA& data, const QString& name)
{
    // Clearing the whole array first keeps the tail of a longer earlier name from showing: AB over
    // WXYZ leaves AB and zeros.
    std::memset(data.name, 0, sizeof(data.name));
    const QString cut = name.left(META_SESSION_NAME_MAX_CHARS);
    for (int i = 0; i < cut.size(); ++i)
        data.name[i] = cut.at(i).unicode();
}

QString metaSessionName(const META_SESSION_DATA& data)
{
    int length = 0;
    // The bound is tested before the element is read, so a name that fills the array without a
    // closing zero is returned whole.
    while (length < META_SESSION_NAME_LENGTH && data.name[length] != 0)
        ++length;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(data.name), length);
}

// ---------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& stream, const META_TREND_ENERGY& value)
{
    return writeRecord(stream, value);
}

QDataStream& operator>>(QDataStream& stream, META_TREND_ENERGY& value)
{
    return readRecord(stream, value, "META_TREND_ENERGY");
}

QDataStream& operator<<(QDataStream& stream, const META_DEMAND_ENERGY& value)
{
    return writeRecord(stream, value);
}

QDataStream& operator>>(QDataStream& stream, META_DEMAND_ENERGY& value)
{
    return readRecord(stream, value, "META_DEMAND_ENERGY");
}

QDataStream& operator<<(QDataStream& stream, const META_SESSION_DATA& value)
{
    return writeRecord(stream, value);
}

QDataStream& operator>>(QDataStream& stream, META_SESSION_DATA& value)
{
    return readRecord(stream, value, "META_SESSION_DATA");
}

QDataStream& operator<<(QDataStream& stream, const META_TREND_OVERVIEW& value)
{
    return writeRecord(stream, value);
}

QDataStream& operator>>(QDataStream& stream, META_TREND_OVERVIEW& value)
{
    return readRecord(stream, value, "META_TREND_OVERVIEW");
}

} // namespace session
