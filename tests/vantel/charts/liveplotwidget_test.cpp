/*
 * Checks the live plot pixel by pixel: curves, gaps, infinities, the folded power factor scale,
 * the dotted grid and the watermark. A test sets up the plot with makePlot, feeds values into the
 * singleton trend ring and grabs the widget, then compares the curve's pixels as a set, so that
 * stray pixels fail as well as absent ones. Mapping from value to row is also tested directly,
 * without drawing. The plot and its settings can be set up repeatedly within a test.
 */
#include "charts/liveplotwidget.h"

#include "chart/chartsettings.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/measured.h"
#include "support/guiapplication.h"
#include "support/ringfeeder.h"
#include "support/widgetgrab.h"

#include <QSet>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace {

using nivra_test::RingFeeder;

const float INF = std::numeric_limits<float>::infinity();
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const QColor CURVE(Qt::red);

class LivePlotTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    LivePlotTest()
    {
        ring = model::LiveTrendBuffer::createInstance();
        ring->setCapacity(420);
        RingFeeder::start(*ring, 1000);
    }
    // The ring is a singleton, so without this the samples would carry over into the next test.
    ~LivePlotTest() override { model::LiveTrendBuffer::BASE_InitSingleton_OF_ModelCircularBuffer::reset(); }

    // A plot of `height` pixels (margin 10) with one red curve of the
    // frequency, range 0..100, so that value v lies on row height - 10 - v
    // when the height is 120.
    void makePlot(int chart, int width, int height, float minimum = 0.0f, float maximum = 100.0f)
    {
        settings.reset(new chart::ChartSettings(chart, &model::Measured::FREQUENCY, 0, 1, 5, 10));
        chart::ChartChannel curve;
        curve.colour = CURVE;
        // The curve is stored under a voltage key but reads the frequency, the value that the
        // feeder's short form is used for here.
        curve.reading = model::READING_FREQ;
        settings->setChannel(model::READING_V_AN, curve);
        plot.setFixedSize(width, height);
        plot.setChartSettings(settings.get());
        plot.setRange(minimum, maximum);
    }

    // Each value one second after the last; -1 delays the next one by half a
    // second more, a gap the ring fills with one filler.
    void feed(std::initializer_list<float> values)
    {
        for (float v : values) {
            // The value -1 is a signal here and cannot be fed as a sample. After 40, -1, 30 the
            // last two samples are 1500 ms apart. Not a number compares unequal to it and goes
            // into the ring like any other value.
            if (v == -1.0f) {
                t = t.addMSecs(500);
                continue;
            }
            t = t.addMSecs(1000);
            RingFeeder::feed(*ring, t, v);
        }
    }

    static QSet<QPair<int, int>> curvePixels(const nivra_test::WidgetGrab& grab)
    {
        QSet<QPair<int, int>> pixels;
        for (int y = 0; y < grab.size().height(); ++y)
            for (int x = 0; x < grab.size().width(); ++x)
                if (grab.colourAt(QPoint(x, y)) == CURVE)
                    pixels.insert(qMakePair(x, y));
        return pixels;
    }

    // Both rows are included; equal rows give a single pixel.
    static QSet<QPair<int, int>> column(int x, int fromRow, int toRow)
    {
        QSet<QPair<int, int>> pixels;
        for (int y = fromRow; y <= toRow; ++y)
            pixels.insert(qMakePair(x, y));
        return pixels;
    }

    model::LiveTrendBuffer* ring = nullptr;
    QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // Declared before the plot, so the plot, which was given a pointer to these settings, is
    // destroyed first.
    std::unique_ptr<chart::ChartSettings> settings;
    nivra_ui::LivePlotWidget plot;
};

TEST_F(LivePlotTest, OneColumnPerSampleOldestFirst)
{
    makePlot(0, 60, 120);
    feed({50.0f, 50.0f, 50.0f});
    const nivra_test::WidgetGrab grab(&plot);
    // Value 50 lies on row 60, and the first sample starts in column 1, right after the frame.
    EXPECT_EQ(column(1, 60, 60) | column(2, 60, 60) | column(3, 60, 60), curvePixels(grab));
}

