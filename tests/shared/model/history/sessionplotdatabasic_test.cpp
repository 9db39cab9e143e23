// The plot points of a session's history: values taken from trend records,
// signed power factors with their symbols, NaN-aware merging, weighting and
// averaging, the power-factor conversion, and the extremes with positions.
#include "model/history/sessionplotdatabasic.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace model;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// The memset gives each field a defined zero, so a test sets just the channels it checks and the
// rest read as 0, not as leftover stack bytes.
kova::KOVA_TREND_ENERGY zeroRecord()
{
    kova::KOVA_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    return r;
}

// A point whose every average is `avg` (min and max too).
SessionPlotDataBasic pointOf(float avg)
{
    // Symbols are not touched here and keep what a fresh point has, which is SYMBOL_RESISTIVE for
    // the signed power factors. The same number goes into every entry, so power factors can hold
    // values outside -1 to 1, such as 5.
    SessionPlotDataBasic p;
    for (int e = 0; e < SESSION_PLOT_ENTRY_COUNT; ++e)
        p.entry(e).value = kova::KOVA_MIN_MAX_AVG{avg, avg, avg};
    return p;
}

// A point of another concrete type: the calls compile through the SessionPlotData reference, but
// the argument is no SessionPlotDataBasic. Its type is all that matters, so the overrides do
// nothing.
class OtherPoint : public SessionPlotData
{
public:
    void copyFrom(const SessionPlotData&) override {}
    void reset() override {}
    const kova::KOVA_MIN_MAX_AVG& getValue(READING) const override { return m_value; }
    void setFromTrend(const kova::KOVA_TREND_ENERGY&) override { }
    void setAvgMinMax(const SessionPlotData&) override {}
    void incrementAvg(const SessionPlotData&, float) override {}
    void divideAvg(const SessionPlotCounters&) override {}
    void convertPowerFactors() override {}

private:
    kova::KOVA_MIN_MAX_AVG m_value{0, 0, 0};
};

class OtherCounters : public SessionPlotCounters
{
public:
    void clear() override {}
    void increment(const SessionPlotData&, float) override {}
};

} // namespace

TEST(SessionPlotData, ReadingsWithoutEntryAndResetState)
{
    SessionPlotDataBasic point;
    SessionPlotMinMaxBasic extremes;
    // These readings have no plot entry. Asking for one must still return something readable: NaN
    // values from a point, and position -1 from the extremes.
    for (READING r : {READING_I_N, READING_PF_CMB_A, READING_ACTIVE_ENERGY_A, READING_GUARD}) {
        EXPECT_TRUE(std::isnan(point.getValue(r).min) && std::isnan(point.getValue(r).avg)) << r;
        EXPECT_EQ(extremes.getEntry(r).min.position, -1) << r;
        EXPECT_TRUE(std::isnan(extremes.getEntry(r).max.value)) << r;
    }
    // Pins both ends of the entry table. Index 0 being READING_V_AN is also what lets the
    // averaging test read that reading's weight as counter(0).
    EXPECT_EQ(sessionPlotEntryIndex(READING_V_AN), 0);
    EXPECT_EQ(sessionPlotEntryIndex(READING_AUX_2), SESSION_PLOT_ENTRY_COUNT - 1);
    const int pfFr = sessionPlotEntryIndex(READING_PF_FR_A);
    // The two fresh states differ: a point starts as resistive, while extremes that have seen no
    // point carry no symbol.
    EXPECT_EQ(point.entry(pfFr).minSymbol, SYMBOL_RESISTIVE);
    EXPECT_EQ(extremes.getEntry(READING_PF_FR_A).min.symbol, SYMBOL_NONE);
}

