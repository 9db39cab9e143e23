/*
 * Renders a history plot into an image and checks single pixels, with the data coming from a fake
 * that overrides the plot's virtual getters. A test fills the fake's fields first and grabs the
 * widget afterwards. The last test bypasses the widget's own painting and passes marker lists
 * straight to the stacking routine, which rearranges them in place.
 */
#include "charts/historyplotwidget.h"

#include "chart/chartsettings.h"
#include "model/measured.h"
#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const QColor CURVE(Qt::red);

// A history plot over points of the test's own, so that the drawing is seen
// without a session behind it.
class FakeHistoryPlot : public nivra_ui::HistoryPlotWidget
{
public:
    QList<kova::KOVA_MIN_MAX_AVG> points;
    int computed = 0;
    bool computing = false;

    void stack(QList<nivra_ui::PointerMarker>& minMarkers, QList<nivra_ui::PointerMarker>& maxMarkers)
    {
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter painter(&image);
        drawPointerMarkers(painter, minMarkers, maxMarkers);
    }

protected:
    // Indexes past the end answer not a number, which the plot treats like a gap, so a test lists
    // just the leading points.
    kova::KOVA_MIN_MAX_AVG getPlotPoint(model::READING, int index) const override
    {
        return index < points.size() ? points.at(index)
                                     : kova::KOVA_MIN_MAX_AVG{NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER};
    }
    int getComputedPointCount() const override { return computed; }
    bool isComputing() const override { return computing; }
};

class HistoryPlotTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so the application object exists before the
    // plot, as a QWidget requires. The settings also precede the plot and so outlive it, which
    // matters because the plot is given their address.
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    HistoryPlotTest()
        : settings(0, &model::Measured::FREQUENCY, 1, 1, 5, 10)
    {
        chart::ChartChannel curve;
        curve.colour = CURVE;
        curve.colour3 = QColor(Qt::blue);
        curve.reading = model::READING_FREQ;
        settings.setChannel(model::READING_V_AN, curve);
        plot.setFixedSize(332, 120);
        plot.setChartSettings(&settings);
        plot.setRange(0.0f, 100.0f);
    }

    chart::ChartSettings settings;
    FakeHistoryPlot plot;
};

TEST_F(HistoryPlotTest, WhileComputingOnlyTheProgressBarAndTheFrame)
{
    // The points are there to be ignored: the first average, 50, would put the curve's colour on
    // (1, 60), where the bar is expected.
    plot.points = {{10.0f, 90.0f, 50.0f}, {10.0f, 90.0f, 50.0f}};
    plot.computing = true;
    plot.computed = 100;
    const nivra_test::WidgetGrab grab(&plot);
    const QColor progress = nivra_ui::HistoryPlotWidget::progressColour();
    EXPECT_EQ(progress, grab.colourAt(QPoint(98, 118)));
    EXPECT_EQ(progress, grab.colourAt(QPoint(1, 60)));
    EXPECT_NE(progress, grab.colourAt(QPoint(99, 60)));
    EXPECT_NE(progress, grab.colourAt(QPoint(50, 119)));
    EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(0, 60))) << "the frame is drawn over the bar";
}

TEST_F(HistoryPlotTest, BandsUnderAverageCurvesWithGaps)
{
    // The first band, 10 to 90, covers rows 100 up to 20 with its average on row 60. The last
    // covers rows 80 to 40 with its average at the band's lower end.
    plot.points = {{10.0f, 90.0f, 50.0f}, {20.0f, 80.0f, 40.0f}, {NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER},
                   {30.0f, 70.0f, 30.0f}};
    const nivra_test::WidgetGrab grab(&plot);
    const QColor band(Qt::blue);
    // Point i in column i + 1; value v on row 110 - v.
    EXPECT_EQ(CURVE, grab.colourAt(QPoint(1, 60)));
    EXPECT_EQ(band, grab.colourAt(QPoint(1, 20)));
    EXPECT_EQ(band, grab.colourAt(QPoint(1, 100)));
    EXPECT_EQ(CURVE, grab.colourAt(QPoint(2, 65))) << "the step down from 50 to 40";
    EXPECT_EQ(band, grab.colourAt(QPoint(2, 30)));
    EXPECT_TRUE(grab.isBlank(QRect(3, 1, 1, 118))) << "a gap";
    EXPECT_EQ(CURVE, grab.colourAt(QPoint(4, 80)));
    EXPECT_EQ(band, grab.colourAt(QPoint(4, 79))) << "after a gap a single point";
}

TEST_F(HistoryPlotTest, CrowdedMarkersStepTowardsThePlot)
{
    // The columns are out of order on purpose, as the result must be sorted by x. Columns 10, 11
    // and 12 crowd, so going left from 12 the rows are 111, 107 and 103. Maximum markers step the
    // other way, from 9 to 13.
    QList<nivra_ui::PointerMarker> minMarkers = {{12, 111, CURVE}, {10, 111, CURVE}, {11, 111, CURVE}, {30, 111, CURVE}};
    QList<nivra_ui::PointerMarker> maxMarkers = {{10, 9, CURVE}, {13, 9, CURVE}, {14, 9, CURVE}};
    plot.stack(minMarkers, maxMarkers);
    ASSERT_EQ(4, minMarkers.size());
    EXPECT_EQ(10, minMarkers[0].x);
    EXPECT_EQ(103, minMarkers[0].y);
    EXPECT_EQ(107, minMarkers[1].y);
    EXPECT_EQ(111, minMarkers[2].y) << "the rightmost of a crowd keeps its row";
    EXPECT_EQ(111, minMarkers[3].y);
    EXPECT_EQ(9, maxMarkers[0].y) << "three columns apart is not crowded";
    EXPECT_EQ(13, maxMarkers[1].y);
    EXPECT_EQ(9, maxMarkers[2].y);
}

} // namespace
