// Folding trend and demand records into the whole-session statistics.
#include "session/sessionstatistics.h"

#include "session/kovadatetimearithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace session;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Every voltage gets the same average with extremes 2 V either side, and every current averages 10
// A. With a NaN voltage its extremes are NaN too, while the fields left at zero, such as
// frequency, stay valid.
kova::KOVA_TREND_ENERGY trend(uint32_t beginSec, uint32_t beginUs, uint32_t length, float vAn)
{
    kova::KOVA_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    r.begin = kova::KOVA_DATE_TIME{beginSec, beginUs};
    r.end = kova::KOVA_DATE_TIME{beginSec + length, beginUs};
    r.interval = length;
    for (auto& v : r.voltage)
        v = kova::KOVA_MIN_MAX_AVG{vAn - 2, vAn + 2, vAn};
    for (auto& c : r.current)
        c = kova::KOVA_MIN_MAX_AVG{9, 11, 10};
    return r;
}

// The real length is given apart from the nominal interval, so a record can be slightly short or
// long. 899800000 us becomes 899 s and 800000 us.
kova::KOVA_DEMAND_ENERGY demand(uint32_t beginSec, uint32_t lengthUs, uint32_t interval, float energy)
{
    kova::KOVA_DEMAND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    r.begin = kova::KOVA_DATE_TIME{beginSec, 0u};
    r.end = kova::KOVA_DATE_TIME{beginSec + lengthUs / 1000000, lengthUs % 1000000};
    r.interval = interval;
    r.consumedActiveEnergy = energy;
    return r;
}

const uint32_t T0 = 400000000u; // later than the unset time

} // namespace

TEST(TrendStatistics, FirstRecordAndRmsOfTwo)
{
    session::META_TREND_ENERGY m = session::DEFAULT_META_TREND_ENERGY;
    const TrendStatisticsContext context;
    kova::KOVA_TREND_ENERGY r = trend(T0, 0, 60, 230);
    r.voltage[0] = kova::KOVA_MIN_MAX_AVG{228, 232, 230};
    updateTrendMetaData(m, r, context);
    EXPECT_TRUE(m.start == r.begin);
    EXPECT_TRUE(m.end == r.end);
    EXPECT_EQ(m.interval, 60u);
    EXPECT_EQ(m.recordCount, 1u);
    EXPECT_FLOAT_EQ(m.intervalCount, 1.0f);
    EXPECT_FLOAT_EQ(m.voltage[0].min, 228);
    EXPECT_FLOAT_EQ(m.voltage[0].max, 232);
    // An extreme is dated with the end of its record, not its begin.
    EXPECT_TRUE(m.voltage[0].minTime == r.end);
    EXPECT_FLOAT_EQ(m.voltage[0].avg, 230);

    updateTrendMetaData(m, trend(T0 + 60, 0, 60, 240), context);
    // Two records of equal length weigh the same, so the session voltage is the root of the mean
    // square, 235.05 V, and not the plain mean of 235 V.
    EXPECT_NEAR(m.voltage[0].avg, std::sqrt((230.0 * 230 + 240.0 * 240) / 2), 0.01);
    EXPECT_NEAR(m.voltage[0].avg, 235.05, 0.01);
    // Apparent power per phase is V x I of the session averages.
    EXPECT_NEAR(m.power[session::POWER_APPARENT].avg[0], m.voltage[0].avg * 10, 0.1);
}

TEST(TrendStatistics, GapsLongerThanTwoTenthsOfASecondCount)
{
    struct Case {
        uint32_t gapUs;
        uint32_t counted;
    };
    // The second record starts this long after the first one ends. Exactly 0.2 s is taken as no
    // gap; a microsecond more counts in full, not just the part above the limit.
    const Case cases[] = {{200000u, 0u}, {200001u, 200001u}};
    for (const Case& c : cases) {
        session::META_TREND_ENERGY m = session::DEFAULT_META_TREND_ENERGY;
        updateTrendMetaData(m, trend(T0, 0, 60, 230), TrendStatisticsContext());
        updateTrendMetaData(m, trend(T0 + 60, c.gapUs, 60, 230), TrendStatisticsContext());
        EXPECT_EQ(m.gapDuration.seconds, 0u);
        EXPECT_EQ(m.gapDuration.microseconds, c.counted);
    }
}

