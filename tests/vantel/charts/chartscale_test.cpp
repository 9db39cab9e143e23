/*
 * Checks the arithmetic behind a chart axis: the step between ticks, the range chosen around the
 * data, the smallest span a quantity gets and the text of an axis value. Tables of cases feed
 * plain functions of the chart namespace, several of which overwrite their arguments, so the loops
 * hand them fresh copies. The span tests share a fixture with a measuring configuration and its
 * probes, which a test alters before it asks for a span.
 */
#include "chart/chartscale.h"

#include "formatting/valueformatting.h"
#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "model/measured.h"

#include <QString>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The index and decade form a cursor that niceStep advances: the index left behind is that of the
// entry after the one returned. Request 2.2 from index 0 gives 2.5 and leaves 4; asked again from
// 4 it gives 3.0 and leaves 5. The decade counts from the request's own power of ten, so 25 and
// 0.5 are both served in decade 0.
TEST(NiceStep, WalksTheStepTableIntoTheNextDecade)
{
    struct Case
    {
        float request;
        int index, decade; // state before
        float step; // result
        int nextIndex, nextDecade; // state after
    };
    const Case cases[] = {
        {0.7f, 0, 0, 1.0f, 1, 1}, // no factor of 0.1 reaches 7: next decade
        {2.2f, 0, 0, 2.5f, 4, 0},  {2.2f, 4, 0, 3.0f, 5, 0}, // same request, advanced state: next step
        {2.2f, 7, 0, 10.0f, 1, 1}, // table exhausted: next decade's 1
        {0.5f, 0, 0, 0.5f, 7, 0},  {25.0f, 0, 0, 25.0f, 4, 0}, {1.0f, 0, 0, 1.0f, 1, 0},
    };
    for (const Case& c : cases) {
        // Copies, because the call writes the advanced state back into both variables.
        int index = c.index, decade = c.decade;
        EXPECT_FLOAT_EQ(chart::niceStep(c.request, index, decade), c.step) << c.request << " from " << c.index;
        EXPECT_EQ(index, c.nextIndex) << c.request;
        EXPECT_EQ(decade, c.nextDecade) << c.request;
    }
}

TEST(NiceStep, NoRequestGivesNoStep)
{
    for (float request : {0.0f, -1.0f, NAN, INFINITY}) {
        int index = 0, decade = 0;
        // NaN is unequal even to itself, so the result has to be tested with isnan rather than
        // compared.
        EXPECT_TRUE(std::isnan(chart::niceStep(request, index, decade))) << request;
    }
}

TEST(ComputeNiceRange, ChoosesTheRangeOfTheData)
{
    struct Case
    {
        float lo, hi, minSpan;
        // A tolerance of 0 demands that the range enclose the data; a larger one lets the data
        // overhang.
        int mode, tolerance;
        bool allowNegative;
        float wantLo, wantHi;
    };
    const Case cases[] = {
        {0.0f, 100.0f, 1.0f, 1, 0, false, 0.0f, 100.0f},
        // 2 % of the decade 100 raises the minimum span to 2.
        {228.1f, 228.3f, 1.0f, 1, 0, false, 227.0f, 229.0f},
        {0.0f, 0.0f, 1.0f, 1, 0, false, 0.0f, 1.0f},
        {0.0f, 100.0f, 1.0f, 2, 0, false, 0.0f, 100.0f},
        // Centring stops at zero unless the range may go negative.
        {0.1f, 0.3f, 1.0f, 1, 0, false, 0.0f, 1.0f},
        {0.1f, 0.3f, 1.0f, 1, 0, true, -0.5f, 0.5f},
        {-40.0f, 30.0f, 1.0f, 1, 0, true, -40.0f, 40.0f},
        // The narrower three-tick range wins in mode 1.
        {0.0f, 42.0f, 1.0f, 1, 0, false, 0.0f, 50.0f},
        // Data may stick out of the first and last tick by the tolerance.
        {49.0f, 151.0f, 1.0f, 1, 5, false, 30.0f, 150.0f},
        {49.0f, 151.0f, 1.0f, 1, 0, false, 0.0f, 160.0f},
    };
    for (const Case& c : cases) {
        float lo = c.lo, hi = c.hi;
        chart::computeNiceRange(lo, hi, c.minSpan, c.mode, c.tolerance, c.allowNegative);
        EXPECT_FLOAT_EQ(lo, c.wantLo) << c.lo << ".." << c.hi << " mode " << c.mode << " tolerance " << c.tolerance;
        EXPECT_FLOAT_EQ(hi, c.wantHi) << c.lo << ".." << c.hi << " mode " << c.mode << " tolerance " << c.tolerance;
        // Only a zero tolerance promises containment. With tolerance 5 the data 49..151 get
        // 30..150, so their upper end lies 1 outside and these two checks would fail.
        if (c.tolerance == 0) {
            EXPECT_LE(lo, c.lo);
            EXPECT_GE(hi, c.hi);
        }
    }
}

