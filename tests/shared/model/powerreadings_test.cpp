/*
 * Checks how two containers, one for total and one for fundamental power, turn a live meter record
 * into readings. Both share a base class with a phase group and a total group, and the tests run
 * them side by side on the same record. Entries 0 to 2 of each record array are the phases and
 * entry 3 is the total. Powers are copied into their readings, while power factors take their sign
 * from the active power and get a load symbol. The last test adds ranges, which are set first and
 * then widened within a group by the values that follow.
 */
#include "livereadingfixture.h"
#include "model/fundamentalpowerreadings.h"
#include "model/measured.h"
#include "model/measurementreadinggroup.h"
#include "model/powerreadings.h"
#include "support/temproot.h"

#include <cmath>
#include <limits>

using namespace model;
using live_test::clampProbes;
using live_test::liveRecord;
using live_test::rangeConfig;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Adds nothing to the shared fixture and just gives these tests a suite name of their own.
class PowerReadingsTest : public live_test::LiveReadingTest
{
};

// Both ends are included, and the ids between them must be consecutive in the enum. A last id
// below the first gives an empty list.
QList<READING> range(int first, int last)
{
    QList<READING> list;
    for (int r = first; r <= last; ++r)
        list.append(static_cast<READING>(r));
    return list;
}

} // namespace

TEST_F(PowerReadingsTest, SixteenReadingsInTwoGroups)
{
    PowerReadings power;
    FundamentalPowerReadings fundamental;
    kova::KOVA_METERS_ENERGY record = liveRecord();
    // Every quantity and index gets its own number, so a value copied from the wrong array or
    // entry shows up. The negative non-active power also shows that its sign is kept.
    for (int i = 0; i < 4; ++i) {
        record.activePower[i] = 100.0f + i;
        record.apparentPower[i] = 200.0f + i;
        record.nonActivePower[i] = -(300.0f + i);
        record.fundamentalActivePower[i] = 110.0f + i;
        record.fundamentalApparentPower[i] = 210.0f + i;
        record.fundamentalReactivePower[i] = 310.0f + i;
    }
    power.updateValues(record);
    fundamental.updateValues(record);

    // Twelve powers and four power factors make sixteen. The keys are compared as lists, so their
    // ascending order counts too.
    EXPECT_EQ(power.readings().keys(), range(READING_kW_A, READING_kvar_Total) + range(READING_PF_CMB_A, READING_PF_CMB_Total));
    EXPECT_EQ(fundamental.readings().keys(),
              range(READING_kW_F0_A, READING_kvar_F0_Total) + range(READING_DPF_CMB_F0_A, READING_DPF_CMB_F0_Total));

    for (int i = 0; i < 12; ++i) {
        // The ids run through four entries of one quantity before the next begins. For i = 6, kind
        // is 1 and k is 2, which is the apparent power of phase C: 202, or 212 for the
        // fundamental.
        const int kind = i / 4;
        const int k = i % 4;
        const float expected[] = {100.0f + k, 200.0f + k, -(300.0f + k)};
        const float expectedF0[] = {110.0f + k, 210.0f + k, 310.0f + k};
        EXPECT_EQ(power.getReading(static_cast<READING>(READING_kW_A + i))->getValue(), expected[kind]) << i;
        EXPECT_EQ(fundamental.getReading(static_cast<READING>(READING_kW_F0_A + i))->getValue(), expectedF0[kind])
            << i;
    }

    for (PowerReadingsBase* container : {static_cast<PowerReadingsBase*>(&power),
                                         static_cast<PowerReadingsBase*>(&fundamental)}) {
        // Three quantities times three phases give nine readings, and one total per quantity gives
        // three.
        EXPECT_EQ(container->phaseGroup().readings().size(), 9);
        EXPECT_EQ(container->totalGroup().readings().size(), 3);
    }
    for (READING r : {READING_kW_Total, READING_kVA_Total, READING_kvar_Total})
        EXPECT_TRUE(power.totalGroup().readings().contains(power.getReading(r)));
    for (READING r : {READING_kW_F0_C, READING_kVA_F0_A, READING_kvar_F0_B})
        EXPECT_TRUE(fundamental.phaseGroup().readings().contains(fundamental.getReading(r)));
    // Power factors have no power range or unit to share, so they must stay out of both groups.
    for (READING r : range(READING_PF_CMB_A, READING_PF_CMB_Total)) {
        EXPECT_FALSE(power.phaseGroup().readings().contains(power.getReading(r)));
        EXPECT_FALSE(power.totalGroup().readings().contains(power.getReading(r)));
    }
}

