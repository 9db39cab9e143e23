/*
 * Checks the static type and channel tables of Measured and the lookups between readings, types
 * and channels, in both directions. Lookups by id are expected to answer unknown ids with a
 * fallback object, whereas the index and inverse lookups answer with an out-of-range marker such
 * as READING_GUARD. The last three tests change labels, colours and auxiliary units, which live in
 * static objects shared by the whole process. Each of them declares a ScopedMeasuredState before
 * its first setter, because other tests here compare against the initial labels and colours.
 */
#include "model/measured.h"

#include "scopedmeasuredstate.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace model;

// Compares sampled types field by field, then probes the edges of the id ranges. A new type or
// channel moves those edges, so the loop limits and the fallback ids 27 and 16 have to move with
// it.
TEST(Measured, TypeTableAndLookupFallbacks)
{
    // The exponents are powers of ten: res -1 is a finest step of 0.1, and exp -3 allows the milli
    // prefix. For VOLTAGE, digits 4 and res -1 are what make 230.46 round to 230.5 in the reading
    // tests.
    struct Row {
        MEASUREMENT id;
        const char* name;
        int unit, exp, sign, digits, res;
        float nominal, factor;
    } rows[] = {
        {model::VOLTAGE, "Voltage", 1, 0, 0, 4, -1, 115.0f, 2.0f},
        {model::VOLTAGE_P_P, "Voltage P-P", 1, 0, 0, 4, -1, 115.0f, 2.0f},
        {model::CURRENT, "Current", 3, -3, 0, 4, -4, NAN, 1.0f},
        {model::FREQUENCY, "Frequency", 5, 0, 0, 4, -2, 60.0f, 2.0f},
        {model::POWER_FACTOR_FR, "Power Factor Fwd/Rev", 14, 0, 2, 3, -2, NAN, 1.0f},
        {model::FUNDAMENTAL_POWER_FACTOR_COMBINED, "Displacement Power Factor", 15, 0, 2, 3, -2, NAN, 1.0f},
        {model::FUNDAMENTAL_POWER_FACTOR_IC, "Displacement Power Factor Ind/Cap", 15, 0, 2, 3, -2, NAN, 1.0f},
        {model::REACTIVE_ENERGY, "Reactive Energy", 13, 0, 2, 4, -1, 0.0f, 2.0f},
        {model::AUX_2, "Auxiliary Input", 1, -3, 1, 4, -4, 0.0f, 2.0f},
    };
    for (const Row& r : rows) {
        const MeasurementType& t = Measured::getMeasurementType(r.id);
        EXPECT_EQ(t.getId(), r.id);
        EXPECT_EQ(t.getName(), QString::fromUtf8(r.name));
        EXPECT_EQ(t.getUnitId(), r.unit) << r.name;
        EXPECT_EQ(t.getMinUnitExponent(), r.exp) << r.name;
        EXPECT_EQ(t.getSignMode(), r.sign) << r.name;
        EXPECT_EQ(t.getSignificantDigits(), r.digits) << r.name;
        EXPECT_EQ(t.getMinResolutionExponent(), r.res) << r.name;
        // NaN stands for a type without a nominal value. It compares unequal even to itself, so
        // EXPECT_EQ would fail on a correct table entry.
        if (std::isnan(r.nominal))
            EXPECT_TRUE(std::isnan(t.getNominalValue())) << r.name;
        else
            EXPECT_EQ(t.getNominalValue(), r.nominal) << r.name;
        EXPECT_EQ(t.getRangeFactor(), r.factor) << r.name;
    }
    // Ids have to match table positions without gaps, since an id is cast straight from the loop
    // counter.
    for (int id = 0; id < 27; ++id)
        EXPECT_EQ(Measured::getMeasurementType(MEASUREMENT(id)).getId(), id);
    // Comparing addresses shows that the fallback is the VOLTAGE object itself, not an equal copy.
    // One id past the end and one below zero cover both bounds.
    EXPECT_EQ(&Measured::getMeasurementType(MEASUREMENT(27)), &Measured::VOLTAGE);
    EXPECT_EQ(&Measured::getMeasurementType(MEASUREMENT(-1)), &Measured::VOLTAGE);
    for (int id = 0; id < 16; ++id)
        EXPECT_EQ(Measured::getMeasurementChannel(CHANNEL(id)).getId(), id);
    EXPECT_EQ(&Measured::getMeasurementChannel(CHANNEL(16)), &Measured::CHANNEL_A);
    // The type lists the phases A, B and C, although the inverse lookup for THD voltage expects
    // voltage channels such as AN; see the round trip test.
    EXPECT_EQ(Measured::THD_VOLTAGE.getChannels(),
              (QList<CHANNEL>{model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C}));
}

