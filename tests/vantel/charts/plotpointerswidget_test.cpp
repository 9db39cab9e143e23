/*
 * Feeds samples into the live trend ring and checks, from grabbed pixels, where the pointer is
 * drawn and when nothing is drawn. The fixture creates the ring first, then gives the widget its
 * settings and range. The widget is handed no sample directly: each test feeds the ring and grabs
 * the widget again.
 */
#include "charts/plotpointerswidget.h"

#include "chart/chartsettings.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/measured.h"
#include "support/guiapplication.h"
#include "support/ringfeeder.h"
#include "support/widgetgrab.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using nivra_test::RingFeeder;

class PlotPointersTest : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so this one stays first:
    // `pointers` is a QWidget and needs the application to exist.
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    PlotPointersTest()
        : settings(0, &model::Measured::FREQUENCY, 0, 1, 5, 10)
    {
        ring = model::LiveTrendBuffer::createInstance();
        ring->setCapacity(420);
        RingFeeder::start(*ring);
        chart::ChartChannel curve;
        curve.colour = QColor(Qt::red);
        curve.reading = model::READING_FREQ;
        settings.setChannel(model::READING_V_AN, curve);
        pointers.setFixedSize(15, 120);
        pointers.setChartSettings(&settings);
        pointers.setRange(0.0f, 100.0f);
    }
    ~PlotPointersTest() override { model::LiveTrendBuffer::BASE_InitSingleton_OF_ModelCircularBuffer::reset(); }

    model::LiveTrendBuffer* ring = nullptr;
    chart::ChartSettings settings;
    nivra_ui::PlotPointersWidget pointers;
    QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(PlotPointersTest, PointsAtTheNewestValue)
{
    RingFeeder::feed(*ring, t, 10.0f);
    RingFeeder::feed(*ring, t.addSecs(1), 50.0f);
    const nivra_test::WidgetGrab grab(&pointers);
    const QRect ink = grab.inkBounds(QRect(0, 0, 15, 120), grab.colourAt(QPoint(14, 0)));
    EXPECT_EQ(0, ink.left()) << "the tip touches the plot";
    EXPECT_EQ(8, ink.right());
    // Row 60 is the middle of 120 rows, as 50 is of 0..100; a pointer on the older sample, 10,
    // would sit much lower.
    EXPECT_NEAR(60, ink.center().y(), 1) << "centred on the value's row";
    EXPECT_EQ(QColor(Qt::red), grab.colourAt(QPoint(6, 60)));
}

TEST_F(PlotPointersTest, NothingWithoutAValidNewestValue)
{
    EXPECT_TRUE(nivra_test::WidgetGrab(&pointers).isBlank()) << "empty ring";
    RingFeeder::feed(*ring, t, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(nivra_test::WidgetGrab(&pointers).isBlank()) << "not a number";
    RingFeeder::feed(*ring, t.addSecs(1), 50.0f);
    ASSERT_FALSE(nivra_test::WidgetGrab(&pointers).isBlank());
    // The samples lie long in the past: the stream has stopped, fillers follow.
    ring->onDataCheckTimerTimeout();
    // The newest item is now one that was not received, so the 50 fed above no longer counts as
    // the newest value.
    ASSERT_FALSE(ring->getItem(ring->getCount() - 1).received);
    EXPECT_TRUE(nivra_test::WidgetGrab(&pointers).isBlank()) << "missing sample";
    pointers.setChartSettings(nullptr);
    EXPECT_TRUE(pointers.isHidden());
}

} // namespace