TEST_F(PowerReadingsTest, PowerFactorSignFollowsTheActivePower)
{
    // The reading keeps the size of the power factor and takes the sign of the active power,
    // whatever sign the power factor came with: -0.8 at 1200 W becomes 0.8, and 0.8 at -1200 W
    // becomes -0.8.
    struct Case
    {
        float powerFactor;
        float activePower;
        float expected;
        bool negative;
    };
    const Case cases[] = {
        {-0.8f, 1200.0f, 0.8f, false},
        {-0.8f, -1200.0f, -0.8f, true},
        {0.8f, -1200.0f, -0.8f, true},
        {0.5f, -0.0f, -0.5f, true},                 // a negative zero carries its sign
        {0.5f, -NaN, -0.5f, true},                  // so does a NaN with its sign bit set
        {NaN, 1200.0f, NaN, false},
    };
    for (const Case& c : cases) {
        PowerReadings power;
        FundamentalPowerReadings fundamental;
        kova::KOVA_METERS_ENERGY record = liveRecord();
        // One container is tested on phase B and the other on the total, so the sign rule is
        // covered for both sorts of entry.
        record.powerFactor[1] = c.powerFactor;
        record.activePower[1] = c.activePower;
        record.displacementPowerFactor[3] = c.powerFactor;
        record.fundamentalActivePower[3] = c.activePower;
        power.updateValues(record);
        fundamental.updateValues(record);
        for (float value : {power.getReading(READING_PF_CMB_B)->getValue(),
                            fundamental.getReading(READING_DPF_CMB_F0_Total)->getValue()}) {
            // NaN is not equal to itself, so this case cannot go through EXPECT_EQ.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(value)) << c.powerFactor << " " << c.activePower;
            } else {
                EXPECT_EQ(value, c.expected) << c.powerFactor << " " << c.activePower;
                EXPECT_EQ(std::signbit(value), c.negative);
            }
        }
    }
}

TEST_F(PowerReadingsTest, LoadSymbolFromTheDisplacementPowerFactor)
{
    struct Case
    {
        float powerFactor;
        float displacement;
        // The size comes from the power factor and the sign from the displacement power factor.
        // 0.8 with -0.9 is capacitive, while -0.8 with 0.9 stays inductive. Sizes of 0.995 and
        // 0.005 count as resistive, as does a displacement of zero or NaN.
        SYMBOL combined;     // power factor with the displacement power factor's sign
        // Here the displacement power factor supplies both size and sign. With 0.8 and 0.995 it is
        // resistive, although the combined symbol is inductive.
        SYMBOL displacementSymbol; // displacement power factor alone
    };
    const Case cases[] = {
        {0.8f, 0.9f, SYMBOL_INDUCTIVE, SYMBOL_INDUCTIVE},
        {0.8f, -0.9f, SYMBOL_CAPACITIVE, SYMBOL_CAPACITIVE},
        {-0.8f, 0.9f, SYMBOL_INDUCTIVE, SYMBOL_INDUCTIVE},
        {0.8f, 0.0f, SYMBOL_RESISTIVE, SYMBOL_RESISTIVE},
        {0.8f, NaN, SYMBOL_RESISTIVE, SYMBOL_RESISTIVE},
        {0.995f, 0.9f, SYMBOL_RESISTIVE, SYMBOL_INDUCTIVE},
        {1.0f, -0.9f, SYMBOL_RESISTIVE, SYMBOL_CAPACITIVE},
        {0.005f, 0.9f, SYMBOL_RESISTIVE, SYMBOL_INDUCTIVE},
        {0.8f, 0.995f, SYMBOL_INDUCTIVE, SYMBOL_RESISTIVE},
    };
    for (const Case& c : cases) {
        PowerReadings power;
        FundamentalPowerReadings fundamental;
        kova::KOVA_METERS_ENERGY record = liveRecord();
        for (int k = 0; k < 4; ++k) {
            record.powerFactor[k] = c.powerFactor;
            record.displacementPowerFactor[k] = c.displacement;
            // The active powers stay positive in all cases, so the two factors are the only inputs
            // that vary.
            record.activePower[k] = 1000.0f;
            record.fundamentalActivePower[k] = 1000.0f;
        }
        power.updateValues(record);
        fundamental.updateValues(record);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(power.getReading(static_cast<READING>(READING_PF_CMB_A + k))->getSymbol(), c.combined)
                << c.powerFactor << " " << c.displacement << " phase " << k;
            EXPECT_EQ(fundamental.getReading(static_cast<READING>(READING_DPF_CMB_F0_A + k))->getSymbol(),
                      c.displacementSymbol)
                << c.powerFactor << " " << c.displacement << " phase " << k;
        }
    }
}

