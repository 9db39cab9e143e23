/*
 * Turns trend records into minimum, maximum and average per plotted reading, and combines many
 * such points into one. The ENTRIES table fixes the order of the readings, and values, counters
 * and extremes are all arrays in that order. While points are being combined, an entry's average
 * holds a weighted sum; SessionPlotCountersBasic gathers the matching weights, and divideAvg()
 * turns the sum into an average at the end. SessionPlotMinMaxBasic separately keeps the extremes
 * over a run of points and the positions where they occurred. Methods that take a base class
 * reference check its exact type first and do nothing on a mismatch.
 */
#include "model/history/sessionplotdatabasic.h"

#include "nivra/logging.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <vector>

namespace model {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The groups of entries; a four-entry group runs A, B, C, total.
enum Group {
    GROUP_VOLTAGE,
    GROUP_CURRENT,
    GROUP_THD,
    GROUP_FREQUENCY,
    GROUP_ACTIVE_POWER,
    GROUP_APPARENT_POWER,
    GROUP_REACTIVE_POWER,
    GROUP_PF_RECORDED,
    GROUP_PF_SIGNED,
    GROUP_F0_ACTIVE_POWER,
    GROUP_F0_APPARENT_POWER,
    GROUP_F0_REACTIVE_POWER,
    GROUP_DPF_RECORDED,
    GROUP_DPF_SIGNED,
    GROUP_AUX_1,
    GROUP_AUX_2,
};

// Ties one plotted reading to its place in a trend record: the group picks the array, the index
// the element.
struct EntrySpec
{
    READING reading;
    Group group;
    int index; // within the group
};

// The position of a row is the entry number used by every array in these classes. Each signed
// group must directly follow its recorded group in the same phase order, because
// SessionPlotMinMaxBasic::set() steps back four entries: READING_PF_FR_A is entry 32 and
// READING_PF_IC_A entry 28. In the THD group 0 to 2 are voltages and 3 to 5 currents.
constexpr EntrySpec ENTRIES[SESSION_PLOT_ENTRY_COUNT] = {
    {READING_V_AN, GROUP_VOLTAGE, 0},
    {READING_V_BN, GROUP_VOLTAGE, 1},
    {READING_V_CN, GROUP_VOLTAGE, 2},
    {READING_V_AB, GROUP_VOLTAGE, 3},
    {READING_V_BC, GROUP_VOLTAGE, 4},
    {READING_V_CA, GROUP_VOLTAGE, 5},
    {READING_I_A, GROUP_CURRENT, 0},
    {READING_I_B, GROUP_CURRENT, 1},
    {READING_I_C, GROUP_CURRENT, 2},
    {READING_THD_V_A, GROUP_THD, 0},
    {READING_THD_V_B, GROUP_THD, 1},
    {READING_THD_V_C, GROUP_THD, 2},
    {READING_THD_I_A, GROUP_THD, 3},
    {READING_THD_I_B, GROUP_THD, 4},
    {READING_THD_I_C, GROUP_THD, 5},
    {READING_FREQ, GROUP_FREQUENCY, 0},
    {READING_kW_A, GROUP_ACTIVE_POWER, 0},
    {READING_kW_B, GROUP_ACTIVE_POWER, 1},
    {READING_kW_C, GROUP_ACTIVE_POWER, 2},
    {READING_kW_Total, GROUP_ACTIVE_POWER, 3},
    {READING_kVA_A, GROUP_APPARENT_POWER, 0},
    {READING_kVA_B, GROUP_APPARENT_POWER, 1},
    {READING_kVA_C, GROUP_APPARENT_POWER, 2},
    {READING_kVA_Total, GROUP_APPARENT_POWER, 3},
    {READING_kvar_A, GROUP_REACTIVE_POWER, 0},
    {READING_kvar_B, GROUP_REACTIVE_POWER, 1},
    {READING_kvar_C, GROUP_REACTIVE_POWER, 2},
    {READING_kvar_Total, GROUP_REACTIVE_POWER, 3},
    {READING_PF_IC_A, GROUP_PF_RECORDED, 0},
    {READING_PF_IC_B, GROUP_PF_RECORDED, 1},
    {READING_PF_IC_C, GROUP_PF_RECORDED, 2},
    {READING_PF_IC_Total, GROUP_PF_RECORDED, 3},
    {READING_PF_FR_A, GROUP_PF_SIGNED, 0},
    {READING_PF_FR_B, GROUP_PF_SIGNED, 1},
    {READING_PF_FR_C, GROUP_PF_SIGNED, 2},
    {READING_PF_FR_Total, GROUP_PF_SIGNED, 3},
    {READING_kW_F0_A, GROUP_F0_ACTIVE_POWER, 0},
    {READING_kW_F0_B, GROUP_F0_ACTIVE_POWER, 1},
    {READING_kW_F0_C, GROUP_F0_ACTIVE_POWER, 2},
    {READING_kW_F0_Total, GROUP_F0_ACTIVE_POWER, 3},
    {READING_kVA_F0_A, GROUP_F0_APPARENT_POWER, 0},
    {READING_kVA_F0_B, GROUP_F0_APPARENT_POWER, 1},
    {READING_kVA_F0_C, GROUP_F0_APPARENT_POWER, 2},
    {READING_kVA_F0_Total, GROUP_F0_APPARENT_POWER, 3},
    {READING_kvar_F0_A, GROUP_F0_REACTIVE_POWER, 0},
    {READING_kvar_F0_B, GROUP_F0_REACTIVE_POWER, 1},
    {READING_kvar_F0_C, GROUP_F0_REACTIVE_POWER, 2},
    {READING_kvar_F0_Total, GROUP_F0_REACTIVE_POWER, 3},
    {READING_DPF_IC_F0_A, GROUP_DPF_RECORDED, 0},
    {READING_DPF_IC_F0_B, GROUP_DPF_RECORDED, 1},
    {READING_DPF_IC_F0_C, GROUP_DPF_RECORDED, 2},
    {READING_DPF_IC_F0_Total, GROUP_DPF_RECORDED, 3},
    {READING_DPF_FR_F0_A, GROUP_DPF_SIGNED, 0},
    {READING_DPF_FR_F0_B, GROUP_DPF_SIGNED, 1},
    {READING_DPF_FR_F0_C, GROUP_DPF_SIGNED, 2},
    {READING_DPF_FR_F0_Total, GROUP_DPF_SIGNED, 3},
    {READING_AUX_1, GROUP_AUX_1, 0},
    {READING_AUX_2, GROUP_AUX_2, 0},
};

// Groups of KOVA_TREND_ENERGY::power.
constexpr int TREND_ACTIVE = 0;
constexpr int TREND_APPARENT = 1;
// Source of the kvar entries without F0; those with F0 read TREND_F0_REACTIVE.
constexpr int TREND_NON_ACTIVE = 2;
constexpr int TREND_F0_ACTIVE = 3;
constexpr int TREND_F0_APPARENT = 4;
constexpr int TREND_F0_REACTIVE = 5;
constexpr int TREND_PF = 6;
constexpr int TREND_DPF = 7;

bool hasSymbols(int entry)
{
    // Only these two groups carry a sign and symbols, and they take the longer path in each merge
    // below.
    const Group g = ENTRIES[entry].group;
    return g == GROUP_PF_SIGNED || g == GROUP_DPF_SIGNED;
}

bool isRecordedPowerFactor(int entry)
{
    const Group g = ENTRIES[entry].group;
    return g == GROUP_PF_RECORDED || g == GROUP_DPF_RECORDED;
}

struct EntryIndexTable
{
    // One slot more than READING_GUARD, so that READING_GUARD itself is a valid index.
    int index[READING_GUARD + 1];
    EntryIndexTable()
    {
        // -1 marks a reading without an entry; sessionPlotEntryIndex() passes it on to its
        // callers.
        for (int& i : index)
            i = -1;
        for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e)
            index[ENTRIES[e].reading] = e;
    }
};

