/*
 * Draws pies of known values and probes pixels to see which slice covers which angle, what is
 * drawn when there is nothing to divide, and how the disc fits a widget that is not square. Values
 * and size are set first and the widget is grabbed afterwards.
 */
#include "charts/piechartwidget.h"

#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QtMath>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

class PieChartTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    // The pixel at `degrees` (counter-clockwise from three o'clock) on a
    // circle of `fraction` of the pie's radius.
    static QColor at(const nivra_test::WidgetGrab& grab, int size, double degrees, double fraction = 0.6)
    {
        const double centre = size / 2.0;
        // The disc keeps 5 pixels free on either side. For a size of 120 its radius is 55, and the
        // default probe lies 33 pixels from the centre: 90 degrees is pixel (60, 27). The sine is
        // subtracted because rows count downwards.
        const double radius = (size - 10) / 2.0 * fraction;
        const double a = qDegreesToRadians(degrees);
        return grab.colourAt(QPoint(qRound(centre + radius * std::cos(a)), qRound(centre - radius * std::sin(a))));
    }

    nivra_ui::PieChartWidget pie;
};

TEST_F(PieChartTest, SlicesFollowTheMagnitudesClockwiseFromTwelveOClock)
{
    pie.setFixedSize(120, 120);
    // The sign is dropped: of a total of 4, red takes three quarters, 270 degrees, and green 90.
    // The angles probed below stay a few degrees off the borders between slices.
    pie.setValues(-3.0f, Qt::red, 1.0f, Qt::green, 0.0f, Qt::blue);
    const nivra_test::WidgetGrab grab(&pie);
    // Red: start 3600 (225 degrees) over -4320, so from 225 down to -45
    // degrees through twelve o'clock; green from -45 down to -135.
    for (double degrees : {220.0, 180.0, 90.0, 0.0, -40.0})
        EXPECT_EQ(QColor(Qt::red), at(grab, 120, degrees)) << degrees;
    for (double degrees : {230.0, 270.0, 310.0})
        EXPECT_EQ(QColor(Qt::green), at(grab, 120, degrees)) << degrees;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_NE(QColor(Qt::blue), grab.colourAt(QPoint(x, y)));
}

TEST_F(PieChartTest, NothingToDivideDrawsOnlyABlackCircle)
{
    pie.setFixedSize(120, 120);
    // Zero, negative zero and not a number all contribute nothing, so the total is empty.
    pie.setValues(0.0f, Qt::red, NOT_A_NUMBER, Qt::green, -0.0f, Qt::blue);
    const nivra_test::WidgetGrab grab(&pie);
    const QColor background = grab.colourAt(QPoint(60, 60));
    EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(60, 4)));
    EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(4, 60)));
    EXPECT_EQ(QColor(Qt::black), grab.colourAt(QPoint(115, 60)));
    EXPECT_EQ(background, grab.colourAt(QPoint(60, 1)));
    EXPECT_EQ(background, grab.colourAt(QPoint(40, 40)));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const QColor c = grab.colourAt(QPoint(x, y));
            // Equal components mean a shade of grey, which allows for smoothed edges of the circle
            // but for none of the three slice colours.
            ASSERT_EQ(c.red(), c.green()) << x << "," << y;
            ASSERT_EQ(c.green(), c.blue()) << x << "," << y;
        }
}

TEST_F(PieChartTest, TheSmallerSideSetsTheDiameter)
{
    pie.setFixedSize(100, 60);
    // A single value fills the whole circle, so any probe within 25 pixels of the centre should be
    // red unless it hits the edge line.
    pie.setValues(1.0f, Qt::red, 0.0f, Qt::green, 0.0f, Qt::blue);
    const nivra_test::WidgetGrab grab(&pie);
    // A disc of diameter 50 at (5, 5), centre (30, 30); its one slice's
    // white edge runs from the centre straight down.
    EXPECT_EQ(QColor(Qt::red), grab.colourAt(QPoint(30, 10)));
    EXPECT_EQ(QColor(Qt::red), grab.colourAt(QPoint(9, 30)));
    EXPECT_EQ(QColor(Qt::red), grab.colourAt(QPoint(51, 30)));
    EXPECT_NE(QColor(Qt::red), grab.colourAt(QPoint(58, 30)));
    EXPECT_NE(QColor(Qt::red), grab.colourAt(QPoint(30, 58)));
    // The spare width stays empty on the right, as the disc is not centred in the widget.
    EXPECT_NE(QColor(Qt::red), grab.colourAt(QPoint(80, 30)));
}

} // namespace
