/*
 * Feeds EnergyReadings with synthetic live records and checks the energies, durations and ranges
 * it shows. Each record carries power, which the container turns into energy by multiplying it
 * with the live interval taken from the buffered DSP configuration; record timestamps serve to
 * measure elapsed and missing time. The fixture therefore buffers a configuration before a test
 * feeds its first record, and drops it again afterwards because the buffer is shared between
 * tests. Expected values follow from 3600 W over one second being 1 Wh.
 */
#include "../livereadingfixture.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelbuffer.h"
#include "model/measurementreadinggroup.h"
#include "model/readings/energyreadings.h"
#include "support/logcapture.h"

#include <cmath>
#include <limits>

using namespace model;
using live_test::clampProbes;
using live_test::rangeConfig;

namespace {

// Stands for an unknown power in a record; checks on it need std::isnan, as NaN never compares
// equal, not even to itself.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t T0 = 400000000u;

// Holds one container per test and the 1000 ms configuration that it reads its interval from.
class EnergyReadingsTest : public live_test::LiveReadingTest
{
protected:
    void SetUp() override
    {
        LiveReadingTest::SetUp();
        // Has to come before the first record: the interval is picked up when the energies are
        // reset, and without a buffered configuration that logs a warning and falls back to a
        // default.
        model::DspConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_CONFIG); // 1000 ms live interval
    }
    void TearDown() override
    {
        // The buffer outlives the fixture object, so a changed interval, such as the 400 ms one
        // below, would otherwise reach the next test.
        model::DspConfigBuffer::reset();
        LiveReadingTest::TearDown();
    }

    // A live record `ms` milliseconds after T0 with 3600 W of active and
    // apparent power on phase A (1 Wh per second) and the other fields
    // unknown.
    static kova::KOVA_METERS_ENERGY record(uint64_t ms, float activeA = 3600.0f)
    {
        // Splits the offset into whole seconds and microseconds: 28500 ms becomes T0 + 28 s and
        // 500000 us.
        kova::KOVA_METERS_ENERGY r = live_test::liveRecord(T0 + uint32_t(ms / 1000), uint32_t(ms % 1000) * 1000u);
        r.activePower[0] = activeA;
        r.apparentPower[0] = 3600.0f;
        return r;
    }

    // Uses the looked-up pointer unchecked, so ask only for readings this container holds.
    float value(READING reading) const { return energy.getReading(reading)->getValue(); }

    // Records every second from `firstMs`, `count` of them.
    void feedEverySecond(uint64_t firstMs, int count)
    {
        for (int i = 0; i < count; ++i)
            energy.updateValues(record(firstMs + 1000u * i));
    }

    // Constructed before SetUp runs, thus before the configuration is buffered; the tests feed it
    // only afterwards.
    EnergyReadings energy;
};

} // namespace

TEST_F(EnergyReadingsTest, SixtyRecordsOfConstantPower)
{
    energy.updateValues(record(0));
    // The first record covers exactly one interval.
    EXPECT_EQ(energy.getDurationSec(), 1);
    // 3600 W for 1 s is 3600 Ws, or 1 Wh. There is no earlier record to measure a gap from, so the
    // interval alone gives the time.
    EXPECT_FLOAT_EQ(value(READING_ACTIVE_ENERGY_A), 1.0f);

    feedEverySecond(1000, 59);
    EXPECT_FLOAT_EQ(value(READING_ACTIVE_ENERGY_A), 60.0f);
    EXPECT_FLOAT_EQ(value(READING_APPARENT_ENERGY_A), 60.0f);
    // Records at 0 to 59 s span 59 s between their timestamps; the interval of the first one makes
    // it 60.
    EXPECT_EQ(energy.getDurationSec(), 60);
    // Fields the records never carried stay unknown.
    EXPECT_TRUE(std::isnan(value(READING_ACTIVE_ENERGY_B)));
    EXPECT_TRUE(std::isnan(value(READING_NON_ACTIVE_ENERGY_A)));
    EXPECT_TRUE(std::isnan(value(READING_CONSUMED_ACTIVE_ENERGY)));

    // Four each of active, apparent and non-active energy plus consumed and supplied: 3 * 4 + 2 =
    // 14.
    ASSERT_EQ(energy.readings().size(), 14);
    EXPECT_EQ(energy.readings().firstKey(), READING_ACTIVE_ENERGY_A);
    EXPECT_EQ(energy.readings().lastKey(), READING_SUPPLIED_ACTIVE_ENERGY);
    EXPECT_EQ(energy.activeEnergyGroup().readings().size(), 4);
    EXPECT_EQ(energy.apparentEnergyGroup().readings().size(), 4);
    EXPECT_EQ(energy.nonActiveEnergyGroup().readings().size(), 4);
    EXPECT_EQ(energy.consumedSuppliedGroup().readings().size(), 2);
    EXPECT_TRUE(energy.consumedSuppliedGroup().readings().contains(energy.getReading(READING_SUPPLIED_ACTIVE_ENERGY)));
}