TEST(SessionPlotData, SetFromTrendTakesAveragesAndSignsPowerFactors)
{
    kova::KOVA_TREND_ENERGY r = zeroRecord();
    // Min, max and average differ on purpose. The point takes the average 2 for all three of its
    // values, so the record's 1 and 3 must not show up below.
    r.voltage[4] = kova::KOVA_MIN_MAX_AVG{1.0f, 3.0f, 2.0f};
    r.aux[1] = kova::KOVA_MIN_MAX_AVG{0, 0, 7.0f};
    // The expected signed value has the magnitude of pf and the sign of the active power: -0.9 at
    // 5 gives 0.9, and 0.9 at -5 gives -0.9. In the last row the power is -0.0, which still gives
    // -0.5, so the sign bit counts and a plain "< 0" test would fail.
    struct Case {
        float pf;
        float activePower;
        float dpf;
        float expectedFr;
        SYMBOL symbol;
    } cases[] = {
        {-0.9f, 5.0f, 0.95f, 0.9f, SYMBOL_INDUCTIVE},
        {0.9f, -5.0f, -0.95f, -0.9f, SYMBOL_CAPACITIVE},
        {0.999f, 5.0f, 0.95f, 0.999f, SYMBOL_RESISTIVE},
        {0.5f, -0.0f, 0.0f, -0.5f, SYMBOL_RESISTIVE},
    };
    for (const Case& c : cases) {
        r.power[6][0] = kova::KOVA_MIN_MAX_AVG{0, 0, c.pf};
        r.power[0][0] = kova::KOVA_MIN_MAX_AVG{0, 0, c.activePower};
        r.power[7][0] = kova::KOVA_MIN_MAX_AVG{0, 0, c.dpf};
        SessionPlotDataBasic p;
        p.setFromTrend(r);
        // The recorded power factor keeps its own sign; only the separate READING_PF_FR_A entry is
        // re-signed.
        EXPECT_FLOAT_EQ(p.getValue(READING_PF_IC_A).avg, c.pf);
        const auto& fr = p.entry(sessionPlotEntryIndex(READING_PF_FR_A));
        EXPECT_FLOAT_EQ(fr.value.min, c.expectedFr) << c.pf;
        EXPECT_FLOAT_EQ(fr.value.avg, c.expectedFr) << c.pf;
        EXPECT_EQ(fr.minSymbol, c.symbol) << c.pf;
        EXPECT_EQ(fr.maxSymbol, c.symbol) << c.pf;
        const kova::KOVA_MIN_MAX_AVG& v = p.getValue(READING_V_BC);
        EXPECT_FLOAT_EQ(v.min, 2.0f);
        EXPECT_FLOAT_EQ(v.max, 2.0f);
        EXPECT_FLOAT_EQ(p.getValue(READING_AUX_2).avg, 7.0f);
    }
}

TEST(SessionPlotData, MergeWeightAverageAndConvert)
{
    // Merging extremes: NaN sources change nothing; a NaN target average
    // takes the extremes but keeps its NaN average.
    SessionPlotDataBasic acc;
    acc.setAvgMinMax(SessionPlotDataBasic());
    EXPECT_TRUE(std::isnan(acc.getValue(READING_V_AN).min));
    acc.setAvgMinMax(pointOf(4.0f));
    EXPECT_FLOAT_EQ(acc.getValue(READING_V_AN).min, 4.0f);
    EXPECT_TRUE(std::isnan(acc.getValue(READING_V_AN).avg));

    // The NaN average counts as an empty sum, so the first addend starts it: 4 * 0.5 = 2.
    acc.incrementAvg(pointOf(4.0f), 0.5f);
    EXPECT_FLOAT_EQ(acc.getValue(READING_V_AN).avg, 2.0f);
    acc.incrementAvg(SessionPlotDataBasic(), 1.0f); // NaN addend: unchanged
    EXPECT_FLOAT_EQ(acc.getValue(READING_V_AN).avg, 2.0f);

    SessionPlotCountersBasic counters;
    counters.increment(pointOf(4.0f), 0.5f);
    counters.increment(SessionPlotDataBasic(), 1.0f); // NaN average: no weight
    EXPECT_FLOAT_EQ(counters.counter(0), 0.5f);
    // The weighted sum is divided by the weight collected for the same entry: 2 / 0.5 = 4. A NaN
    // sample adds to neither side, so gaps do not pull the average down.
    acc.divideAvg(counters);
    EXPECT_FLOAT_EQ(acc.getValue(READING_V_AN).avg, 4.0f);

    SessionPlotDataBasic infinite = pointOf(INF);
    infinite.divideAvg(SessionPlotCountersBasic()); // zero counters
    EXPECT_TRUE(std::isinf(infinite.getValue(READING_V_AN).avg));
    // With no weight a finite sum becomes NaN, not the infinity that 3 / 0 gives in floating
    // point, while an infinite sum stays infinite.
    SessionPlotDataBasic finite = pointOf(3.0f);
    finite.divideAvg(SessionPlotCountersBasic());
    EXPECT_TRUE(std::isnan(finite.getValue(READING_V_AN).avg));

    const struct {
        float in;
        float once;
        float twice;
    } conversions[] = {{0.9f, 0.1f, 0.9f}, {-0.9f, -0.1f, -0.9f}, {0.0f, 1.0f, 0.0f}, {-1.0f, -0.0f, 1.0f}};
    for (const auto& c : conversions) {
        SessionPlotDataBasic p = pointOf(c.in);
        p.convertPowerFactors();
        EXPECT_NEAR(p.getValue(READING_DPF_IC_F0_Total).avg, c.once, 1e-6) << c.in;
        EXPECT_FLOAT_EQ(p.getValue(READING_V_AN).avg, c.in); // only the recorded power factors
        p.convertPowerFactors();
        EXPECT_NEAR(p.getValue(READING_PF_IC_A).max, c.twice, 1e-6) << c.in;
    }
}