TEST_F(LivePlotTest, StaircaseBreaksAtMissingSamplesAndNotANumber)
{
    makePlot(0, 60, 120);
    feed({50.0f, 40.0f, -1.0f, 30.0f, NOT_A_NUMBER, 20.0f});
    // Makes sure that the delay produced its filler: five values were fed, but the ring holds six
    // items with the filler third. It accounts for the empty column 3, and the value that is not a
    // number for column 5.
    ASSERT_EQ(6, ring->getCount());
    ASSERT_FALSE(ring->getItem(2).received);

    const nivra_test::WidgetGrab grab(&plot);
    // A jump draws the column between both rows; after a gap, a lone point.
    EXPECT_EQ(column(1, 60, 60) | column(2, 60, 70) | column(4, 80, 80) | column(6, 90, 90), curvePixels(grab));
}

TEST_F(LivePlotTest, InfinitiesReachTheEdges)
{
    makePlot(0, 60, 120);
    // Infinite values map to the widget's outer edges, rows 0 and 120, whereas finite values at
    // the ends of the range keep the margin of 10.
    EXPECT_EQ(0.0f, plot.mapValueToY(INF));
    EXPECT_EQ(120.0f, plot.mapValueToY(-INF));
    EXPECT_EQ(10.0f, plot.mapValueToY(100.0f));
    EXPECT_EQ(110.0f, plot.mapValueToY(0.0f));

    // Going to infinity and back draws two tall columns, since each sample is joined to the row of
    // the one before: column 2 climbs from row 60, column 3 returns to it.
    feed({50.0f, INF, 50.0f, -INF});
    const nivra_test::WidgetGrab grab(&plot);
    // Rows 0 and 119 belong to the frame, drawn over the curves.
    EXPECT_EQ(column(1, 60, 60) | column(2, 1, 60) | column(3, 1, 60) | column(4, 60, 118), curvePixels(grab));
}

TEST_F(LivePlotTest, UnmappableRangeDrawsNothing)
{
    const struct
    {
        // An empty range, a reversed one, two with an infinite end and one with an undefined end.
        float minimum, maximum;
    } ranges[] = {{5.0f, 5.0f}, {6.0f, 5.0f}, {-INF, 1.0f}, {0.0f, INF}, {NOT_A_NUMBER, 1.0f}};
    for (const auto& r : ranges) {
        makePlot(0, 60, 120, r.minimum, r.maximum);
        EXPECT_TRUE(std::isnan(plot.mapValueToY(1.0f))) << r.minimum << ".." << r.maximum;
        EXPECT_TRUE(std::isnan(plot.mapValueToY(INF)));
    }
    // The plot keeps the last range of the loop, so the drawing is checked with an undefined
    // minimum.
    feed({50.0f, INF, -INF});
    plot.addHorizontalGridLine(1.0f);
    const nivra_test::WidgetGrab grab(&plot);
    EXPECT_TRUE(curvePixels(grab).isEmpty());
    // The rectangle leaves out the frame, and an empty pixel in the middle serves as the
    // background colour.
    EXPECT_EQ(0, grab.inkPixels(QRect(1, 1, 57, 118), grab.colourAt(QPoint(30, 30))));
}