const EntryIndexTable& entryIndexTable()
{
    // Built on first use; the language guarantees that this happens once, even when several
    // threads arrive together.
    static const EntryIndexTable table;
    return table;
}

// The source triple of an entry; the signed power factors come from the
// recorded ones and are signed separately.
const kova::KOVA_MIN_MAX_AVG& trendSource(const kova::KOVA_TREND_ENERGY& r, int entry)
{
    const EntrySpec& s = ENTRIES[entry];
    switch (s.group) {
    case GROUP_VOLTAGE:
        return r.voltage[s.index];
    case GROUP_CURRENT:
        return r.current[s.index];
    case GROUP_THD:
        return r.thd[s.index];
    case GROUP_FREQUENCY:
        return r.frequency;
    case GROUP_ACTIVE_POWER:
        return r.power[TREND_ACTIVE][s.index];
    case GROUP_APPARENT_POWER:
        return r.power[TREND_APPARENT][s.index];
    case GROUP_REACTIVE_POWER:
        return r.power[TREND_NON_ACTIVE][s.index];
    case GROUP_PF_RECORDED:
    case GROUP_PF_SIGNED:
        return r.power[TREND_PF][s.index];
    case GROUP_F0_ACTIVE_POWER:
        return r.power[TREND_F0_ACTIVE][s.index];
    case GROUP_F0_APPARENT_POWER:
        return r.power[TREND_F0_APPARENT][s.index];
    case GROUP_F0_REACTIVE_POWER:
        return r.power[TREND_F0_REACTIVE][s.index];
    case GROUP_DPF_RECORDED:
    case GROUP_DPF_SIGNED:
        return r.power[TREND_DPF][s.index];
    case GROUP_AUX_1:
        return r.aux[0];
    case GROUP_AUX_2:
        return r.aux[1];
    }
    // Each Group value returns inside the switch; this line only gives the function a result on
    // every path. Without a default label the compiler can warn when a new group is not handled.
    return r.frequency;
}

