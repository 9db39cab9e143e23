/*
 * Checks the settings object that describes a chart's curves, and the function that derives its
 * vertical range. Curves are stored under a reading as key; setChannel either stores a whole curve
 * or, given one of the Measured channels, refreshes the look of a curve already there. Title,
 * first nominal value and first range factor are then derived from the stored curves, while the
 * minimum and maximum pointers depend on chart number and mode. computeYRange is tested apart from
 * the settings, on plain numbers.
 */
#include "chart/chartsettings.h"

#include "model/measured.h"

#include <gtest/gtest.h>

namespace {

using chart::ChartChannel;
using chart::ChartSettings;
using model::Measured;

ChartChannel curve(float nominal, float rangeFactor, model::READING reading)
{
    ChartChannel c;
    c.name = QStringLiteral("curve");
    c.nominal = nominal;
    c.rangeFactor = rangeFactor;
    c.reading = reading;
    c.channel = 0;
    return c;
}

TEST(ChartSettings, AbsentKeyGivesTheDefaultCurveAndRefreshAddsNothing)
{
    ChartSettings settings(0, &Measured::CURRENT, 0, 1, 5, 10);
    // This overload updates an existing entry only. If it created one, a chart would gain a curve
    // with a name and colours but no nominal value or reading.
    settings.setChannel(model::READING_V_BN, Measured::CHANNEL_B);
    EXPECT_TRUE(settings.getChannels().isEmpty());
    EXPECT_EQ(0.0f, settings.getFirstNominal());
    EXPECT_EQ(10.0f, settings.getFirstRangeFactor());

    // Looking up an absent key returns a placeholder curve, so callers get something drawable
    // without testing for presence first.
    const ChartChannel c = settings.getChannel(model::READING_V_AN);
    EXPECT_EQ(QStringLiteral("???"), c.name);
    EXPECT_EQ(QColor(Qt::black), c.colour);
    EXPECT_EQ(QColor(Qt::lightGray), c.colour2);
    EXPECT_EQ(QColor(Qt::lightGray), c.colour3);
    EXPECT_EQ(0.0f, c.nominal);
    EXPECT_EQ(10.0f, c.rangeFactor);
    EXPECT_EQ(83, c.reading);
    EXPECT_EQ(16, c.channel);
}

TEST(ChartSettings, RefreshTakesNameAndColoursButKeepsTheRest)
{
    ChartSettings settings(0, &Measured::VOLTAGE, 0, 1, 5, 10);
    // Key and reading differ on purpose of the checks below: the curve is stored under V_BN but
    // carries V_AB, and it goes in before the lower key V_AN.
    settings.setChannel(model::READING_V_BN, curve(230.0f, 2.0f, model::READING_V_AB));
    settings.setChannel(model::READING_V_AN, curve(120.0f, 3.0f, model::READING_V_AN));
    settings.setChannel(model::READING_V_AN, Measured::CHANNEL_A); // #98442f, "L1"

    const ChartChannel c = settings.getChannel(model::READING_V_AN);
    EXPECT_EQ(QStringLiteral("L1"), c.name);
    EXPECT_EQ(QColor(0x98, 0x44, 0x2f), c.colour);
    EXPECT_EQ(QColor(0x98, 0x44, 0x2f, 191), c.colour2);
    // The third colour is halfway to white, with integer division: 0x98, 0x44 and 0x2f become 203,
    // 161 and 151. The second keeps the base colour, and both share the alpha of 191.
    EXPECT_EQ(QColor((0x98 + 255) / 2, (0x44 + 255) / 2, (0x2f + 255) / 2, 191), c.colour3);
    EXPECT_EQ(120.0f, c.nominal);
    EXPECT_EQ(model::READING_V_AN, c.reading);
    // The lowest key decides, whatever the order of insertion.
    EXPECT_EQ(120.0f, settings.getFirstNominal());
    EXPECT_EQ(3.0f, settings.getFirstRangeFactor());
    // The list holds the keys in ascending order, not the readings inside the curves; otherwise
    // V_AB would appear in place of V_BN.
    EXPECT_EQ((QList<model::READING>{model::READING_V_AN, model::READING_V_BN}), settings.getChannels());
}

TEST(ChartSettings, VoltageChartTitleFollowsItsCurves)
{
    const QString lineToLine = Measured::VOLTAGE_P_P.getName();
    const QString lineToNeutral = Measured::VOLTAGE_P_N.getName();
    // The title checks prove something only while the two names differ, hence an assertion that
    // stops the test.
    ASSERT_NE(lineToLine, lineToNeutral);

    ChartSettings settings(2, &Measured::VOLTAGE, 0, 1, 5, 10);
    EXPECT_EQ(lineToNeutral, settings.getTitle());
    for (model::READING r : {model::READING_V_AB, model::READING_V_BC, model::READING_V_CA})
        settings.setChannel(r, curve(400.0f, 2.0f, r));
    EXPECT_EQ(lineToLine, settings.getTitle());
    // Without this the line-to-line curves would stay beside the new ones, and the title would be
    // judged on a mixture.
    settings.clearChannels();
    for (model::READING r : {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN})
        settings.setChannel(r, curve(230.0f, 2.0f, r));
    EXPECT_EQ(lineToNeutral, settings.getTitle());

    // Only the general voltage type adapts its title. A current chart keeps its type's name even
    // with a line-to-line voltage curve in it.
    ChartSettings current(3, &Measured::CURRENT, 0, 1, 5, 10);
    current.setChannel(model::READING_V_AB, curve(1.0f, 2.0f, model::READING_V_AB));
    EXPECT_EQ(Measured::CURRENT.getName(), current.getTitle());
}

TEST(ChartSettings, PointersOnlyOnHistoryChartsAndNoMinimumOnSomeCharts)
{
    // Mode 1 is necessary for a pointer but not sufficient: charts 3, 4, 12 and 13 lose the
    // minimum, and chart 24 gets neither although 23 gets both.
    struct Case
    {
        int chart, mode;
        bool min, max;
    } cases[] = {
        {3, 1, false, true}, {4, 1, false, true}, {12, 1, false, true}, {13, 1, false, true},
        {0, 1, true, true},  {23, 1, true, true}, {3, 0, false, false}, {0, 0, false, false},
        {0, 2, false, false}, {24, 1, false, false},
    };
    for (const Case& c : cases) {
        ChartSettings settings(c.chart, &Measured::CURRENT, c.mode, 1, 5, 10);
        EXPECT_EQ(c.min, settings.hasMinPointer()) << c.chart << " mode " << c.mode;
        EXPECT_EQ(c.max, settings.hasMaxPointer()) << c.chart << " mode " << c.mode;
    }
}

TEST(ComputeYRange, Cases)
{
    // With centre 1 and span 10 a signed range is 1 - 5 to 1 + 5, that is -4..6. An unsigned one
    // may not start at -4, so it is moved up whole to 0..10 rather than cut to 0..6. Sign mode 1
    // looks at the incoming minimum even when the range is not taken from the data, so that
    // argument has to be meaningful in both cases.
    struct Case
    {
        const char* what;
        float min, max;
        bool fromData;
        float centre, span;
        int chart, signMode;
        float wantMin, wantMax;
    } cases[] = {
        {"power factor ignores the data", -50.0f, 80.0f, true, 1.0f, 10.0f, 22, 0, -1.0f, 1.0f},
        {"power factor without data", 0.0f, 0.0f, false, 0.0f, 10.0f, 17, 2, -1.0f, 1.0f},
        {"unsigned without data clamps at zero", 0.0f, 0.0f, false, 1.0f, 10.0f, 0, 0, 0.0f, 10.0f},
        {"signed without data centres", 0.0f, 0.0f, false, 1.0f, 10.0f, 0, 2, -4.0f, 6.0f},
        {"sign mode 1 turns signed on negative data", -1.0f, 0.0f, false, 1.0f, 10.0f, 0, 1, -4.0f, 6.0f},
    };
    for (const Case& c : cases) {
        float min = c.min, max = c.max;
        chart::computeYRange(min, max, c.fromData, c.centre, c.span, 5, c.chart, c.signMode, false);
        // Exact comparison is fine, as these small whole numbers have exact float representations.
        EXPECT_EQ(c.wantMin, min) << c.what;
        EXPECT_EQ(c.wantMax, max) << c.what;
    }
}

TEST(ComputeYRange, FromDataFitsANiceRangeAroundTheData)
{
    struct Case
    {
        float min, max;
        int signMode;
    } cases[] = {{0.5f, 17.0f, 0}, {-3.0f, 17.0f, 1}, {-3.0f, 17.0f, 2}};
    for (const Case& c : cases) {
        float min = c.min, max = c.max;
        chart::computeYRange(min, max, true, 0.0f, 1.0f, 5, 0, c.signMode, false);
        // Only the enclosing of the data is required here; which round limits are chosen is left
        // open.
        EXPECT_LE(min, c.min) << c.signMode;
        EXPECT_GE(max, c.max) << c.signMode;
        if (c.signMode == 0) {
            EXPECT_GE(min, 0.0f) << "an unsigned type stays above zero";
        }
    }
}

} // namespace
