/*
 * Checks the set of basic readings: phase voltages, currents and frequency, with neutral current
 * and unbalance added by bits of a feature mask. Values come from a live record, voltage ranges
 * from the DSP configuration and current ranges from the probe configuration. Whichever update
 * comes first creates the readings. Phase-neutral voltages, phase-phase voltages and currents each
 * form a group that shares its effective range and unit prefix, while the frequency belongs to
 * none of them and adapts alone.
 */
#include "livereadingfixture.h"
#include "model/basicreadings.h"
#include "model/measured.h"
#include "model/measurementreadinggroup.h"
#include "support/logcapture.h"
#include "system/instrumentmodel.h"

#include <cmath>
#include <limits>

using nivra_test::captureLog;
using nivra_test::hasLine;

using namespace model;
using live_test::clampProbes;
using live_test::liveRecord;
using live_test::rangeConfig;

namespace {

// Adds nothing to the shared fixture; it only gives the tests in this file a suite name of their
// own.
class BasicReadingsTest : public live_test::LiveReadingTest
{
};

QList<READING> keys(const MeasurementReadingContainer& container)
{
    return container.readings().keys();
}

// Looks for the container's own reading object, so a group holding another reading with the same
// value would not count. The feature mask test also asks for a neutral current the container may
// lack and then expects false.
bool holds(const MeasurementReadingGroup& group, const MeasurementReadingContainer& container, READING reading)
{
    return group.readings().contains(container.getReading(reading));
}

} // namespace

TEST_F(BasicReadingsTest, InstrumentMaskGivesTenReadingsWithTheirValues)
{
    // The ten readings expected below depend on this mask. With 1, none of the bits 2, 4 and 8
    // that add optional readings is set.
    ASSERT_EQ(nivra_system::InstrumentModelTarvo4719::getInstance()->featureMask, 1);
    BasicReadings basic;
    EXPECT_TRUE(basic.readings().isEmpty());

    kova::KOVA_METERS_ENERGY record = liveRecord();
    record.frequency = 50.02f;
    // In record order: three phase-neutral voltages, then AB, BC and CA. All six differ, so a
    // swapped input shows up.
    const float voltages[] = {230.1f, 231.2f, 229.3f, 398.4f, 399.5f, 397.6f};
    for (int i = 0; i < 6; ++i)
        record.voltage[i] = voltages[i];
    record.current[0] = 12.5f;
    record.current[1] = 0.0f; // record.current[2] stays unknown
    MeasurementReadingContainer& container = basic; // owners drive it through the base
    container.updateValues(record);

    // QList compares element by element, so this checks the order of the keys as well as the set.
    EXPECT_EQ(keys(basic), (QList<READING>{READING_V_AN, READING_V_BN, READING_V_CN, READING_V_AB, READING_V_BC,
                                           READING_V_CA, READING_I_A, READING_I_B, READING_I_C, READING_FREQ}));
    // Relies on the six voltage enumerators being consecutive from READING_V_AN: i = 3 is
    // READING_V_AB and must hold voltage[3], 398.4.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(basic.getReading(static_cast<READING>(READING_V_AN + i))->getValue(), voltages[i]) << i;
    EXPECT_EQ(basic.getReading(READING_I_A)->getValue(), 12.5f);
    // A measured zero is a value and must stay distinct from NaN, which stands for unknown.
    EXPECT_EQ(basic.getReading(READING_I_B)->getValue(), 0.0f);
    EXPECT_TRUE(std::isnan(basic.getReading(READING_I_C)->getValue()));
    EXPECT_EQ(basic.getReading(READING_FREQ)->getValue(), 50.02f);
    EXPECT_EQ(&basic.getReading(READING_V_AB)->getMeasurementType(), &Measured::VOLTAGE_P_P);
    EXPECT_EQ(&basic.getReading(READING_V_AB)->getMeasurementChannel(), &Measured::CHANNEL_AB);

    EXPECT_EQ(basic.phaseNeutralVoltageGroup().readings().size(), 3);
    EXPECT_EQ(basic.phasePhaseVoltageGroup().readings().size(), 3);
    EXPECT_EQ(basic.currentGroup().readings().size(), 3);
    EXPECT_TRUE(holds(basic.phasePhaseVoltageGroup(), basic, READING_V_CA));
    EXPECT_TRUE(holds(basic.currentGroup(), basic, READING_I_C));
    // The frequency shares no unit with the others, so a common range or prefix would make no
    // sense for it.
    MeasurementReading* frequency = basic.getReading(READING_FREQ);
    for (MeasurementReadingGroup* group :
         {&basic.phaseNeutralVoltageGroup(), &basic.phasePhaseVoltageGroup(), &basic.currentGroup()})
        EXPECT_FALSE(group->readings().contains(frequency));

    // A second creation pass adds nothing.
    const std::string output = captureLog([&] { basic.createReadings(); });
    // One warning is expected for each of the ten existing readings.
    for (READING reading : keys(basic))
        EXPECT_TRUE(hasLine(output, "WARN",
                            "Reading " + readingName(reading).toStdString() + " is already included, insert ignored."))
            << output;
    EXPECT_EQ(basic.readings().size(), 10);
    // The groups must not grow on a repeated creation either.
    EXPECT_EQ(basic.currentGroup().readings().size(), 3);
}