MIN_MAX_AVG_WITH_SYMBOLS withSymbols(const SessionPlotDataBasic::Entry& e)
{
    // A flat copy for the helpers that work on value and symbols together. Changes to the copy
    // reach the entry only through takeSymbols().
    return MIN_MAX_AVG_WITH_SYMBOLS{e.value.min, e.value.max, e.value.avg, e.minSymbol, e.maxSymbol};
}

void takeSymbols(SessionPlotDataBasic::Entry& e, const MIN_MAX_AVG_WITH_SYMBOLS& v)
{
    e.value = kova::KOVA_MIN_MAX_AVG{v.min, v.max, v.avg};
    e.minSymbol = v.minSymbol;
    e.maxSymbol = v.maxSymbol;
}

// |magnitude| carrying the sign bit of `sign`.
float signedBy(float magnitude, float sign)
{
    // The magnitude loses its own sign first, so only the second argument decides: 0.9 with -1500
    // gives -0.9. A NaN magnitude stays NaN.
    return std::copysign(std::fabs(magnitude), sign);
}

float convertPowerFactor(float v)
{
    if (std::isnan(v))
        return v;
    // Mirrors the distance from zero within the same sign: 0.75 becomes 0.25 and -0.75 becomes
    // -0.25. Zero counts as positive and becomes 1. A larger magnitude gives a smaller result.
    const float s = v < 0.0f ? -1.0f : 1.0f;
    return s * (1.0f - std::fabs(v));
}

QString typeName(const std::type_info& type)
{
    const char* name = type.name();
    // Some compilers put a '*' in front of the stored type name as a marker; it is not part of the
    // name.
    if (*name == '*')
        ++name;
    return QString::fromLatin1(name);
}