TEST_F(EnergyReadingsTest, GapsCountAsMissingTime)
{
    // `before` records one second apart, then one record `gapMs` later.
    // A gap of more than two intervals leaves all of it but one interval
    // missing; with at least 5 % of the elapsed time missing (or unknown)
    // an energy shows NaN.
    struct Case
    {
        // Printed when a case fails, to tell the rows apart.
        const char* what;
        int before;
        uint64_t gapMs;
        // Power of the last record only. If it is NaN, its own covered time counts as unknown on
        // top of what the gap leaves missing.
        float gapPowerA;
        bool shown;
    };
    // The rows sit in pairs just above and below the 5 % limit. With 27 records the last one comes
    // at 26 + 2.5 = 28.5 s and elapsed time is 29.5 s; 1.5 / 29.5 is 5.08 %, so NaN shows. One
    // more record gives 1.5 / 30.5 = 4.92 % and the sum shows.
    const Case cases[] = {
        {"1.5 s of 29.5 s missing", 27, 2500, 3600.0f, false},
        {"1.5 s of 30.5 s missing", 28, 2500, 3600.0f, true},
        {"gap of two intervals, nothing missing", 1, 2000, 3600.0f, true},
        {"unknown power over a 2 s gap: 2 s of 40 s", 38, 2000, NaN, false},
        {"unknown power over a 2 s gap: 2 s of 41 s", 39, 2000, NaN, true},
        {"1.5 s missing and 1 s unknown of 51.5 s", 49, 2500, NaN, true},
        {"1.5 s missing and 1 s unknown of 49.5 s", 47, 2500, NaN, false},
    };
    for (const Case& c : cases) {
        EnergyReadings e;
        for (int i = 0; i < c.before; ++i)
            e.updateValues(record(1000u * i));
        // The last of the regular records is at (before - 1) seconds, since they start at 0.
        const uint64_t lastMs = 1000u * (c.before - 1) + c.gapMs;
        e.updateValues(record(lastMs, c.gapPowerA));
        // Every finite record adds its interval's worth, whatever the gap.
        const float sum = float(c.before + (std::isnan(c.gapPowerA) ? 0 : 1));
        const float shown = e.getReading(READING_ACTIVE_ENERGY_A)->getValue();
        if (c.shown)
            EXPECT_FLOAT_EQ(shown, sum) << c.what;
        else
            EXPECT_TRUE(std::isnan(shown)) << c.what << ": " << shown;
        // Elapsed time includes the first record's interval and is cut to whole seconds: 28500 +
        // 1000 ms gives 29. Missing time still counts here.
        EXPECT_EQ(e.getDurationSec(), int((lastMs + 1000u) / 1000u)) << c.what;
    }
}

TEST_F(EnergyReadingsTest, ConsumedAndSuppliedFollowTheTotalActivePower)
{
    kova::KOVA_METERS_ENERGY r = record(0);
    // Index 3 is the total. -500 W for 1 s is -500 / 3600 = -0.138889 Wh, and supplied energy
    // keeps that negative sign.
    r.activePower[3] = -500.0f;
    energy.updateValues(r);
    EXPECT_NEAR(value(READING_SUPPLIED_ACTIVE_ENERGY), -0.138889f, 1e-5f);
    EXPECT_EQ(value(READING_CONSUMED_ACTIVE_ENERGY), 0.0f);
    EXPECT_NEAR(value(READING_ACTIVE_ENERGY_TOTAL), -0.138889f, 1e-5f);

    r = record(1000);
    // A positive total goes to consumed energy, 1800 / 3600 = 0.5 Wh, and leaves supplied energy
    // as it was; the total energy nets both.
    r.activePower[3] = 1800.0f;
    energy.updateValues(r);
    EXPECT_FLOAT_EQ(value(READING_CONSUMED_ACTIVE_ENERGY), 0.5f);
    EXPECT_NEAR(value(READING_SUPPLIED_ACTIVE_ENERGY), -0.138889f, 1e-5f);
    EXPECT_NEAR(value(READING_ACTIVE_ENERGY_TOTAL), 0.5f - 0.138889f, 1e-5f);

    // An unknown total leaves both unknown once it covers enough time.
    r = record(2000);
    // One unknown second of three is 33 %, far above the limit, and the sign that would choose
    // between consumed and supplied is unknown too.
    r.activePower[3] = NaN;
    energy.updateValues(r);
    EXPECT_TRUE(std::isnan(value(READING_CONSUMED_ACTIVE_ENERGY)));
    EXPECT_TRUE(std::isnan(value(READING_SUPPLIED_ACTIVE_ENERGY)));
}