TEST_F(LivePlotTest, PowerFactorChartsFoldAroundTheMiddleLine)
{
    const struct
    {
        // Both 1 and -1 fall on the middle, row 60, and zero goes to the top. Distance from the
        // middle is 50 rows times what the magnitude lacks to 1: 0.9 lies 5 rows above it, -0.9
        // lies 5 rows below.
        float value, row;
    } cases[] = {{1.0f, 60.0f}, {-1.0f, 60.0f}, {0.9f, 55.0f}, {-0.9f, 65.0f}, {0.0f, 10.0f}};
    for (int chartId : {17, 22}) {
        makePlot(chartId, 60, 120, -1.0f, 1.0f);
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ(c.row, plot.mapValueToY(c.value)) << chartId << ": " << c.value;
    }
    makePlot(18, 60, 120, -1.0f, 1.0f);
    // On the plain scale 0.9 is 95 percent of the way from -1 to 1, hence 95 rows up from row 110.
    EXPECT_FLOAT_EQ(15.0f, plot.mapValueToY(0.9f)) << "the other power-factor charts do not fold";
}

TEST_F(LivePlotTest, DottedGridEveryFivePixels)
{
    makePlot(0, 60, 120);
    // Value 50 becomes row 60, whereas a vertical line is given directly as a pixel column.
    plot.addHorizontalGridLine(50.0f);
    plot.addVerticalGridLine(30);
    plot.addVerticalGridLine(58); // too close to the right edge
    const nivra_test::WidgetGrab grab(&plot);
    const QColor grid = nivra_ui::LivePlotWidget::gridColour();
    EXPECT_EQ(grid, grab.colourAt(QPoint(5, 60)));
    EXPECT_EQ(grid, grab.colourAt(QPoint(55, 60)));
    EXPECT_NE(grid, grab.colourAt(QPoint(7, 60)));
    // Vertical dots start at row 4 and go on in steps of 5, so 114 is hit and 6 is not.
    EXPECT_EQ(grid, grab.colourAt(QPoint(30, 4)));
    EXPECT_EQ(grid, grab.colourAt(QPoint(30, 114)));
    EXPECT_NE(grid, grab.colourAt(QPoint(30, 6)));
    EXPECT_NE(grid, grab.colourAt(QPoint(58, 4)));
    EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(58, 0))) << "frame";
    EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(58, 119))) << "frame";
    EXPECT_NE(QColor(Qt::black), grab.colourAt(QPoint(59, 0))) << "the last column is left out of the frame";
}

TEST_F(LivePlotTest, WatermarkFollowsTheHeightOnPowerFactorCharts)
{
    const struct
    {
        // The heights sit on both sides of the limits: above 160 the large image, above 80 the
        // middle one, otherwise the small one. Chart 18 comes last, so it also shows that the
        // style sheet left by chart 17 is cleared.
        int chart, height;
        const char* image;
    } cases[] = {
        {17, 161, "power-factor-watermark-large.png"}, {22, 160, "power-factor-watermark-middle.png"},
        {17, 81, "power-factor-watermark-middle.png"}, {17, 80, "power-factor-watermark.png"},
        {18, 161, nullptr},
    };
    for (const auto& c : cases) {
        makePlot(c.chart, 60, c.height, -1.0f, 1.0f);
        if (c.image)
            EXPECT_EQ(QStringLiteral("background-image: url(:/images/%1);background-repeat: no-repeat;"
                                     "background-position: center;")
                          .arg(QLatin1String(c.image)),
                      plot.styleSheet())
                << c.height;
        else
            EXPECT_TRUE(plot.styleSheet().isEmpty());
    }
    // The watermark does show behind the curves.
    makePlot(17, 220, 161, -1.0f, 1.0f);
    const nivra_test::WidgetGrab grab(&plot);
    // Nothing has been fed, so the ink inside the frame comes from the watermark.
    EXPECT_GT(grab.inkPixels(QRect(1, 1, 217, 159), grab.colourAt(QPoint(2, 2))), 100);
}

TEST_F(LivePlotTest, WithoutSettingsHiddenAndNothingMapped)
{
    makePlot(0, 60, 120);
    plot.setChartSettings(nullptr);
    EXPECT_TRUE(plot.isHidden());
    // The range of 0 to 100 is still set, yet without settings it is not used for mapping.
    EXPECT_TRUE(std::isnan(plot.mapValueToY(1.0f)));
}

} // namespace