TEST(ComputeNiceRange, DataWithoutAStepGiveNoRange)
{
    // A flat line at zero with no minimum span, or data that are not
    // numbers: the search must end and must not turn a non-number into an
    // int. (A flat line elsewhere gets 2 % of its decade as its span.)
    const float ranges[][3] = {
        {0.0f, 0.0f, 0.0f}, {NAN, 3.0f, 1.0f}, {1.0f, NAN, 1.0f}, {NAN, NAN, 0.0f}, {-INFINITY, INFINITY, 1.0f}};
    for (const auto& range : ranges) {
        for (int mode : {1, 2}) {
            // Both variables are input and output. On failure both become NaN, even the one that
            // held a number: the pair NaN and 3 comes back as two NaNs, so a caller needs to test
            // just one of them.
            float lo = range[0], hi = range[1];
            chart::computeNiceRange(lo, hi, range[2], mode, 0, false);
            EXPECT_TRUE(std::isnan(lo)) << range[0] << ".." << range[1] << " mode " << mode;
            EXPECT_TRUE(std::isnan(hi)) << range[0] << ".." << range[1] << " mode " << mode;
        }
    }
}

TEST(ComputeNiceRange, GridHelpers)
{
    // The span is raised in place and the return value tells whether it changed. The first call
    // lifts 1 to 2 and returns true; the second finds 2 already there and returns false.
    float minSpan = 1.0f;
    EXPECT_TRUE(chart::raiseMinimumSpan(228.1f, 228.3f, minSpan));
    EXPECT_FLOAT_EQ(minSpan, 2.0f);
    EXPECT_FALSE(chart::raiseMinimumSpan(228.1f, 228.3f, minSpan)); // already that wide
    float none = 0.0f;
    EXPECT_FALSE(chart::raiseMinimumSpan(0.0f, 0.0f, none));
    EXPECT_FALSE(chart::raiseMinimumSpan(NAN, NAN, none));

    // Half of 100 is 50 and half of 1.5 is 0.75, both on the grid; a zero span counts as on the
    // grid too.
    EXPECT_FALSE(chart::isHalfSpanOffGrid(0.0f, 100.0f));
    EXPECT_FALSE(chart::isHalfSpanOffGrid(0.0f, 1.5f));
    EXPECT_TRUE(chart::isHalfSpanOffGrid(0.0f, 1.005f)); // half span 0.5025 off the grid of 0.01
    EXPECT_FALSE(chart::isHalfSpanOffGrid(0.0f, 0.0f));
}

// Googletest builds a new fixture object for each test, so a test may change config and probes
// without affecting the next one.
class MinimumSpan : public ::testing::Test
{
protected:
    // The baseline is a set of identical connected probes of kind 0 with a range of 100, so the
    // expected spans can be worked out by hand and a test needs to change just the field it is
    // about.
    MinimumSpan()
    {
        config.studyType = 1;
        for (kova::KOVA_DSP_PROBE& probe : probes.probe) {
            probe.type = 0;
            probe.status = kova::PROBE_STATUS_CONNECTED;
            probe.range = 100.0f;
        }
    }

    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
};

TEST_F(MinimumSpan, PerQuantity)
{
    struct Case
    {
        int type;
        float span;
    };
    // The raw spans are cut down to a power of ten: 1000 / 110 is about 9.09 and gives 1, 100 / 10
    // / 50.1 is about 0.2 and gives 0.1, and 10 / 50.1 × 1000 is about 199.6 and gives 100. The
    // last three types have no span and yield 0 instead of an error.
    const Case cases[] = {
        {model::VOLTAGE, 1.0f}, // 1000 V / 110, rounded down
        {model::VOLTAGE_P_P, 1.0f},
        {model::CURRENT, 0.1f}, // 100 A / 10 (automatic range) / 50.1
        {model::FREQUENCY, 0.2f},
        {model::UNBALANCE, 0.2f},
        {model::POWER_FACTOR_FR, 0.1f},
        {model::FUNDAMENTAL_POWER_FACTOR_IC, 0.1f},
        {model::THD_VOLTAGE, 2.0f},
        {model::THD_CURRENT, 2.0f},
        {model::ACTIVE_POWER, 100.0f}, // 10 A / 50.1 × 1000 V
        {model::REACTIVE_ENERGY, 100.0f},
        {27, 0.0f},
        {40, 0.0f},
        {-1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, c.type), c.span) << "type " << c.type;
}

TEST_F(MinimumSpan, FixedSpansDoNotDependOnTheConfiguration)
{
    // These two values leave no voltage to measure, so the voltage span drops to 0, while
    // frequency, power factor and distortion keep their constants.
    config.topology = 13;
    config.studyType = 0;
    EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, model::FREQUENCY), 0.2f);
    EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, model::POWER_FACTOR_COMBINED), 0.1f);
    EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, model::THD_CURRENT), 2.0f);
    EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, model::VOLTAGE), 0.0f); // nothing measured
}

