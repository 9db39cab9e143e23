// A session's trend statistics as readings: which readings exist in which
// kind, the values and times taken from the record, the top values in
// display order, the power-factor symbols, and shared ranges.
#include "../livereadingfixture.h"
#include "model/measurementreading.h"
#include "model/measurementreadingtimestamped.h"
#include "model/readings/sessiontrendreadings.h"
#include "support/logcapture.h"

#include <cmath>

using namespace model;
using live_test::clampProbes;
using live_test::rangeConfig;

namespace {

// The second field stays 0, which keeps these times distinct from the fallback of timeOf.
kova::KOVA_DATE_TIME at(uint32_t seconds)
{
    return kova::KOVA_DATE_TIME{seconds, 0u};
}

// Gives the reading's time, or {0, 1} if it is null or carries none; dynamic_cast passes null
// through as null. No time made by at() equals that fallback, so a missing reading fails the
// comparison.
kova::KOVA_DATE_TIME timeOf(const MeasurementReading* r)
{
    const auto* stamped = dynamic_cast<const MeasurementReadingTimestamped*>(r);
    return stamped != nullptr ? stamped->getTimestamp() : kova::KOVA_DATE_TIME{0, 1};
}

// A missing reading gives -12345 instead of NaN, because NaN would pass the checks for unknown
// values and hide that the reading does not exist.
float valueOf(const MinMaxAvgReadingContainerBase& c, READING r, CONTAINER kind)
{
    const MeasurementReading* found = c.getReading(r, kind);
    return found != nullptr ? found->getValue() : -12345.0f;
}

class SessionStatisticsReadingsTest : public live_test::LiveReadingTest
{
};

} // namespace