// False (after logging) when `object` is not exactly of type Expected.
template <class Expected, class Base>
bool checkType(const Base& object, const char* logger)
{
    // An exact match is required, so a class derived from Expected is refused as well. The
    // static_cast after each call relies on this check.
    if (typeid(object) == typeid(Expected))
        return true;
    NLOG_ERROR(logger, "Got instance of " << typeName(typeid(object)) << " instead of "
                                          << typeName(typeid(Expected)));
    return false;
}

void resetExtreme(SessionPlotExtreme& side)
{
    // Position -1 and NaN values mean that no point has been folded in yet; foldExtreme() lets any
    // number replace a NaN.
    side.position = -1;
    side.finiteValue = NaN;
    side.value = NaN;
    side.symbol = SYMBOL_NONE;
}

SessionPlotMinMaxEntry unsetEntry()
{
    SessionPlotMinMaxEntry e;
    resetExtreme(e.min);
    resetExtreme(e.max);
    return e;
}

// Folds one side: `better(candidate, current)` tells whether the candidate
// replaces the current extreme.
template <class Better>
void foldExtreme(SessionPlotExtreme& side, float x, SYMBOL symbol, bool withSymbol, int position, Better better)
{
    // A missing value must not replace an extreme, nor move its position.
    if (std::isnan(x))
        return;
    // `value` accepts infinities and `position` goes with it. Callers pass strict comparisons, so
    // of equal values the earliest position stays.
    if (std::isnan(side.value) || better(x, side.value)) {
        side.position = position;
        side.value = x;
    }
    // The finite extreme is tracked apart, and the symbol goes with it. For a maximum, 5 at
    // position 2 followed by infinity at position 3 leaves value infinite, position 3, finiteValue
    // 5 and the symbol from position 2.
    if (std::isfinite(x) && (std::isnan(side.finiteValue) || better(x, side.finiteValue))) {
        side.finiteValue = x;
        if (withSymbol)
            side.symbol = symbol;
    }
}

} // namespace

int sessionPlotEntryIndex(READING reading)
{
    // The range is checked before the lookup, so a value outside the enum's range gives -1 rather
    // than a read past the table.
    if (reading < 0 || reading > READING_GUARD)
        return -1;
    return entryIndexTable().index[reading];
}

// ---------------------------------------------------------------------------

SessionPlotDataBasic::SessionPlotDataBasic()
{
    reset();
}

void SessionPlotDataBasic::copyFrom(const SessionPlotData& other)
{
    if (!checkType<SessionPlotDataBasic>(other, nivra::loggers::PLOT_DATA))
        return;
    // Copying raw bytes requires Entry to stay trivially copyable; a member such as a QString
    // would break it.
    std::memcpy(m_entries, static_cast<const SessionPlotDataBasic&>(other).m_entries, sizeof(m_entries));
}

void SessionPlotDataBasic::reset()
{
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e) {
        clearMinMaxAvg(m_entries[e].value);
        // Only the signed power factors carry symbols; "none" until set.
        const SYMBOL symbol = hasSymbols(e) ? SYMBOL_RESISTIVE : SYMBOL_NONE;
        m_entries[e].minSymbol = symbol;
        m_entries[e].maxSymbol = symbol;
    }
}

const kova::KOVA_MIN_MAX_AVG& SessionPlotDataBasic::getValue(READING reading) const
{
    // Never written, so it can be handed to any thread.
    static const kova::KOVA_MIN_MAX_AVG notPlotted{NaN, NaN, NaN};
    // For a plotted reading the reference points into this object, so it follows later changes and
    // ends with the object.
    const int e = sessionPlotEntryIndex(reading);
    return e < 0 ? notPlotted : m_entries[e].value;
}

