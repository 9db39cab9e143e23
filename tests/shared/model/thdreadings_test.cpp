/*
 * Checks that ThdReadings copies the six distortion values of a live record into readings, three
 * for voltage and three for current, and scales each group by its largest value. These readings
 * have no full-scale range, so the display range and unit prefix depend on the values known at the
 * moment.
 */
#include "livereadingfixture.h"
#include "model/measurementreadinggroup.h"
#include "model/thdreadings.h"

#include <cmath>

using namespace model;
using live_test::clampProbes;
using live_test::liveRecord;
using live_test::rangeConfig;

namespace {

class ThdReadingsTest : public live_test::LiveReadingTest
{
};

} // namespace

TEST_F(ThdReadingsTest, SixReadingsShowAgainstTheLargestValueOfTheirGroup)
{
    ThdReadings thd;
    kova::KOVA_METERS_ENERGY record = liveRecord();
    const float values[] = {2.5f, 3.1f, 4.0f, 12.0f, 35.0f, 8.0f};
    // The record lists voltage A to C first, then current A to C.
    for (int i = 0; i < 6; ++i)
        record.thd[i] = values[i];
    thd.updateValues(record);

    ASSERT_EQ(thd.readings().size(), 6);
    EXPECT_EQ(thd.readings().firstKey(), READING_THD_V_A);
    EXPECT_EQ(thd.readings().lastKey(), READING_THD_I_C);
    EXPECT_EQ(thd.voltageThdGroup().readings().size(), 3);
    EXPECT_EQ(thd.currentThdGroup().readings().size(), 3);
    EXPECT_TRUE(thd.voltageThdGroup().readings().contains(thd.getReading(READING_THD_V_B)));
    EXPECT_TRUE(thd.currentThdGroup().readings().contains(thd.getReading(READING_THD_I_C)));

    for (int i = 0; i < 6; ++i) {
        // Relies on the six THD readings being numbered in the order of the record's array.
        const MeasurementReading* reading = thd.getReading(static_cast<READING>(READING_THD_V_A + i));
        EXPECT_EQ(reading->getValue(), values[i]) << i;
        // No full-scale range: the real range stays 0.
        EXPECT_FLOAT_EQ(reading->getRange(), 0.0f) << i;
        // Each reading must have room for its group's largest value: 4 for voltage, 35 for
        // current. Voltage A at 2.5 thus shares the scale of C.
        EXPECT_GE(reading->getEffectiveRange(), i < 3 ? 4.0f : 35.0f) << i;
    }

    const kova::KOVA_DSP_PROBE_CONFIG probes = clampProbes();
    thd.updateRanges(rangeConfig(), &probes);
    // Configured ranges and probes must not give these readings a real range either.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(thd.getReading(static_cast<READING>(READING_THD_V_A + i))->getRange(), 0.0f) << i;
}

TEST_F(ThdReadingsTest, UnknownValuesStayUnknown)
{
    ThdReadings thd;
    kova::KOVA_METERS_ENERGY record = liveRecord();
    // Large enough to call for a prefix, while the five other values stay unknown.
    record.thd[3] = 1500.0f; // current THD A only
    thd.updateValues(record);
    for (READING reading : {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C}) {
        EXPECT_TRUE(std::isnan(thd.getReading(reading)->getValue()));
        // A group without a known value falls back to exponent 0, and the current's 1500 must not
        // leak into the voltage group.
        EXPECT_EQ(thd.getReading(reading)->getUnitExponent(), 0);
    }
    EXPECT_TRUE(std::isnan(thd.getReading(READING_THD_I_B)->getValue()));
    // The one known value sets the prefix of its whole group.
    EXPECT_EQ(thd.getReading(READING_THD_I_B)->getUnitExponent(),
              thd.getReading(READING_THD_I_A)->getUnitExponent());
}