TEST(TrendStatistics, AverageTrustedOnlyBelowFivePercentInvalidTime)
{
    // 94 s valid then 6 s NaN: 6 % invalid -> NaN; with 96/4 -> the valid average.
    struct Case {
        uint32_t valid;
        uint32_t invalid;
        bool trusted;
    };
    for (const Case& c : {Case{94, 6, false}, Case{96, 4, true}}) {
        session::META_TREND_ENERGY m = session::DEFAULT_META_TREND_ENERGY;
        updateTrendMetaData(m, trend(T0, 0, c.valid, 100), TrendStatisticsContext());
        updateTrendMetaData(m, trend(T0 + c.valid, 0, c.invalid, NaN), TrendStatisticsContext());
        // Invalid time is kept per quantity: the NaN voltages must not spoil the frequency, which
        // was valid throughout.
        EXPECT_EQ(std::isnan(m.frequency.avg), false);
        EXPECT_EQ(!std::isnan(m.voltage[0].avg), c.trusted) << c.valid;
        if (c.trusted) {
            EXPECT_FLOAT_EQ(m.voltage[0].avg, 100);
        }
        // The invalid seconds are recorded even when the average is still given, since later
        // records may raise their share over the limit.
        EXPECT_EQ(m.voltage[0].acc.nanDuration.seconds, c.invalid);
    }

    session::META_ACCUMULATOR acc = session::DEFAULT_META_ACCUMULATOR;
    // Infinity is not invalid time: it carries through to the result instead of turning into NaN.
    accumulateAverage(acc, INF, 1.0, kova::KOVA_DATE_TIME{10u, 0u});
    EXPECT_EQ(accumulatedResult(acc, kova::KOVA_DATE_TIME{10u, 0u}, kova::KOVA_DATE_TIME{0u, 0u}), INF);
    session::META_ACCUMULATOR onlyNaN = session::DEFAULT_META_ACCUMULATOR;
    // With no valid value at all the durations still add up, 5 s and 7 s to 12 s, and the result
    // is NaN rather than a division by zero weight.
    accumulateAverage(onlyNaN, NaN, 1.0, kova::KOVA_DATE_TIME{5u, 0u});
    accumulateAverage(onlyNaN, NaN, 1.0, kova::KOVA_DATE_TIME{7u, 0u});
    EXPECT_TRUE(std::isnan(accumulatedResult(onlyNaN, kova::KOVA_DATE_TIME{12u, 0u}, kova::KOVA_DATE_TIME{0u, 0u})));
    EXPECT_EQ(onlyNaN.nanDuration.seconds, 12u);
}

TEST(TrendStatistics, TopValuesKeepThreeMostExtremeOfEachSign)
{
    session::META_TOP_MIN_MAX_AVG top = session::DEFAULT_META_TOP_MIN_MAX_AVG;
    // Each list is sorted towards its most extreme value at index 2, and unused places in front
    // stay NaN. The 2 is pushed out by 5, 7 and 9. Neither 0 nor NaN enters the negative list,
    // which holds -3 alone.
    for (float x : {5.0f, -3.0f, 7.0f, 2.0f, 9.0f, 0.0f, NaN})
        updateTopValues(top, x, kova::KOVA_DATE_TIME{1u, 0u});
    EXPECT_FLOAT_EQ(top.topPositive[0].value, 5);
    EXPECT_FLOAT_EQ(top.topPositive[1].value, 7);
    EXPECT_FLOAT_EQ(top.topPositive[2].value, 9);
    EXPECT_TRUE(std::isnan(top.topNegative[0].value));
    EXPECT_TRUE(std::isnan(top.topNegative[1].value));
    EXPECT_FLOAT_EQ(top.topNegative[2].value, -3);

    // Infinity ranks above every finite value: the 5 drops out and 7 moves to the front.
    updateTopValues(top, INF, kova::KOVA_DATE_TIME{2u, 0u});
    EXPECT_EQ(top.topPositive[2].value, INF);
    EXPECT_FLOAT_EQ(top.topPositive[0].value, 7);
}