void SessionPlotDataBasic::setFromTrend(const kova::KOVA_TREND_ENERGY& record)
{
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e) {
        // A signed entry and its recorded entry get the same source triple here; they differ only
        // in the steps below.
        const kova::KOVA_MIN_MAX_AVG& source = trendSource(record, e);
        Entry& target = m_entries[e];
        if (!hasSymbols(e)) {
            setMinMaxAvgFromAvg(target.value, source);
            continue;
        }
        const int phase = ENTRIES[e].index;
        // The recorded power factor is unsigned; its sign follows the
        // direction of the (fundamental) active power.
        const bool displacement = ENTRIES[e].group == GROUP_DPF_SIGNED;
        // The total, phase 3, takes its sign from the total active power, not from the single
        // phases.
        const float signSource = displacement ? record.power[TREND_F0_ACTIVE][phase].avg
                                              : record.power[TREND_ACTIVE][phase].avg;
        // Only the average is signed; minimum and maximum are passed as NaN, because the sign
        // source is an average and tells nothing about the direction at the extremes.
        const kova::KOVA_MIN_MAX_AVG signedValue{NaN, NaN, signedBy(source.avg, signSource)};
        MIN_MAX_AVG_WITH_SYMBOLS v = withSymbols(target);
        // The displacement power factor triple is handed over for both signed groups, not only for
        // GROUP_DPF_SIGNED.
        setMinMaxAvgFromAvgWithSymbols(v, signedValue, record.power[TREND_DPF][phase]);
        takeSymbols(target, v);
    }
}

void SessionPlotDataBasic::setAvgMinMax(const SessionPlotData& other)
{
    if (!checkType<SessionPlotDataBasic>(other, nivra::loggers::PLOT_DATA))
        return;
    const auto& o = static_cast<const SessionPlotDataBasic&>(other);
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e) {
        // Despite the method's name the averages are not summed here; that is left to
        // incrementAvg(). Entries with symbols go through a flat copy, so an extreme and its
        // symbol are merged together.
        if (!hasSymbols(e)) {
            mergeMinMax(m_entries[e].value, o.m_entries[e].value);
            continue;
        }
        MIN_MAX_AVG_WITH_SYMBOLS t = withSymbols(m_entries[e]);
        mergeMinMaxWithSymbols(t, withSymbols(o.m_entries[e]));
        takeSymbols(m_entries[e], t);
    }
}

void SessionPlotDataBasic::incrementAvg(const SessionPlotData& other, float weight)
{
    if (!checkType<SessionPlotDataBasic>(other, nivra::loggers::PLOT_DATA))
        return;
    const auto& o = static_cast<const SessionPlotDataBasic&>(other);
    // From here until divideAvg() the average field is a running sum: a point with average 10 and
    // weight 3 contributes 30.
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e)
        addToAvgSum(m_entries[e].value.avg, weight * o.m_entries[e].value.avg);
}

void SessionPlotDataBasic::accumulate(const SessionPlotDataBasic& other, float weight)
{
    // Does the work of incrementAvg() and setAvgMinMax() in one pass over the entries. No type
    // check is needed, as the parameter already has the concrete type.
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e) {
        Entry& entry = m_entries[e];
        const Entry& in = other.m_entries[e];
        addToAvgSum(entry.value.avg, weight * in.value.avg);
        if (!hasSymbols(e)) {
            mergeMinMax(entry.value, in.value);
            continue;
        }
        // The copy must be taken after the sum was updated. Taken earlier, it would hold the old
        // average, and takeSymbols() would write that back over the new sum.
        MIN_MAX_AVG_WITH_SYMBOLS t = withSymbols(entry);
        mergeMinMaxWithSymbols(t, withSymbols(in));
        takeSymbols(entry, t);
    }
}

void SessionPlotDataBasic::divideAvg(const SessionPlotCounters& counters)
{
    if (!checkType<SessionPlotCountersBasic>(counters, nivra::loggers::PLOT_COUNTERS))
        return;
    const auto& c = static_cast<const SessionPlotCountersBasic&>(counters);
    // Each entry has its own counter, as a reading may be missing from some points. To be called
    // once, after the last point: a second call would divide the finished averages again.
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e)
        m_entries[e].value.avg = divideAvgSum(m_entries[e].value.avg, c.counter(e));
}