// Expects the L123 labels and the initial colours, so a test that left another label set or colour
// scheme behind would break this one.
TEST(Measured, ConstructedChannels)
{
    EXPECT_EQ(Measured::CHANNEL_AB.getLabel(), QStringLiteral("L12"));
    EXPECT_EQ(Measured::CHANNEL_AB.getSecondLabel(), QStringLiteral("L12"));
    EXPECT_EQ(Measured::CHANNEL_C.getColor(), QStringLiteral("#898b90"));
    // QString equality is case-sensitive. The lower-case hex digits here differ from the
    // upper-case ones the colour schemes assign, so the spelling matters as well as the colour.
    EXPECT_EQ(Measured::CHANNEL_AUX2.getColor(), QStringLiteral("#f40649"));
    EXPECT_EQ(Measured::CHANNEL_AUX2.getSecondColor(), QStringLiteral("#ff0000"));
    EXPECT_EQ(Measured::CHANNEL_UNBAL_V.getLabel(), QStringLiteral("Unbalance V"));
    EXPECT_EQ(Measured::CHANNEL_TOTAL.getColor(), QStringLiteral("#640064"));
}

// Checks what a reading maps to without a live record. The index columns use one past the last
// valid index for "none": 4 for the phase, 3 for the voltage and current inputs.
TEST(Measured, PerReadingLookups)
{
    struct Row {
        READING reading;
        // In these rows specific and generic differ just for the voltages: READING_V_AN is type 1
        // but generic type 0. A phase does not imply inputs: READING_PF_FR_B has phase 1 and no
        // input, while READING_THD_V_B has voltage input 1 and phase index 4.
        int specific, generic, channel, phase, voltage, current;
    } rows[] = {
        {READING_V_AN, 1, 0, model::CHANNEL_AN, 4, 0, 3},
        {READING_V_BC, 2, 0, model::CHANNEL_BC, 4, 1, 3},
        {READING_I_C, 3, 3, model::CHANNEL_C, 4, 3, 2},
        {READING_I_N, 3, 3, model::CHANNEL_N, 4, 3, 3},
        {READING_FREQ, 4, 4, model::CHANNEL_FREQ, 4, 3, 3},
        {READING_UNBALANCE_I, 5, 5, model::CHANNEL_UNBAL_I, 4, 3, 3},
        {READING_THD_V_B, 23, 23, model::CHANNEL_B, 4, 1, 3},
        {READING_THD_I_C, 24, 24, model::CHANNEL_C, 4, 3, 2},
        {READING_AUX_1, 25, 25, model::CHANNEL_AUX1, 4, 3, 3},
        {READING_AUX_2, 26, 26, model::CHANNEL_AUX2, 4, 3, 3},
        {READING_kW_A, 6, 6, model::CHANNEL_A, 0, 0, 0},
        {READING_kW_Total, 6, 6, model::CHANNEL_TOTAL, 3, 3, 3},
        {READING_kvar_C, 8, 8, model::CHANNEL_C, 2, 2, 2},
        {READING_PF_FR_B, 9, 9, model::CHANNEL_B, 1, 3, 3},
        {READING_PF_CMB_Total, 11, 11, model::CHANNEL_TOTAL, 3, 3, 3},
        {READING_kVA_F0_B, 13, 13, model::CHANNEL_B, 1, 1, 1},
        {READING_DPF_IC_F0_A, 17, 17, model::CHANNEL_A, 0, 3, 3},
        {READING_DPF_CMB_F0_C, 16, 16, model::CHANNEL_C, 2, 3, 3},
        {READING_APPARENT_ENERGY_B, 21, 21, model::CHANNEL_B, 1, 1, 1},
        {READING_NON_ACTIVE_ENERGY_TOTAL, 22, 22, model::CHANNEL_TOTAL, 3, 3, 3},
        {READING_CONSUMED_ACTIVE_ENERGY, 19, 19, model::CHANNEL_TOTAL, 3, 3, 3},
        {READING_SUPPLIED_ACTIVE_ENERGY, 20, 20, model::CHANNEL_TOTAL, 3, 3, 3},
        {READING_GUARD, 27, 27, 16, 4, 3, 3},
        {READING(200), 27, 27, 16, 4, 3, 3},
        {READING(-1), 27, 27, 16, 4, 3, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(readingName(r.reading).toStdString());
        EXPECT_EQ(Measured::getMeasurementTypeId(r.reading, false), r.specific);
        EXPECT_EQ(Measured::getMeasurementTypeId(r.reading, true), r.generic);
        EXPECT_EQ(Measured::getChannelId(r.reading), r.channel);
        EXPECT_EQ(Measured::getPhaseIndex(r.reading), r.phase);
        EXPECT_EQ(Measured::getVoltageInputIndex(r.reading), r.voltage);
        EXPECT_EQ(Measured::getCurrentInputIndex(r.reading), r.current);
    }
    // The guard's type id 27 and channel id 16 are themselves out of range, so the object lookups
    // end at the same fallbacks as in the first test.
    EXPECT_EQ(&Measured::getReadingMeasurementType(READING_GUARD), &Measured::VOLTAGE);
    EXPECT_EQ(&Measured::getReadingMeasurementChannel(READING_GUARD), &Measured::CHANNEL_A);
    EXPECT_EQ(&Measured::getReadingMeasurementType(READING_V_CA), &Measured::VOLTAGE_P_P);
}

// Proves that type and channel together identify a reading. If two readings shared a pair, the
// inverse lookup could return just one of them and the other would fail here.
TEST(Measured, InverseLookupRoundTripsEveryReading)
{
    for (int r = 0; r < READING_GUARD; ++r) {
        const READING reading = READING(r);
        const auto type = MEASUREMENT(Measured::getMeasurementTypeId(reading, false));
        // Adding CHANNEL_AN turns a phase channel into its phase-to-neutral one, for example B
        // into BN. That holds as long as A, B, C count from zero in the same order as AN, BN, CN.
        const auto channel = CHANNEL(Measured::getChannelId(reading));
        // THD voltage is looked up by a voltage channel, not by A, B, C.
        const auto lookupChannel =
            type == model::THD_VOLTAGE ? CHANNEL(channel + model::CHANNEL_AN) : channel;
        EXPECT_EQ(Measured::getReading(type, lookupChannel), reading) << readingName(reading).toStdString();
    }
}

// Covers pairs that do not come from a reading's own ids. For voltages and auxiliary inputs the
// channel decides: VOLTAGE_P_N with AB gives READING_V_AB, and AUX_2 with AUX1 gives
// READING_AUX_1. THD voltage accepts phase-to-phase channels too, so BC gives phase B. Pairs
// without a reading give READING_GUARD.
TEST(Measured, InverseLookupEdges)
{
    struct Row {
        MEASUREMENT type;
        CHANNEL channel;
        READING expected;
    } rows[] = {
        {model::VOLTAGE_P_N, model::CHANNEL_AB, READING_V_AB},
        {model::VOLTAGE, model::CHANNEL_CN, READING_V_CN},
        {model::VOLTAGE, model::CHANNEL_A, READING_GUARD},
        {model::THD_VOLTAGE, model::CHANNEL_A, READING_GUARD},
        {model::THD_VOLTAGE, model::CHANNEL_BC, READING_THD_V_B},
        {model::THD_VOLTAGE, model::CHANNEL_CN, READING_THD_V_C},
        {model::ACTIVE_ENERGY_RECEIVED, model::CHANNEL_A, READING_GUARD},
        {model::ACTIVE_ENERGY_RECEIVED, model::CHANNEL_TOTAL, READING_CONSUMED_ACTIVE_ENERGY},
        {model::FUNDAMENTAL_POWER_FACTOR_COMBINED, model::CHANNEL_A, READING_DPF_CMB_F0_A},
        {model::FUNDAMENTAL_POWER_FACTOR_IC, model::CHANNEL_TOTAL, READING_DPF_IC_F0_Total},
        {model::AUX_2, model::CHANNEL_AUX1, READING_AUX_1},
        {model::CURRENT, model::CHANNEL_TOTAL, READING_GUARD},
        {model::THD_CURRENT, model::CHANNEL_N, READING_GUARD},
        {model::MEASUREMENT_NONE, model::CHANNEL_A, READING_GUARD},
        {model::ACTIVE_POWER, model::CHANNEL_NONE, READING_GUARD},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Measured::getReading(r.type, r.channel), r.expected) << r.type << " " << r.channel;
}

// The guard has a name of its own, while values outside the table, negative ones included, give
// "unknown".
TEST(Measured, ReadingNames)
{
    EXPECT_EQ(readingName(READING_V_AN), QStringLiteral("READING_V_AN"));
    EXPECT_EQ(readingName(READING_kvar_F0_Total), QStringLiteral("READING_kvar_F0_Total"));
    EXPECT_EQ(readingName(READING_SUPPLIED_ACTIVE_ENERGY), QStringLiteral("READING_SUPPLIED_ACTIVE_ENERGY"));
    EXPECT_EQ(readingName(READING_GUARD), QStringLiteral("READING_GUARD"));
    EXPECT_EQ(readingName(READING(84)), QStringLiteral("unknown"));
    EXPECT_EQ(readingName(READING(-1)), QStringLiteral("unknown"));
}

TEST(Measured, PhaseLabels)
{
    const model_test::ScopedMeasuredState restored;
    Measured::setPhaseLabels(nivra_system::PHASE_LABELS_ABC);
    EXPECT_EQ(Measured::CHANNEL_AN.getLabel(), QStringLiteral("A"));
    EXPECT_EQ(Measured::CHANNEL_AN.getSecondLabel(), QStringLiteral("A"));
    EXPECT_EQ(Measured::CHANNEL_CA.getLabel(), QStringLiteral("CA"));
    EXPECT_EQ(Measured::CHANNEL_N.getLabel(), QStringLiteral("N"));
    // A value cast from outside the named label sets must leave usable labels; ABC stays in
    // effect.
    Measured::setPhaseLabels(nivra_system::PHASE_LABELS(7));
    EXPECT_EQ(Measured::CHANNEL_B.getLabel(), QStringLiteral("B"));
    // Switching back checks that labels are rebuilt for phase pairs as well, and that Total does
    // not depend on the label set.
    Measured::setPhaseLabels(nivra_system::PHASE_LABELS_L123);
    EXPECT_EQ(Measured::CHANNEL_BC.getLabel(), QStringLiteral("L23"));
    EXPECT_EQ(Measured::CHANNEL_BC.getSecondLabel(), QStringLiteral("L23"));
    EXPECT_EQ(Measured::CHANNEL_TOTAL.getLabel(), QStringLiteral("Total"));
}

TEST(Measured, ColorSchemes)
{
    const model_test::ScopedMeasuredState restored;
    // A scheme recolours the phase and phase-pair channels. AUX2 keeps the lower-case string it
    // was constructed with, which shows that the scheme did not touch it.
    Measured::setColorScheme(nivra_system::COLOR_SCHEME_CHINA);
    EXPECT_EQ(Measured::CHANNEL_CA.getColor(), QStringLiteral("#F40649"));
    EXPECT_EQ(Measured::CHANNEL_CA.getSecondColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(Measured::CHANNEL_AN.getColor(), QStringLiteral("#FFC800"));
    EXPECT_EQ(Measured::CHANNEL_B.getColor(), QStringLiteral("#1AC61A"));
    EXPECT_EQ(Measured::CHANNEL_N.getColor(), QStringLiteral("#2f9844"));
    EXPECT_EQ(Measured::CHANNEL_AUX2.getColor(), QStringLiteral("#f40649"));

    // An unlisted scheme number leaves the Chinese colours showing, as CA demonstrates.
    Measured::setColorScheme(nivra_system::COLOR_SCHEME(5));
    EXPECT_EQ(Measured::CHANNEL_CA.getColor(), QStringLiteral("#F40649"));

    Measured::setColorScheme(nivra_system::COLOR_SCHEME_USA);
    EXPECT_EQ(Measured::CHANNEL_A.getColor(), QStringLiteral("#000000"));
    EXPECT_EQ(Measured::CHANNEL_BN.getSecondColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(Measured::CHANNEL_C.getColor(), QStringLiteral("#0200F5"));
    EXPECT_EQ(Measured::CHANNEL_TOTAL.getColor(), QStringLiteral("#640064"));
}

// Setting an auxiliary unit also selects the smallest prefix: exponent 0 for the sampled units 0,
// 14, 16, 17 and 23, and -3 for 1, 3, 13 and 24. The pairs 13/14 and 23/24 sit on either side of a
// change.
TEST(Measured, AuxUnits)
{
    const model_test::ScopedMeasuredState restored;
    Measured::setAux1Unit(17);
    EXPECT_EQ(Measured::AUX_1.getUnitId(), 17);
    EXPECT_EQ(Measured::AUX_1.getMinUnitExponent(), 0);
    // AUX_2 still has its initial unit 1 and so exponent -3; setting one input must not affect the
    // other.
    EXPECT_EQ(Measured::AUX_2.getMinUnitExponent(), -3);
    for (int unit : {0, 14, 16, 23}) {
        Measured::setAux2Unit(unit);
        EXPECT_EQ(Measured::AUX_2.getMinUnitExponent(), 0) << unit;
    }
    for (int unit : {1, 3, 13, 24}) {
        Measured::setAux1Unit(unit);
        EXPECT_EQ(Measured::AUX_1.getMinUnitExponent(), -3) << unit;
    }
    // Each input keeps the last unit its own loop assigned, 24 and 23, so these checks depend on
    // the order of the loop values.
    EXPECT_EQ(Measured::AUX_1.getUnitId(), 24);
    EXPECT_EQ(Measured::AUX_2.getUnitId(), 23);
}