TEST_F(SessionStatisticsReadingsTest, TrendReadingsExistInTheirKindsOnly)
{
    SessionTrendReadings trend;
    // Creates the readings without any record, so existence can be checked apart from values.
    trend.ensureReadingsCreated();
    // Picks both existing and absent combinations per quantity: currents have a maximum but no
    // minimum, power has averages and top values but no plain maximum, and power factors have
    // their extremes in the combined form, not in the FR one. The last row asks for a kind number
    // without readings, which must give null, not read out of bounds.
    const struct {
        READING reading;
        CONTAINER kind;
        bool exists;
    } cases[] = {
        {READING_V_AN, CONTAINER_MIN, true},   {READING_V_CA, CONTAINER_AVG, true},
        {READING_I_A, CONTAINER_MIN, false},   {READING_I_A, CONTAINER_MAX, true},
        {READING_THD_I_C, CONTAINER_MIN, false}, {READING_AUX_2, CONTAINER_MIN, true},
        {READING_kW_A, CONTAINER_AVG, true},   {READING_kW_A, CONTAINER_MAX, false},
        {READING_kvar_F0_Total, CONTAINER_TOP_NEGATIVE_3, true},
        {READING_kVA_Total, CONTAINER_MIN, false}, {READING_PF_CMB_B, CONTAINER_MAX, true},
        {READING_DPF_CMB_F0_Total, CONTAINER_MIN, true}, {READING_PF_FR_A, CONTAINER_AVG, false},
        {READING_I_N, CONTAINER_AVG, false},   {READING_ACTIVE_ENERGY_TOTAL, CONTAINER_VALUE, true},
        {READING_SUPPLIED_ACTIVE_ENERGY, CONTAINER_VALUE, true},
        {READING_V_AN, static_cast<CONTAINER>(10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trend.getReading(c.reading, c.kind) != nullptr, c.exists) << readingName(c.reading) << " " << c.kind;
    // Averages and single values share one map.
    EXPECT_EQ(trend.getReading(READING_V_AN, CONTAINER_VALUE), trend.getReading(READING_V_AN, CONTAINER_AVG));
    // An average belongs to no single moment, so it is a plain reading without a time.
    EXPECT_EQ(dynamic_cast<MeasurementReadingTimestamped*>(trend.getReading(READING_V_AN, CONTAINER_AVG)), nullptr);
    EXPECT_EQ(trend.group(8).readings().size(), 10); // four averages and the six tops of kW
    EXPECT_EQ(trend.group(0).readings().size(), 9);
    EXPECT_EQ(trend.group(17).readings().size(), 2);

    // Created once.
    nivra_test::LogCapture log;
    // The capture starts after the first creation, so an empty log shows that the repeated call
    // runs silently.
    trend.ensureReadingsCreated();
    EXPECT_TRUE(log.lines().isEmpty()) << log.dump();
}

TEST_F(SessionStatisticsReadingsTest, DefaultRecordShowsUnknownValuesAndZeroEnergies)
{
    SessionTrendReadings trend;
    // No ensureReadingsCreated beforehand: updating creates the readings itself.
    trend.updateValues(session::DEFAULT_META_TREND_ENERGY);
    EXPECT_TRUE(std::isnan(valueOf(trend, READING_V_AN, CONTAINER_MIN)));
    EXPECT_TRUE(std::isnan(valueOf(trend, READING_kW_Total, CONTAINER_TOP_POSITIVE_1)));
    EXPECT_TRUE(std::isnan(valueOf(trend, READING_FREQ, CONTAINER_AVG)));
    // Energies are sums and start at 0, whereas measured values without a sample are NaN.
    EXPECT_EQ(valueOf(trend, READING_ACTIVE_ENERGY_A, CONTAINER_VALUE), 0.0f);
    EXPECT_EQ(valueOf(trend, READING_CONSUMED_ACTIVE_ENERGY, CONTAINER_VALUE), 0.0f);
    // Extremes and top values keep the default time until a sample sets one.
    EXPECT_EQ(timeOf(trend.getReading(READING_V_AN, CONTAINER_MAX)), kova::DEFAULT_NIVRA_DATE_TIME);
    EXPECT_EQ(timeOf(trend.getReading(READING_kW_Total, CONTAINER_TOP_NEGATIVE_1)), kova::DEFAULT_NIVRA_DATE_TIME);
}

TEST_F(SessionStatisticsReadingsTest, TrendValuesTimesTopsAndSymbols)
{
    session::META_TREND_ENERGY meta = session::DEFAULT_META_TREND_ENERGY;
    // Index 4 is V_BC, which the checks below read back; likewise current[2] is I_C and aux[0] is
    // AUX_1.
    meta.voltage[4].min = 228.0f;
    meta.voltage[4].minTime = at(1000);
    meta.voltage[4].max = 234.0f;
    meta.voltage[4].maxTime = at(2000);
    meta.voltage[4].avg = 231.0f;
    meta.current[2].max = 12.0f;
    meta.current[2].avg = 9.0f;
    session::META_TOP_MIN_MAX_AVG& kvar = meta.power[session::POWER_NON_ACTIVE];
    for (int k = 0; k < session::TOP_VALUE_COUNT; ++k) {
        // The record holds its top values in ascending magnitude, so the strongest is last: index
        // 2 holds 30 at time 102 and -3 at time 202.
        kvar.topPositive[k] = session::SAMPLE{10.0f * (k + 1), at(100 + k)}; // 10, 20, 30
        kvar.topNegative[k] = session::SAMPLE{-1.0f * (k + 1), at(200 + k)}; // -1, -2, -3
    }
    // Each average equals its own index, so a mix-up of phases would show: C must read 2 and the
    // total 3.
    for (int p = 0; p < session::PHASE_COUNT_WITH_TOTAL; ++p)
        kvar.avg[p] = float(p);
    // Phase B. Each extreme has a symbol number stored after its value, 3 read back as capacitive
    // and 2 as inductive, while the average 0.8 has none.
    meta.powerFactor[1] =
        session::META_MIN_MAX_AVG_PF{at(5), -0.7f, 3, at(6), 0.9f, 2, 0.8f, session::DEFAULT_META_ACCUMULATOR};
    // Different values for the two energies, so that swapping them would fail.
    meta.suppliedActiveEnergy.value = 4.0f;
    meta.consumedActiveEnergy.value = 40.0f;
    meta.aux[0].avg = 3.5f;

    SessionTrendReadings trend;
    trend.updateValues(meta);
    EXPECT_EQ(valueOf(trend, READING_V_BC, CONTAINER_MIN), 228.0f);
    EXPECT_EQ(timeOf(trend.getReading(READING_V_BC, CONTAINER_MIN)), at(1000));
    EXPECT_EQ(valueOf(trend, READING_V_BC, CONTAINER_MAX), 234.0f);
    EXPECT_EQ(timeOf(trend.getReading(READING_V_BC, CONTAINER_MAX)), at(2000));
    EXPECT_EQ(valueOf(trend, READING_V_BC, CONTAINER_AVG), 231.0f);
    EXPECT_EQ(valueOf(trend, READING_I_C, CONTAINER_MAX), 12.0f);
    EXPECT_EQ(valueOf(trend, READING_AUX_1, CONTAINER_AVG), 3.5f);

    // Display order reverses the record: TOP_POSITIVE_1 comes from index 2 (30 at 102) and
    // TOP_POSITIVE_3 from index 0 (10 at 100). The time has to move along with its value.
    const struct {
        CONTAINER kind;
        float value;
        uint32_t time;
    } tops[] = {
        {CONTAINER_TOP_POSITIVE_1, 30.0f, 102}, {CONTAINER_TOP_POSITIVE_3, 10.0f, 100},
        {CONTAINER_TOP_NEGATIVE_1, -3.0f, 202}, {CONTAINER_TOP_NEGATIVE_3, -1.0f, 200},
    };
    for (const auto& t : tops) {
        EXPECT_EQ(valueOf(trend, READING_kvar_Total, t.kind), t.value) << t.kind;
        EXPECT_EQ(timeOf(trend.getReading(READING_kvar_Total, t.kind)), at(t.time)) << t.kind;
    }
    EXPECT_EQ(valueOf(trend, READING_kvar_C, CONTAINER_AVG), 2.0f);
    EXPECT_EQ(valueOf(trend, READING_kvar_Total, CONTAINER_AVG), 3.0f);

    EXPECT_EQ(trend.getReading(READING_PF_CMB_B, CONTAINER_MIN)->getSymbol(), SYMBOL_CAPACITIVE);
    EXPECT_EQ(trend.getReading(READING_PF_CMB_B, CONTAINER_MAX)->getSymbol(), SYMBOL_INDUCTIVE);
    // Without a stored symbol the average shows the resistive one, whatever its value.
    EXPECT_EQ(trend.getReading(READING_PF_CMB_B, CONTAINER_AVG)->getSymbol(), SYMBOL_RESISTIVE);
    EXPECT_EQ(timeOf(trend.getReading(READING_PF_CMB_B, CONTAINER_MAX)), at(6));
    EXPECT_EQ(valueOf(trend, READING_SUPPLIED_ACTIVE_ENERGY, CONTAINER_VALUE), 4.0f);
    EXPECT_EQ(valueOf(trend, READING_CONSUMED_ACTIVE_ENERGY, CONTAINER_VALUE), 40.0f);
}

TEST_F(SessionStatisticsReadingsTest, RangesAreSharedWithinAQuantity)
{
    SessionTrendReadings trend;
    const kova::KOVA_DSP_CONFIG dsp = rangeConfig();
    const kova::KOVA_DSP_PROBE_CONFIG probes = clampProbes();
    // Also creates the readings, since the lookups below are dereferenced without an earlier
    // update.
    trend.updateRanges(dsp, &probes);
    // The average's range serves as reference for the six top values, so they can be drawn on one
    // scale.
    const float total = trend.getReading(READING_kW_Total, CONTAINER_AVG)->getRange();
    // Guards against the comparisons below passing merely because every range was left at 0.
    EXPECT_GT(total, 0.0f);
    // Relies on the six top kinds having consecutive numbers, positive ones first.
    for (int kind = CONTAINER_TOP_POSITIVE_1; kind <= CONTAINER_TOP_NEGATIVE_3; ++kind)
        EXPECT_EQ(trend.getReading(READING_kW_Total, static_cast<CONTAINER>(kind))->getRange(), total) << kind;
    const float voltage = trend.getReading(READING_V_AN, CONTAINER_MIN)->getRange();
    EXPECT_FLOAT_EQ(voltage, 400.0f);
    EXPECT_EQ(trend.getReading(READING_V_AN, CONTAINER_MAX)->getRange(), voltage);
    // The range is shared across phases as well as kinds: V_CN has that of V_AN.
    EXPECT_EQ(trend.getReading(READING_V_CN, CONTAINER_AVG)->getRange(), voltage);
}
