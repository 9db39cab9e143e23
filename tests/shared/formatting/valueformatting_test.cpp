#include "formatting/valueformatting.h"

#include "model/measurementreading.h"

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
        if (!QCoreApplication::instance())
            static QCoreApplication app(argc, argv);
    }
};

TEST_F(ValueFormattingTest, ReadingValuesAsThePageShowsThem)
{
    struct Case
    {
        model::READING reading;
        float range;
        float value;
        bool absolute;
        const char* value4;   // maxDigits 4, ASCII dashes, without unit
        const char* withUnit; // maxDigits 4, figure dashes, with unit
    };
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
    current.setRange(0.5f);
    current.setValue(0.25f, false);
    EXPECT_EQ(formatting::formatReadingUnit(current), QStringLiteral("mA"));
    model::MeasurementReading pf(model::READING_PF_CMB_A, 0.5f);
    EXPECT_EQ(formatting::formatReadingUnit(pf), QStringLiteral("PF"));
    EXPECT_EQ(formatting::unitText(24), QString());
    EXPECT_EQ(formatting::unitText(-1), QString());
    EXPECT_EQ(formatting::prefixText(-6), QString(QChar(0x00b5)));
    EXPECT_EQ(formatting::prefixText(2), QString());
    EXPECT_EQ(formatting::integerDigitCount(999.9f), 3);
    EXPECT_EQ(formatting::integerDigitCount(0.5f), 1);
    EXPECT_EQ(formatting::invalidValueText(1, 4, 5, true), QStringLiteral("---.-"));
}

} // namespace