TEST_F(BasicReadingsTest, FeatureMaskAddsNeutralCurrentAndUnbalance)
{
    struct Case
    {
        uint16_t mask;
        QList<READING> optional;
        int currentGroupSize;
    };
    // Bit 2 adds the neutral current, 4 the voltage unbalance and 8 the current unbalance; 14 is 2
    // + 4 + 8 and adds all three. Only the neutral current joins the current group, taking it from
    // 3 members to 4. The current unbalance stays outside despite its name.
    const Case cases[] = {
        {2, {READING_I_N}, 4},
        {4, {READING_UNBALANCE_V}, 3},
        {8, {READING_UNBALANCE_I}, 3},
        {14, {READING_I_N, READING_UNBALANCE_V, READING_UNBALANCE_I}, 4},
    };
    for (const Case& c : cases) {
        BasicReadings basic(c.mask);
        kova::KOVA_METERS_ENERGY record = liveRecord();
        record.current[0] = 5.0f;
        basic.updateValues(record);
        // For mask 14 this is 10 + 3 = 13 readings.
        EXPECT_EQ(basic.readings().size(), 10 + c.optional.size()) << c.mask;
        for (READING reading : c.optional) {
            // ASSERT, because the next check dereferences the pointer.
            ASSERT_NE(basic.getReading(reading), nullptr) << c.mask << " " << readingName(reading).toStdString();
            // The live record carries none of them.
            EXPECT_TRUE(std::isnan(basic.getReading(reading)->getValue())) << readingName(reading).toStdString();
        }
        EXPECT_EQ(basic.currentGroup().readings().size(), c.currentGroupSize) << c.mask;
        // Checks both directions: the neutral current is in the group for masks 2 and 14 and
        // absent for 4 and 8.
        EXPECT_EQ(holds(basic.currentGroup(), basic, READING_I_N), c.optional.contains(READING_I_N)) << c.mask;
    }
}

TEST_F(BasicReadingsTest, RangesFollowTheConfiguration)
{
    BasicReadings basic;
    // Ranges before any value create the readings, which stay unknown.
    kova::KOVA_DSP_PROBE_CONFIG probes = clampProbes(100.0f, 200.0f, 50.0f);
    // Each input gets its own figure, so a mix-up of phases would show. A voltage setting of 0.4
    // becomes a range of 400, while the probe figures are taken over as they are.
    basic.updateRanges(rangeConfig(0.4f, 0.6f, 0.8f), &probes);
    ASSERT_EQ(basic.readings().size(), 10);
    EXPECT_TRUE(std::isnan(basic.getReading(READING_V_AN)->getValue()));

    // A range of 0 for the frequency means that none has been configured.
    const struct
    {
        READING reading;
        float range;
    } expected[] = {
        {READING_V_AN, 400.0f}, {READING_V_BN, 600.0f}, {READING_V_CN, 800.0f},
        // Phase-phase voltages take the phase-neutral range of their input.
        {READING_V_AB, 400.0f}, {READING_V_BC, 600.0f}, {READING_V_CA, 800.0f},
        {READING_I_A, 100.0f},  {READING_I_B, 200.0f},  {READING_I_C, 50.0f},
        {READING_FREQ, 0.0f},
    };
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ(basic.getReading(e.reading)->getRange(), e.range) << readingName(e.reading).toStdString();

    // A new configuration moves the ranges; the frequency never gets one.
    kova::KOVA_DSP_PROBE_CONFIG other = clampProbes(1000.0f, 1000.0f, 1000.0f);
    basic.updateRanges(rangeConfig(0.1f, 0.1f, 0.1f), &other);
    // BC follows input B, so 0.1 moves it from 600 to 100.
    EXPECT_FLOAT_EQ(basic.getReading(READING_V_BC)->getRange(), 100.0f);
    EXPECT_FLOAT_EQ(basic.getReading(READING_I_C)->getRange(), 1000.0f);
    EXPECT_FLOAT_EQ(basic.getReading(READING_FREQ)->getRange(), 0.0f);
}

TEST_F(BasicReadingsTest, GroupsShareRangeAndPrefix)
{
    BasicReadings basic;
    const kova::KOVA_DSP_PROBE_CONFIG probes = clampProbes(100.0f, 100.0f, 100.0f);
    basic.updateRanges(rangeConfig(), &probes);

    // A current above its range raises the whole current group for a while.
    kova::KOVA_METERS_ENERGY record = liveRecord();
    // Only phase B, at 150, exceeds the configured 100; A and C are far below it and can rise only
    // through the group.
    record.current[0] = 1.0f;
    record.current[1] = 150.0f;
    record.current[2] = 2.0f;
    basic.updateValues(record);
    // The effective range may be rounded up beyond 150, hence the lower bound, while the
    // configured range must stay at exactly 100. Every exponent is compared with that of phase B,
    // the reading that caused the change.
    for (READING reading : {READING_I_A, READING_I_B, READING_I_C}) {
        EXPECT_GE(basic.getReading(reading)->getEffectiveRange(), 150.0f) << readingName(reading).toStdString();
        EXPECT_FLOAT_EQ(basic.getReading(reading)->getRange(), 100.0f) << readingName(reading).toStdString();
        EXPECT_EQ(basic.getReading(reading)->getUnitExponent(), basic.getReading(READING_I_B)->getUnitExponent());
    }
    // The voltages stay unknown: their groups get exponent 0 and keep ranges.
    EXPECT_EQ(basic.getReading(READING_V_AN)->getUnitExponent(), 0);
    // The raised currents must not reach the voltage groups, so this one still shows its
    // configured 400.
    EXPECT_FLOAT_EQ(basic.getReading(READING_V_AN)->getEffectiveRange(), 400.0f);

    // The frequency adapts on its own: a temporary range around its value.
    record.frequency = 60.0f;
    // The record is reused, so the currents are the same as before and only the frequency is new.
    basic.updateValues(record);
    // The configured range stays 0 even while the effective one covers 60, so the adaptation is
    // temporary and leaves the configuration alone.
    EXPECT_FLOAT_EQ(basic.getReading(READING_FREQ)->getRange(), 0.0f);
    EXPECT_GE(basic.getReading(READING_FREQ)->getEffectiveRange(), 60.0f);
}