TEST_F(PowerReadingsTest, RangesFollowTheConfigurationAndAlignPerGroup)
{
    PowerReadings power;
    const kova::KOVA_DSP_PROBE_CONFIG probes = clampProbes(100.0f, 200.0f, 50.0f);
    // Phase A gets 400 V times 100 A, or 40000; phase B 500 V times 200 A, or 100000; phase C 400
    // V times 50 A, or 20000.
    power.updateRanges(rangeConfig(0.4f, 0.5f, 0.4f), &probes);
    // Phase ranges are voltage range times current range, totals the
    // largest phase; the power factors have none.
    EXPECT_FLOAT_EQ(power.getReading(READING_kW_A)->getRange(), 40000.0f);
    EXPECT_FLOAT_EQ(power.getReading(READING_kVA_B)->getRange(), 100000.0f);
    EXPECT_FLOAT_EQ(power.getReading(READING_kvar_C)->getRange(), 20000.0f);
    EXPECT_FLOAT_EQ(power.getReading(READING_kW_Total)->getRange(), 100000.0f);
    for (READING r : range(READING_PF_CMB_A, READING_PF_CMB_Total))
        EXPECT_FLOAT_EQ(power.getReading(r)->getRange(), 0.0f);

    // With values present the group shows all nine against the largest.
    kova::KOVA_METERS_ENERGY small = liveRecord();
    for (int k = 0; k < 4; ++k)
        small.activePower[k] = small.apparentPower[k] = small.nonActivePower[k] = 10.0f;
    small.powerFactor[0] = 0.5f;
    power.updateValues(small);
    // This loop takes in the totals as well. They reach 100000 through their own range, whereas
    // phases A and C get there by sharing the range of phase B.
    for (READING r : range(READING_kW_A, READING_kvar_Total))
        EXPECT_FLOAT_EQ(power.getReading(r)->getEffectiveRange(), 100000.0f) << readingName(r).toStdString();
    EXPECT_FLOAT_EQ(power.getReading(READING_PF_CMB_A)->getRange(), 0.0f);

    // A value above the phase range widens all nine for a while, and they
    // share one prefix.
    const kova::KOVA_DSP_PROBE_CONFIG even = clampProbes();
    // A new container is used so that the wider ranges set above cannot influence the result.
    PowerReadings fresh;
    fresh.updateRanges(rangeConfig(), &even); // 40 kW per phase
    kova::KOVA_METERS_ENERGY record = liveRecord();
    for (int k = 0; k < 3; ++k) {
        record.activePower[k] = 500.0f;
        record.apparentPower[k] = 600.0f;
        record.nonActivePower[k] = 100.0f;
    }
    // One value above the 40000 range is enough to widen its whole group.
    record.activePower[1] = 55000.0f;
    fresh.updateValues(record);
    // The prefix of phase B serves as the reference. The test asks for agreement within the group,
    // not for a certain exponent.
    const int exponent = fresh.getReading(READING_kW_B)->getUnitExponent();
    for (READING r : {READING_kW_A, READING_kW_C, READING_kVA_A, READING_kvar_C}) {
        // The widened range must at least hold the 55000 of phase B. The configured range, checked
        // next, must stay untouched.
        EXPECT_GE(fresh.getReading(r)->getEffectiveRange(), 55000.0f) << readingName(r).toStdString();
        EXPECT_FLOAT_EQ(fresh.getReading(r)->getRange(), 40000.0f) << readingName(r).toStdString();
        EXPECT_EQ(fresh.getReading(r)->getUnitExponent(), exponent) << readingName(r).toStdString();
    }
    // The totals have their own group and stay as they were.
    EXPECT_FLOAT_EQ(fresh.getReading(READING_kW_Total)->getEffectiveRange(), 40000.0f);
}
