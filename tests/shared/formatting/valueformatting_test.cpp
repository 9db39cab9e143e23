/*
 * Checks how measured values become text: digits, unit prefixes, dashes for missing values, OL for
 * overflow, plain numbers, costs and the units of the auxiliary inputs. For readings and scaled
 * values the range, not the value alone, settles the prefix, so the tests set both. The auxiliary
 * units are shared state: loading a configuration changes the unit texts as well as the unit ids
 * of the measurement types. The test that does so therefore ends by loading the defaults again.
 */
#include "formatting/valueformatting.h"

#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementtype.h"
#include "system/instrumentconfig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

class ValueFormattingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "formatting_test";
        static char* argv[] = {arg0, nullptr};
        // Only one application object may exist, and another test in the same program may have
        // made it already. Being static, this one outlives the single test, as do the argc and
        // argv it refers to.
        if (!QCoreApplication::instance())
            static QCoreApplication app(argc, argv);
    }
};

TEST_F(ValueFormattingTest, ReadingValuesAsThePageShowsThem)
{
    // Each row is formatted twice, first with ASCII dashes and no unit, then with figure dashes
    // and the unit.
    struct Case
    {
        model::READING reading;
        float range;
        float value;
        bool absolute;
        const char* value4;   // maxDigits 4, ASCII dashes, without unit
        const char* withUnit; // maxDigits 4, figure dashes, with unit
    };
    // NaN keeps the layout of a number, so its dashes have the same decimal place as 230.1 in the
    // same range. Infinity keeps its sign unless the absolute value is asked for. A small negative
    // value that rounds to zero loses its sign: -0.04 gives "0.0".
    const Case cases[] = {
        {model::READING_V_AN, 400.0f, 230.14f, false, "230.1", "230.1 V"},
        {model::READING_V_AN, 400.0f, NaN, false, "---.-", "\u2012\u2012\u2012.\u2012 V"},
        {model::READING_V_AN, 400.0f, INF, false, "OL", "OL V"},
        {model::READING_V_AN, 400.0f, -INF, false, "-OL", "-OL V"},
        {model::READING_V_AN, 400.0f, -INF, true, "OL", "OL V"},
        {model::READING_V_AN, 400.0f, -0.04f, false, "0.0", "0.0 V"},
        {model::READING_kW_A, 4000.0f, 2732.0f, false, "2.732", "2.732 kW"},
        {model::READING_I_A, 100.0f, 12.5f, false, "12.50", "12.50 A"},
        {model::READING_PF_CMB_A, 1.0f, 0.95f, false, "0.95", "0.95 PF"},
        {model::READING_THD_V_A, 10.0f, 2.5f, false, "2.5", "2.5 %"},
    };
    for (const Case& c : cases) {
        model::MeasurementReading reading(c.reading, NaN);
        reading.setRange(c.range);
        reading.setValue(c.value, false);
        EXPECT_EQ(formatting::formatReadingValue(reading, 4, false, c.absolute, true), QString::fromUtf8(c.value4))
            << model::readingName(c.reading).toStdString() << " " << c.value;
        EXPECT_EQ(formatting::formatReadingValue(reading, 4, true, c.absolute, false), QString::fromUtf8(c.withUnit))
            << model::readingName(c.reading).toStdString() << " " << c.value;
    }
}

TEST_F(ValueFormattingTest, UnitsTakePrefixesExceptTheUnprefixedOnes)
{
    model::MeasurementReading current(model::READING_I_A, NaN);
    // The range of 0.5 A calls for the milli prefix. The power factor below stays without a prefix
    // although its number is also below 1.
    current.setRange(0.5f);
    current.setValue(0.25f, false);
    EXPECT_EQ(formatting::formatReadingUnit(current), QStringLiteral("mA"));
    model::MeasurementReading pf(model::READING_PF_CMB_A, 0.5f);
    EXPECT_EQ(formatting::formatReadingUnit(pf), QStringLiteral("PF"));
    // Ids without a unit, negative ones included, give an empty text, and so does an exponent that
    // has no prefix, such as 2.
    EXPECT_EQ(formatting::unitText(24), QString());
    EXPECT_EQ(formatting::unitText(-1), QString());
    EXPECT_EQ(formatting::prefixText(-6), QString(QChar(0x00b5)));
    EXPECT_EQ(formatting::prefixText(2), QString());
    // Digits are counted without rounding up to 1000, and a value below 1 still counts one digit
    // for the zero before the point.
    EXPECT_EQ(formatting::integerDigitCount(999.9f), 3);
    EXPECT_EQ(formatting::integerDigitCount(0.5f), 1);
    EXPECT_EQ(formatting::invalidValueText(1, 4, 5, true), QStringLiteral("---.-"));
}