TEST(TrendStatistics, PowerFactorNeedsApparentPowerAboveThreshold)
{
    TrendStatisticsContext context;
    // Only the first phase gets this threshold, so its power factor stays NaN while the second
    // phase, with the same readings, gets one.
    context.powerThresholds[0] = 5000.0f; // above V x I = 2300
    session::META_TREND_ENERGY m = session::DEFAULT_META_TREND_ENERGY;
    kova::KOVA_TREND_ENERGY r = trend(T0, 0, 60, 230);
    for (int i = 0; i < 4; ++i)
        r.power[session::POWER_ACTIVE][i].avg = 3000; // more than S: clamped
    updateTrendMetaData(m, r, context);
    EXPECT_TRUE(std::isnan(m.powerFactor[0].avg));
    // Active power of 3000 W exceeds the 2300 VA from 230 V x 10 A. It is limited to that, which
    // gives a power factor of 1. Unlimited, the non-active part would be the root of a negative
    // number.
    EXPECT_FLOAT_EQ(m.powerFactor[1].avg, 1.0f);
    EXPECT_FLOAT_EQ(m.power[session::POWER_NON_ACTIVE].avg[1], 0.0f);

    // The power-factor extremes carry the sign of the active power.
    session::META_MIN_MAX_AVG_PF pf = session::DEFAULT_META_MIN_MAX_AVG_PF;
    updateMinMaxPf(pf, kova::KOVA_MIN_MAX_AVG{0, 0, 0.8f}, kova::KOVA_MIN_MAX_AVG{0, 0, -10}, kova::KOVA_MIN_MAX_AVG{0, 0, 0.9f},
                   kova::KOVA_DATE_TIME{3u, 0u});
    // The 0.8 goes in as a positive number; its sign comes from the active power of -10.
    EXPECT_FLOAT_EQ(pf.min, -0.8f);
    EXPECT_EQ(pf.minSymbol, 2);
}

TEST(DemandStatistics, FullLengthToleranceAndMaximumDemand)
{
    struct Case {
        uint32_t lengthUs;
        bool counts;
    };
    // For a nominal 900 s, a record 0.2 s short or 0.26 s long still counts as full; 0.3 s short
    // or 0.27 s long does not, and the maximum stays unset. A partial record would give a
    // misleading demand.
    for (const Case& c : {Case{899800000u, true}, Case{899700000u, false}, Case{900260000u, true},
                          Case{900270000u, false}}) {
        session::META_DEMAND_ENERGY m = session::DEFAULT_META_DEMAND_ENERGY;
        updateDemandMetaData(m, demand(T0 + 100, c.lengthUs, 900, 10.0f));
        EXPECT_EQ(!std::isnan(m.maxDemand.value), c.counts) << c.lengthUs;
    }

    session::META_DEMAND_ENERGY m = session::DEFAULT_META_DEMAND_ENERGY;
    updateDemandMetaData(m, demand(T0 + 100, 900000000u, 900, 10.0f));
    // Energy 10 in 900 s is a quarter of an hour's worth, so the demand is 10 x 3600 / 900 = 40.
    EXPECT_FLOAT_EQ(m.maxDemand.value, 40.0f);
    EXPECT_FLOAT_EQ(m.energy, 10.0f);
    updateDemandMetaData(m, demand(T0 + 1000, 900000000u, 900, 5.0f));
    // The second record has a demand of only 20 and leaves the maximum alone, while its energy is
    // added.
    EXPECT_FLOAT_EQ(m.maxDemand.value, 40.0f);
    EXPECT_FLOAT_EQ(m.energy, 15.0f);
    EXPECT_EQ(m.recordCount, 2u);
    // The start stays that of the first record when later ones are folded in.
    EXPECT_TRUE(m.start == (kova::KOVA_DATE_TIME{T0 + 100, 0u}));
}