void SessionPlotDataBasic::convertPowerFactors()
{
    // Only the recorded power factors change; every sample passes here.
    static const std::vector<int> recorded = [] {
        std::vector<int> entries;
        for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e)
            if (isRecordedPowerFactor(e))
                entries.push_back(e);
        return entries;
    }();
    // To be applied once per set of values, as the conversion undoes itself: 0.75 becomes 0.25,
    // and a second pass makes it 0.75 again. The signed entries keep their values.
    for (const int e : recorded) {
        kova::KOVA_MIN_MAX_AVG& v = m_entries[e].value;
        v.min = convertPowerFactor(v.min);
        v.max = convertPowerFactor(v.max);
        v.avg = convertPowerFactor(v.avg);
    }
}

// ---------------------------------------------------------------------------

SessionPlotCountersBasic::SessionPlotCountersBasic()
{
    clear();
}

void SessionPlotCountersBasic::clear()
{
    for (float& c : m_counters)
        c = 0.0f;
}

void SessionPlotCountersBasic::increment(const SessionPlotData& point, float weight)
{
    if (!checkType<SessionPlotDataBasic>(point, nivra::loggers::PLOT_DATA))
        return;
    const auto& p = static_cast<const SessionPlotDataBasic&>(point);
    // The helper gets the entry's average along with the weight, so that counting can depend on
    // whether the point has a value. The weight must be the one given to incrementAvg() or
    // accumulate() for the same point, otherwise the quotient is no weighted mean.
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e)
        addToCounter(m_counters[e], p.entry(e).value.avg, weight);
}

// ---------------------------------------------------------------------------

SessionPlotMinMaxBasic::SessionPlotMinMaxBasic()
{
    reset();
}

void SessionPlotMinMaxBasic::reset()
{
    for (SessionPlotMinMaxEntry& e : m_entries)
        e = unsetEntry();
}

SessionPlotMinMaxEntry& SessionPlotMinMaxBasic::getEntry(READING reading)
{
    static SessionPlotMinMaxEntry notPlotted;
    const int e = sessionPlotEntryIndex(reading);
    if (e >= 0)
        return m_entries[e];
    // Reset at each such call, so nothing a caller wrote into it shows up in the next answer.
    notPlotted = unsetEntry();
    return notPlotted;
}

const SessionPlotMinMaxEntry& SessionPlotMinMaxBasic::getEntry(READING reading) const
{
    // The read-only variant has its own constant, which no caller of the writable getEntry() can
    // alter.
    static const SessionPlotMinMaxEntry notPlotted = unsetEntry();
    const int e = sessionPlotEntryIndex(reading);
    return e >= 0 ? m_entries[e] : notPlotted;
}

// Folds one point into the extremes; `position` is the caller's number for it and is stored as
// given. Call reset() before starting on a new run of points, as extremes are only ever replaced
// by more extreme ones.
void SessionPlotMinMaxBasic::set(int position, const SessionPlotData& point)
{
    if (!checkType<SessionPlotDataBasic>(point, nivra::loggers::PLOT_DATA))
        return;
    const auto& p = static_cast<const SessionPlotDataBasic&>(point);
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e) {
        // The recorded power factors follow their signed entries below.
        if (isRecordedPowerFactor(e))
            continue;
        const SessionPlotDataBasic::Entry& in = p.entry(e);
        const bool symbols = hasSymbols(e);
        // The minimum is folded from the point's minimum and the maximum from its maximum, so a
        // peak within an averaged point is not lost.
        foldExtreme(m_entries[e].min, in.value.min, in.minSymbol, symbols, position,
                    [](float x, float current) { return x < current; });
        foldExtreme(m_entries[e].max, in.value.max, in.maxSymbol, symbols, position,
                    [](float x, float current) { return x > current; });
        // Copying after both folds gives the recorded entry the same signed extremes, positions
        // and symbols: asking for READING_PF_IC_A returns what was found for READING_PF_FR_A.
        if (symbols) {
            // The recorded group lies four entries before its signed group.
            m_entries[e - 4] = m_entries[e];
        }
    }
}

} // namespace model