TEST_F(MinimumSpan, AProbeNotConnectedGivesASpanOnlyInTheSecondPass)
{
    for (kova::KOVA_DSP_PROBE& probe : probes.probe)
        probe.status = kova::PROBE_STATUS_NOT_CONNECTED;
    // The flag restricts the search to connected probes. With none connected that pass yields 0,
    // which tells the caller to try again without the restriction.
    EXPECT_FLOAT_EQ(chart::getLargestCurrentSpan(config, probes, true), 0.0f);
    const float second = chart::getLargestCurrentSpan(config, probes, false);
    EXPECT_FLOAT_EQ(second, 0.5f / 50.1f); // the model's stand-in full scale
    // getMinimumSpan ends up with the second pass's value: 0.5 / 50.1 is about 0.00998, cut down
    // to the decade 0.001.
    EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, model::CURRENT), 0.001f);
}

TEST_F(MinimumSpan, CurrentSpanByProbeKindAndRange)
{
    struct Case
    {
        int16_t kind, range;
        bool forCurrent;
        float span;
    };
    // Full scale 100 A, a tenth of it whenever the range word is not 0; a
    // flexible probe (kind 1) divides by 10 once more.
    const Case cases[] = {
        {0, 0, true, 100.0f / 50.1f}, {-2, 0, true, 100.0f / 75.0f}, {-2, 0, false, 100.0f / 165.0f},
        {-1, 1, true, 10.0f / 25.0f}, {1, -1, true, 1.0f / 25.0f},   {1, 2, true, 1.0f},
        {5, 0, true, 100.0f},
    };
    for (const Case& c : cases) {
        // Channel 0 resolves to probe 0 here, so the row's kind takes effect through it. The
        // divisor depends on kind, range and purpose: kind 1 with range -1 gives 100 / 10 / 10 /
        // 25 = 0.04, whereas with range 2 the final division drops out and 1 remains.
        probes.probe[0].type = c.kind;
        config.currentRange[0] = c.range;
        EXPECT_FLOAT_EQ(chart::getCurrentSpan(config, probes, true, 0, c.forCurrent), c.span)
            << "kind " << c.kind << " range " << c.range;
    }
    // Comes after the loop, since the rows above need channel 0 to lead to a real probe. An index
    // that names none gives a span of 0.
    config.probeIndex[0] = 9; // names no probe
    EXPECT_FLOAT_EQ(chart::getCurrentSpan(config, probes, true, 0, true), 0.0f);
}

TEST_F(MinimumSpan, AuxSpanFollowsTheGainDecade)
{
    const int exponent = model::Measured::AUX_1.getMinUnitExponent();
    const float floorSpan = std::pow(10.0f, float(exponent - 2));
    config.aux1Gain = -250000.0f;
    // The sign of the gain does not matter: 250000 lies in the decade 100000, and the span is a
    // thousandth of that. The last argument sets a floor of ten to the power of itself minus 2, so
    // 5 gives 1000, which beats 100, while -10 is far too low to count.
    EXPECT_FLOAT_EQ(chart::getAuxSpan(config, 0, -10), 100.0f);
    EXPECT_FLOAT_EQ(chart::getAuxSpan(config, 0, 5), 1000.0f);
    // A gain of 0 or a corrupt gain has no decade: the unit's floor.
    for (float gain : {0.0f, NAN, INFINITY}) {
        // Both gains are set because the two checks read different ones: AUX_1 uses the first, and
        // index 1 of getAuxSpan the second.
        config.aux1Gain = gain;
        config.aux2Gain = gain;
        EXPECT_FLOAT_EQ(chart::getMinimumSpan(config, probes, model::AUX_1), floorSpan) << gain;
        EXPECT_FLOAT_EQ(chart::getAuxSpan(config, 1, exponent), floorSpan) << gain;
    }
}

TEST(FormatAxisValue, FourDigitsOnlyForAuxUnitsWithoutPrefixAgainstLargeReferences)
{
    // The unit is static state of Measured and decides the number of digits, so it is set before
    // anything is formatted.
    model::Measured::setAux1Unit(0);
    const model::MeasurementType& aux = model::Measured::AUX_1;
    const model::MeasurementType& current = model::Measured::CURRENT;
    EXPECT_EQ(chart::formatAxisValue(aux, 1234.5f, 2000.0f),
              formatting::formatScaledValue(aux, 1234.5f, 2000.0f, 4, false));
    EXPECT_EQ(chart::formatAxisValue(aux, 12.345f, 20.0f),
              formatting::formatScaledValue(aux, 12.345f, 20.0f, 3, false));
    EXPECT_EQ(chart::formatAxisValue(current, 1234.5f, 2000.0f),
              formatting::formatScaledValue(current, 1234.5f, 2000.0f, 3, false));
    // Guards the checks above: if three and four digits gave the same text, the first comparison
    // would pass whichever count formatAxisValue used.
    EXPECT_NE(formatting::formatScaledValue(aux, 1234.5f, 2000.0f, 4, false),
              formatting::formatScaledValue(aux, 1234.5f, 2000.0f, 3, false));
}

} // namespace
