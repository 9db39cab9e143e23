/*
 * Checks how a MeasurementReading rounds its value, picks a unit prefix and decimals, and
 * stretches its range for a while when a value reaches it. The range matters throughout: it sets
 * the rounding step and holds the prefix steady while values change. A value at or above the range
 * starts a temporary range, which a timer later takes back. The tests of that behaviour use a
 * fixture with an event loop and a short duration; the others work on a reading directly.
 */
#include "model/measured.h"
#include "model/measurementreading.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nivra_test::captureLog;
using nivra_test::hasLine;

using namespace model;

namespace {

// Used as "no value"; the checks need std::isnan because NaN equals nothing.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The caller owns the returned reading, and the tests wrap it in a unique_ptr at once. A range of
// 0 means no range, so setRange is skipped; it would refuse zero and log an error.
MeasurementReading* voltage(float range, float value = NaN)
{
    auto* reading = new MeasurementReading(Measured::VOLTAGE_P_N, Measured::CHANNEL_AN, value);
    if (range > 0.0f)
        reading->setRange(range);
    return reading;
}

// Readings whose restore timer has to fire need an event loop; the temporary
// range is kept short so the tests do not wait for the real lifetime.
class TemporaryRange : public testing::Test
{
protected:
    void SetUp() override { MeasurementReading::setTemporaryRangeDuration(60); }
    // The duration is static and outlives the fixture. Without the reset, the check for 3000 in
    // the first test would depend on the order of the tests.
    void TearDown() override
    {
        MeasurementReading::setTemporaryRangeDuration(MeasurementReading::DEFAULT_TEMPORARY_RANGE_MS);
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before app: members
    // are built in this order and destroyed in reverse.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
};

} // namespace

// A fresh reading has range 0, which means none set, and no prefix even for types whose smallest
// exponent is -3. Building from a READING must find the same type and channel objects as the
// Measured lookups.
TEST(MeasurementReading, NewReadingsStartWithoutPrefixOrSymbol)
{
    for (int id = 0; id < 27; ++id) {
        MeasurementReading reading(Measured::getMeasurementType(MEASUREMENT(id)), Measured::CHANNEL_A, NaN);
        EXPECT_EQ(reading.getUnitExponent(), 0) << id;
        EXPECT_EQ(reading.getSymbol(), SYMBOL_NONE) << id;
        EXPECT_EQ(reading.getRange(), 0.0f) << id;
        EXPECT_FALSE(reading.isTemporaryRangeActive()) << id;
    }
    MeasurementReading byReading(READING_I_B, 2.0f);
    EXPECT_EQ(&byReading.getMeasurementType(), &Measured::CURRENT);
    EXPECT_EQ(&byReading.getMeasurementChannel(), &Measured::CHANNEL_B);
    EXPECT_EQ(byReading.getReading(), READING_I_B);
    EXPECT_EQ(byReading.getValue(), 2.0f);
    EXPECT_EQ(MeasurementReading::temporaryRangeDuration(), 3000);
}

// The step follows from the larger of range and value and the type's digits, but never gets finer
// than the type's resolution. With range 1000 and four digits it is 0.1, so 230.46 gives 230.5;
// 12345.6 without a range has step 10 and gives 12350. A current of 0.00123 stops at 0.0001 and
// gives 0.0012.
TEST(MeasurementReading, RoundingToSignificantDigitsAndResolution)
{
    struct Case {
        const MeasurementType* type;
        float range;
        float x;
        float expected;
    } cases[] = {
        {&Measured::VOLTAGE, 1000.0f, 230.46f, 230.5f},
        {&Measured::VOLTAGE, 1000.0f, 999.96f, 1000.0f},
        {&Measured::VOLTAGE, 0.0f, 12345.6f, 12350.0f},
        // An exact half goes towards minus infinity (step 0.1).
        {&Measured::VOLTAGE, 0.0f, 2.25f, 2.2f},
        {&Measured::VOLTAGE, 0.0f, -2.25f, -2.3f},
        {&Measured::VOLTAGE, 0.0f, 0.05f, 0.0f},
        {&Measured::VOLTAGE, 0.0f, -0.05f, -0.1f},
        {&Measured::VOLTAGE, 0.0f, -230.46f, -230.5f},
        // The range sets the step when it is larger than the value.
        {&Measured::CURRENT, 0.0f, 0.00123f, 0.0012f},
        {&Measured::CURRENT, 10.0f, 0.00123f, 0.001f},
        {&Measured::CURRENT, 10.0f, 0.0015f, 0.001f},
        {&Measured::CURRENT, 10.0f, -0.0015f, -0.002f},
        {&Measured::POWER_FACTOR_COMBINED, 0.0f, 0.8765f, 0.88f},
        {&Measured::FREQUENCY, 0.0f, 50.004f, 50.0f},
        {&Measured::FREQUENCY, 0.0f, 49.996f, 50.0f},
    };
    for (const Case& c : cases) {
        MeasurementReading reading(*c.type, Measured::CHANNEL_A, NaN);
        // Zero in the table means no range, so the call is left out.
        if (c.range > 0.0f)
            reading.setRange(c.range);
        EXPECT_FLOAT_EQ(reading.roundToResolution(c.x), c.expected)
            << c.type->getName().toStdString() << " range " << c.range << " x " << c.x;
    }
}

TEST(MeasurementReading, ValueAndRangeExponents)
{
    struct Case {
        const MeasurementType* type;
        float range;
        float x;
        int valueExponent;
        int rangeExponent;
    } cases[] = {
        {&Measured::VOLTAGE, 1000.0f, 1000.0f, 3, 0},
        {&Measured::VOLTAGE, 1000.0f, 1001.0f, 3, 3},
        {&Measured::VOLTAGE, 1000.0f, 999.96f, 3, 0},
        {&Measured::VOLTAGE, 1000.0f, 230.0f, 0, 0},
        {&Measured::VOLTAGE, 1000.0f, 0.5f, -3, -3},
        {&Measured::VOLTAGE, 0.0f, -1500.0f, 3, 3},
        {&Measured::VOLTAGE, 0.0f, 3e12f, 9, 9},
        {&Measured::VOLTAGE, 0.0f, -3e12f, 9, 9},
        {&Measured::VOLTAGE, 0.0f, 0.0f, 0, 0},
        {&Measured::VOLTAGE, 0.0f, 0.04f, 0, 0},
        {&Measured::VOLTAGE, 0.0f, NaN, 0, 0},
        {&Measured::CURRENT, 0.0f, 0.00123f, -3, -3},
        {&Measured::CURRENT, 0.0f, 1.0f, 0, -3}, // a range of 1 shows as 1000 m
        {&Measured::CURRENT, 0.0f, 0.1f, -3, -3},
    };
    for (const Case& c : cases) {
        MeasurementReading reading(*c.type, Measured::CHANNEL_A, NaN);
        if (c.range > 0.0f)
            reading.setRange(c.range);
        EXPECT_EQ(reading.getValueExponent(c.x), c.valueExponent) << c.x << " range " << c.range;
        EXPECT_EQ(reading.getRangeExponent(c.x), c.rangeExponent) << c.x << " range " << c.range;
    }
}

// With a range, the prefix comes from the range, so 0.5 A in a range of 10 stays in amperes. For a
// range of 100000 W the step is 10 W: 1234 becomes 1230, shown as 1.23 with exponent 3, two
// decimals, and none in the base unit.
TEST(MeasurementReading, UnitExponentAndDecimals)
{
    struct Case {
        const MeasurementType* type;
        float range;
        float value;
        int unitExponent;
        int displayDecimals;
        int baseUnitDecimals;
        float scaledValue;
    } cases[] = {
        {&Measured::VOLTAGE_P_N, 1000.0f, 230.46f, 0, 1, 1, 230.5f},
        // Far below the range: keeps the range's prefix.
        {&Measured::CURRENT, 10.0f, 0.5f, 0, 3, 3, 0.5f},
        // No range: the value's own prefix, never below the type's minimum.
        {&Measured::CURRENT, 0.0f, 0.00123f, -3, 1, 3, 1.2f},
        {&Measured::VOLTAGE_P_N, 0.0f, 0.00123f, 0, 1, 1, 0.0f},
        {&Measured::ACTIVE_POWER, 0.0f, -12345.0f, 3, 3, 0, -12.35f},
        // Digits count from the range: a step of 10 W.
        {&Measured::ACTIVE_POWER, 100000.0f, 1234.0f, 3, 2, 0, 1.23f},
        // Unknown value against a range: the range's prefix.
        {&Measured::ACTIVE_POWER, 20000.0f, NaN, 3, 2, 0, NaN},
    };
    for (const Case& c : cases) {
        MeasurementReading reading(*c.type, Measured::CHANNEL_A, NaN);
        if (c.range > 0.0f)
            reading.setRange(c.range);
        // The second argument is false here and true in the TemporaryRange tests, whose readings
        // extend their range.
        reading.setValue(c.value, false);
        SCOPED_TRACE(testing::Message() << c.type->getName().toStdString() << " range " << c.range << " value "
                                        << c.value);
        EXPECT_EQ(reading.getUnitExponent(), c.unitExponent);
        EXPECT_EQ(reading.getDisplayDecimals(), c.displayDecimals);
        EXPECT_EQ(reading.getBaseUnitDecimals(), c.baseUnitDecimals);
        if (std::isnan(c.scaledValue))
            EXPECT_TRUE(std::isnan(reading.getScaledValue()));
        else
            EXPECT_FLOAT_EQ(reading.getScaledValue(), c.scaledValue);
    }

    MeasurementReading reading(Measured::VOLTAGE, Measured::CHANNEL_A, NaN);
    // VOLTAGE allows no exponent below 0, so -6 is raised to 0.
    reading.setUnitExponent(-6);
    EXPECT_EQ(reading.getUnitExponent(), 0);
    // Infinity has to pass through rounding and scaling unchanged.
    reading.setValue(std::numeric_limits<float>::infinity(), false);
    EXPECT_TRUE(std::isinf(reading.getScaledValue()));
}

TEST(MeasurementReading, InvalidRangesAreRefused)
{
    // The expected messages contain the channel label L1, so the label set is fixed here instead
    // of relying on earlier tests.
    Measured::setPhaseLabels(nivra_system::PHASE_LABELS_L123);
    std::unique_ptr<MeasurementReading> reading(voltage(1000.0f));
    struct Case {
        float range;
        // Null means the range is refused silently, as for NaN and infinity; otherwise the text is
        // matched literally, spelling included.
        const char* line;
    } cases[] = {
        {0.0f, "Attemt to set zero or negative reading range (0.000000) to reading of type Voltage P-N and channel L1"},
        {-5.0f,
         "Attemt to set zero or negative reading range (-5.000000) to reading of type Voltage P-N and channel L1"},
        {NaN, nullptr},
        {std::numeric_limits<float>::infinity(), nullptr},
    };
    for (const Case& c : cases) {
        const std::string output = captureLog([&] { reading->setRange(c.range); });
        if (c.line != nullptr)
            EXPECT_TRUE(hasLine(output, "ERROR", c.line)) << output;
        else
            EXPECT_EQ(output, "");
        // A refused range must leave the previous one in place.
        EXPECT_EQ(reading->getRange(), 1000.0f) << c.range;
    }
}

// While the temporary range runs, getEffectiveRange gives the stretched range and getRange still
// the real one. The prefix follows the effective range: 1200 shows with exponent 3 and goes back
// to 0 on expiry.
TEST_F(TemporaryRange, ValueAboveRangeRaisesItUntilExpiry)
{
    std::unique_ptr<MeasurementReading> reading(voltage(1000.0f));
    reading->setValue(1200.0f, true);
    EXPECT_TRUE(reading->isTemporaryRangeActive());
    EXPECT_EQ(reading->getEffectiveRange(), 1200.0f);
    EXPECT_EQ(reading->getRange(), 1000.0f);
    EXPECT_EQ(reading->getUnitExponent(), 3);

    reading->setValue(230.0f, true);
    EXPECT_EQ(reading->getEffectiveRange(), 1200.0f); // only grows while active
    // Asserted because the checks below make sense just after expiry. The limit of 2000 leaves
    // ample room over the duration of 60.
    ASSERT_TRUE(nivra_test::waitFor([&] { return !reading->isTemporaryRangeActive(); }, 2000));
    EXPECT_EQ(reading->getEffectiveRange(), 1000.0f);
    EXPECT_EQ(reading->getRange(), 1000.0f);
    EXPECT_EQ(reading->getUnitExponent(), 0);
}

// The extra margin lifts the range above 1000, to 1005. A range of exactly 1000 would keep
// exponent 0, as the exponent test shows.
TEST_F(TemporaryRange, ValueOnTheRangeGetsHalfAStepMore)
{
    std::unique_ptr<MeasurementReading> reading(voltage(1000.0f));
    reading->setValue(1000.0f, true);
    EXPECT_FLOAT_EQ(reading->getEffectiveRange(), 1005.0f);
    EXPECT_EQ(reading->getUnitExponent(), 3);

    // Below the range nothing changes.
    std::unique_ptr<MeasurementReading> other(voltage(1000.0f));
    // The magnitude is compared, so -999 stays inside the range of 1000.
    other->setValue(-999.0f, true);
    EXPECT_FALSE(other->isTemporaryRangeActive());
    EXPECT_EQ(other->getEffectiveRange(), 1000.0f);
}

// The second extension starts from an already stretched range of 1200, yet the real range to
// return to must remain 1000. Negative values count by magnitude, so -1500 stretches to 1500.
TEST_F(TemporaryRange, FurtherExtensionsKeepTheFirstRealRange)
{
    std::unique_ptr<MeasurementReading> reading(voltage(1000.0f));
    reading->setValue(1200.0f, true);
    reading->setValue(-1500.0f, true);
    EXPECT_EQ(reading->getEffectiveRange(), 1500.0f);
    EXPECT_EQ(reading->getRange(), 1000.0f);
    reading->setValue(1100.0f, true);
    EXPECT_EQ(reading->getEffectiveRange(), 1500.0f);
    // Waits for the range to change, not for the temporary range to end: 1100 is still above 1000,
    // so a new one starts as soon as the old one expires.
    ASSERT_TRUE(nivra_test::waitFor([&] { return reading->getEffectiveRange() != 1500.0f; }, 2000));
    // The value still reaches the real range: a new temporary range at once.
    EXPECT_TRUE(reading->isTemporaryRangeActive());
    EXPECT_EQ(reading->getEffectiveRange(), 1100.0f);
    EXPECT_EQ(reading->getRange(), 1000.0f);
}

TEST_F(TemporaryRange, SetRangeEndsTheTemporaryRangeWithoutReadapting)
{
    std::unique_ptr<MeasurementReading> reading(voltage(1000.0f));
    reading->setValue(2500.0f, true);
    ASSERT_TRUE(reading->isTemporaryRangeActive());
    // The value 2500 is above the new range as well, but setRange does not stretch it again. A
    // value may therefore exceed the range after this call.
    reading->setRange(2000.0f);
    EXPECT_FALSE(reading->isTemporaryRangeActive());
    EXPECT_EQ(reading->getEffectiveRange(), 2000.0f);
    EXPECT_EQ(reading->getRange(), 2000.0f);
    // The timer is stopped: nothing changes later either.
    nivra_test::waitFor([] { return false; }, 200);
    // The wait of 200 is longer than the duration of 60, so a timer left running would have fired
    // by now and could have put back the old 1000.
    EXPECT_FALSE(reading->isTemporaryRangeActive());
    EXPECT_EQ(reading->getEffectiveRange(), 2000.0f);
}

// Calling restoreRealRange with nothing saved must not overwrite the range of 1000.
TEST_F(TemporaryRange, RestoreWithoutTemporaryRangeOnlyStopsTheTimer)
{
    std::unique_ptr<MeasurementReading> reading(voltage(1000.0f, 230.0f));
    reading->restoreRealRange();
    EXPECT_EQ(reading->getEffectiveRange(), 1000.0f);
    EXPECT_FALSE(reading->isTemporaryRangeActive());
    // NaN and zero values never adapt the range.
    reading->adaptRangeToValue(NaN);
    // Neither zero nor NaN has a magnitude a range could be stretched to, so no timer may start.
    reading->adaptRangeToValue(0.0f);
    EXPECT_FALSE(reading->isTemporaryRangeActive());
}