TEST(SessionPlotData, ExtremesKeepPositionsAndFollowTheSignedPowerFactors)
{
    SessionPlotMinMaxBasic extremes;
    SessionPlotDataBasic p = pointOf(5.0f);
    extremes.set(3, p);
    // An infinite value takes over the minimum and its position, but finiteValue stays at the 5
    // from point 3.
    p.entry(sessionPlotEntryIndex(READING_V_AN)).value.min = -INF;
    auto& fr = p.entry(sessionPlotEntryIndex(READING_PF_FR_B));
    fr.value = kova::KOVA_MIN_MAX_AVG{-0.5f, 0.8f, 0.1f};
    fr.minSymbol = SYMBOL_CAPACITIVE;
    fr.maxSymbol = SYMBOL_INDUCTIVE;
    // Values far beyond those of READING_PF_FR_B, so they would win if the recorded entry were
    // compared at all.
    p.entry(sessionPlotEntryIndex(READING_PF_IC_B)).value = kova::KOVA_MIN_MAX_AVG{-100.0f, 100.0f, 0.0f};
    extremes.set(7, p);

    const SessionPlotMinMaxEntry& v = extremes.getEntry(READING_V_AN);
    EXPECT_EQ(v.min.position, 7);
    EXPECT_TRUE(std::isinf(v.min.value));
    EXPECT_FLOAT_EQ(v.min.finiteValue, 5.0f);
    EXPECT_EQ(v.max.position, 3); // 5 is not larger than 5

    const SessionPlotMinMaxEntry& signedPf = extremes.getEntry(READING_PF_FR_B);
    EXPECT_EQ(signedPf.min.position, 7);
    EXPECT_FLOAT_EQ(signedPf.min.finiteValue, -0.5f);
    EXPECT_EQ(signedPf.min.symbol, SYMBOL_CAPACITIVE);
    EXPECT_EQ(signedPf.max.symbol, SYMBOL_RESISTIVE); // 0.8 < 5: kept from point 3
    // The recorded power factor's own values never count.
    const SessionPlotMinMaxEntry& recorded = extremes.getEntry(READING_PF_IC_B);
    // The whole entry must match the signed one, positions and symbols included: the minimum is
    // -0.5 at point 7, not -100.
    EXPECT_EQ(std::memcmp(&recorded, &signedPf, sizeof(recorded)), 0);
}

TEST(SessionPlotData, WrongArgumentTypesAreLoggedAndIgnored)
{
    nivra_test::LogCapture log;
    SessionPlotDataBasic p = pointOf(2.0f);
    OtherPoint other;
    p.copyFrom(other);
    p.incrementAvg(other, 1.0f);
    p.divideAvg(OtherCounters());
    SessionPlotMinMaxBasic extremes;
    extremes.set(0, other);
    // Still 2 after the copy, the increment and the division, so each rejected call left the point
    // as it was.
    EXPECT_FLOAT_EQ(p.getValue(READING_FREQ).avg, 2.0f);
    EXPECT_EQ(extremes.getEntry(READING_FREQ).min.position, -1);
    // The logger follows the kind of argument: copyFrom, incrementAvg and set were given a foreign
    // point, divideAvg foreign counters.
    EXPECT_EQ(log.count("ERROR plot_data_logger Got instance of"), 3) << log.dump();
    EXPECT_EQ(log.count("ERROR plot_counters_logger Got instance of"), 1) << log.dump();
    // This is the mangled typeid name of model::SessionPlotDataBasic under the Itanium C++ ABI
    // used by GCC and Clang, where 5 and 20 are the name lengths. Renaming the class or its
    // namespace means changing this string too.
    EXPECT_TRUE(log.contains("instead of N5model20SessionPlotDataBasicE")) << log.dump();
}