TEST_F(ValueFormattingTest, PlainNumbersKeepSevenSignificantDigitsAndNoTrailingZeros)
{
    // A limit of -1 leaves just the seven significant digits: 47.0318652 becomes 47.03187. Zeros
    // are stripped only after the point, so 250 and 20000000 stay whole, the latter without an
    // exponent although it has eight digits. The exact half 0.125 rounds up to 0.13, and negative
    // zero prints as "0".
    const struct
    {
        float value;
        int maxDecimals;
        const char* expected;
    } cases[] = {
        {1.5f, -1, "1.5"},
        {47.0318652f, -1, "47.03187"},
        {0.125f, 2, "0.13"},
        {250.0f, 0, "250"},
        {-1000.0f, -1, "-1000"},
        {0.0f, -1, "0"},
        {-0.0f, -1, "0"},
        {0.0f, 3, "0"},
        {-0.0f, 0, "0"},
        {20000000.0f, -1, "20000000"},
        {-1234.5678f, -1, "-1234.568"},
        {2.0f, 3, "2"},
        {0.000001f, 2, "0"},
        {NaN, -1, "\u2012"},
        {INF, -1, "OL"},
        {-INF, 0, "-OL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatting::formatNumber(c.value, c.maxDecimals), QString::fromUtf8(c.expected))
            << c.value << " " << c.maxDecimals;
}

TEST_F(ValueFormattingTest, TariffAndCost)
{
    const QString euro = QString::fromUtf8("\u20ac");
    // Tariffs show three decimals, costs two.
    EXPECT_EQ(formatting::formatTariff(0.25f, euro), QString::fromUtf8("0.250 \u20ac/kWh"));
    // The energy is in watt hours and the tariff is per kilowatt hour: 12996 / 1000 * 1.0 =
    // 12.996, rounded to 13.00.
    EXPECT_EQ(formatting::formatEnergyCost(12996.0f, 1.0f, euro), QString::fromUtf8("13.00 \u20ac"));
    EXPECT_EQ(formatting::formatEnergyCost(-5000.0f, 0.25f, QStringLiteral("$")), QStringLiteral("-1.25 $"));
    // Unlike a reading, a cost does not show OL for infinity: it gets the same dashes as NaN, laid
    // out with two decimals.
    EXPECT_EQ(formatting::formatEnergyCost(INF, 0.25f, QStringLiteral("$")),
              QString::fromUtf8("\u2012.\u2012\u2012 $"));
    EXPECT_EQ(formatting::formatEnergyCost(NaN, 0.25f, QStringLiteral("$")),
              QString::fromUtf8("\u2012.\u2012\u2012 $"));
}

// The value is divided by the prefix of the range before its digits are counted. In the last case
// 123456 A becomes 123.456 kA, which needs three digits where two are allowed, so OL takes the
// place of the number.
TEST_F(ValueFormattingTest, ScaledValuesTakeThePrefixOfTheirRange)
{
    const model::MeasurementType& power = model::Measured::ACTIVE_POWER;
    EXPECT_EQ(formatting::formatScaledValue(power, 1500.0f, 4000.0f, 4, true), QStringLiteral("1.500 kW"));
    EXPECT_EQ(formatting::formatScaledUnit(power, 1500.0f, 4000.0f), QStringLiteral("kW"));
    // An infinite range is what the label shows; no range shows dashes.
    EXPECT_EQ(formatting::formatScaledValue(power, 1500.0f, INF, 4, false), QStringLiteral("OL"));
    EXPECT_TRUE(formatting::formatScaledValue(power, 1500.0f, 0.0f, 4, false).startsWith(QChar(0x2012)));
    // The prefix stays on a value too wide for the digits.
    EXPECT_EQ(formatting::formatScaledValue(model::Measured::CURRENT, 123456.0f, 1000.0f, 2, true),
              QStringLiteral("OL kA"));
}

TEST_F(ValueFormattingTest, AuxUnitsFollowTheSensors)
{
    nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // A unit that fills its whole field has no terminating zero.
    const wchar_t full[9] = {L'a', L'b', L'c', L'd', L'e', L'f', L'g', L'h', L'i'};
    // Fills all nine characters, so a reader that looked for a terminating zero would run past the
    // field. The expected text further down has exactly these nine.
    std::copy(std::begin(full), std::end(full), config.aux.customSensors[2].unit);
    // Custom type 3 refers to customSensors[2], the sensor whose unit was just filled in.
    config.aux.auxType[0] = nivra_system::AUX_TYPE_CUSTOM_3;
    config.aux.auxType[1] = nivra_system::AUX_TYPE_59QA_CELSIUS;
    formatting::loadCustomAuxUnits(config);
    EXPECT_EQ(formatting::unitText(19), QStringLiteral("Unit1"));
    EXPECT_EQ(formatting::unitText(21), QStringLiteral("abcdefghi"));
    // In a configuration the custom unit ids follow the sensor: 19 is the first custom sensor, so
    // the third gets 19 + 2 = 21, whichever input uses it.
    EXPECT_EQ(model::Measured::AUX_1.getUnitId(), 21);
    EXPECT_EQ(model::Measured::AUX_2.getUnitId(), 17);

    // A stored session's sensors: the plain input keeps unit id 19 as it is.
    nivra_system::AUX_CONFIG session = config.aux;
    session.auxType[0] = nivra_system::AUX_TYPE_PLAIN_10V;
    // For a session the id follows the input instead: the second input gets 19 + 1 = 20, and the
    // text of its sensor is stored under that id. The first input is not custom, so the text of id
    // 19 stays.
    session.auxType[1] = nivra_system::AUX_TYPE_CUSTOM_3;
    formatting::setSessionAuxUnits(session);
    EXPECT_EQ(formatting::unitText(19), QStringLiteral("Unit1"));
    EXPECT_EQ(formatting::unitText(20), QStringLiteral("abcdefghi"));
    EXPECT_EQ(model::Measured::AUX_1.getUnitId(), 1);
    EXPECT_EQ(model::Measured::AUX_2.getUnitId(), 20);

    // Without a configuration source the defaults come back.
    formatting::loadCustomAuxUnits();
    EXPECT_EQ(formatting::unitText(20), QStringLiteral("Unit2"));
    EXPECT_EQ(model::Measured::AUX_1.getUnitId(), 1);
}

} // namespace