TEST_F(EnergyReadingsTest, UnknownPowerAboveFivePercentHidesOnlyItsEnergy)
{
    feedEverySecond(0, 20);
    energy.updateValues(record(20000, NaN));
    energy.updateValues(record(21000, NaN));
    // 2 s unknown of 22 s.
    EXPECT_TRUE(std::isnan(value(READING_ACTIVE_ENERGY_A)));
    // Time is judged per energy: apparent power was known in all 22 records.
    EXPECT_FLOAT_EQ(value(READING_APPARENT_ENERGY_A), 22.0f);

    // The limit itself still hides the value: 2 s of 40 s is exactly 5 %.
    feedEverySecond(22000, 18); // elapsed 40 s: exactly 5 %
    EXPECT_TRUE(std::isnan(value(READING_ACTIVE_ENERGY_A)));
    // 2 s of 41 s is 4.88 %, so the energy reappears with the 39 known seconds. The sum must
    // therefore be kept while NaN shows.
    energy.updateValues(record(40000)); // 41 s
    EXPECT_FLOAT_EQ(value(READING_ACTIVE_ENERGY_A), 39.0f);

    // Infinite powers show as infinite energies.
    EnergyReadings other;
    // Infinity is not treated as unknown; it enters the sum and stays visible with its sign.
    other.updateValues(record(0, INF));
    EXPECT_EQ(other.getReading(READING_ACTIVE_ENERGY_A)->getValue(), INF);
    EnergyReadings negative;
    negative.updateValues(record(0, -INF));
    EXPECT_EQ(negative.getReading(READING_ACTIVE_ENERGY_A)->getValue(), -INF);
}

TEST_F(EnergyReadingsTest, ResetStartsAnewWithTheBufferedInterval)
{
    energy.updateRanges(rangeConfig(), nullptr); // creation resets: every energy 0
    for (MeasurementReading* reading : energy.readings())
        EXPECT_EQ(reading->getValue(), 0.0f);
    EXPECT_EQ(energy.getDurationSec(), 0);

    feedEverySecond(0, 5);
    EXPECT_FLOAT_EQ(value(READING_ACTIVE_ENERGY_A), 5.0f);

    // A new live interval counts from the next reset on.
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.liveInterval = 2; // 400 ms
    model::DspConfigBuffer::getInstance()->setData(config);
    // Still adds 1 Wh for a full second, as the interval in use was fixed at the last reset.
    energy.updateValues(record(5000));
    EXPECT_FLOAT_EQ(value(READING_ACTIVE_ENERGY_A), 6.0f);

    energy.reset();
    for (MeasurementReading* reading : energy.readings())
        EXPECT_EQ(reading->getValue(), 0.0f) << readingName(reading->getReading()).toStdString();
    EXPECT_EQ(energy.getDurationSec(), 0);

    // Ten records of 400 ms at 3600 W give 10 * 0.4 = 4 Wh. The 95 s since the last record before
    // the reset must not count as a gap.
    for (int i = 0; i < 10; ++i)
        energy.updateValues(record(100000 + 400u * i));
    EXPECT_FLOAT_EQ(value(READING_ACTIVE_ENERGY_A), 4.0f);
    EXPECT_EQ(energy.getDurationSec(), 4);
}

TEST_F(EnergyReadingsTest, ResetWithoutBufferedConfigurationUsesTheDefaultInterval)
{
    // Takes away what SetUp buffered, so that the new container finds no configuration.
    model::DspConfigBuffer::reset();
    // Must exist before the container does, to catch the warning wherever creation logs it. Two
    // records follow, yet it may appear once only.
    nivra_test::LogCapture log;
    EnergyReadings orphan;
    orphan.updateValues(record(0));
    orphan.updateValues(record(1000));
    EXPECT_EQ(log.count("reading_container_logger", "WARN",
                        "No buffered DSP configuration when resetting the energy, using the default live data "
                        "interval of 1000 ms."),
              1)
        << log.dump();
    EXPECT_FLOAT_EQ(orphan.getReading(READING_ACTIVE_ENERGY_A)->getValue(), 2.0f);
    EXPECT_EQ(orphan.getDurationSec(), 2);
}

TEST_F(EnergyReadingsTest, RangesFromVoltageAndCurrentRanges)
{
    kova::KOVA_DSP_PROBE_CONFIG probes = clampProbes(100.0f, 200.0f, 50.0f);
    // A flexible probe's range is not divided for energies.
    probes.probe[2].type = kova::INPUT_TYPE_FLEXI;
    // Replaces the 50 from clampProbes on phase C. Its energy range of 100 is in the same
    // proportion to 1000 as 10 and 20 are to the clamps' 100 and 200.
    probes.probe[2].range = 1000.0f;
    energy.updateRanges(rangeConfig(0.36f, 0.36f, 0.36f), &probes);
    EXPECT_FLOAT_EQ(energy.getReading(READING_ACTIVE_ENERGY_A)->getRange(), 10.0f);
    EXPECT_FLOAT_EQ(energy.getReading(READING_APPARENT_ENERGY_B)->getRange(), 20.0f);
    EXPECT_FLOAT_EQ(energy.getReading(READING_NON_ACTIVE_ENERGY_C)->getRange(), 100.0f);
    // Totals take the largest phase range, 100, not the sum of 10 + 20 + 100.
    for (READING total : {READING_ACTIVE_ENERGY_TOTAL, READING_CONSUMED_ACTIVE_ENERGY, READING_SUPPLIED_ACTIVE_ENERGY})
        EXPECT_FLOAT_EQ(energy.getReading(total)->getRange(), 100.0f) << readingName(total).toStdString();
}
