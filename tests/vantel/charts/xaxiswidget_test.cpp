/*
 * Checks the time axis by the colour of single pixels in a grabbed image. The widget is laid out
 * from the top down: the base line on row 0, ticks on rows 1 and 2, label text from row 3. setup()
 * has to come before the grab, or nothing is drawn, even with a label added.
 */
#include "charts/xaxiswidget.h"

#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <gtest/gtest.h>

namespace {

class XAxisTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);

    XAxisTest() { axis.setFixedSize(440, 20); }

    nivra_ui::XAxisWidget axis;
};

TEST_F(XAxisTest, KeysCountLeftwardsFromTheNewestColumn)
{
    axis.setup(0, 421, 421.0f, -1.0f);
    axis.setLabel(0, QStringLiteral("0min"));
    axis.setLabel(60, QStringLiteral("1min"));
    axis.setLabel(420, QStringLiteral("7min"));
    const nivra_test::WidgetGrab grab(&axis);
    const QColor black(Qt::black);
    const QColor background = grab.colourAt(QPoint(430, 1));
    // Key 0 is expected at column 421, key 60 at 360 and key 420 at 0, so larger keys lie further
    // left.
    for (int x : {421, 360, 0}) {
        EXPECT_EQ(black, grab.colourAt(QPoint(x, 1))) << x;
        EXPECT_EQ(black, grab.colourAt(QPoint(x, 2))) << x;
    }
    EXPECT_NE(black, grab.colourAt(QPoint(361, 2)));
    EXPECT_EQ(black, grab.colourAt(QPoint(200, 0))) << "base line";
    // The oldest label is kept inside the widget, not centred on its tick.
    const QRect oldest = grab.inkBounds(QRect(0, 3, 30, 17), background);
    ASSERT_FALSE(oldest.isNull());
    EXPECT_GE(oldest.left(), 2);
    EXPECT_LE(oldest.left(), 3);
    // Columns 340 to 379 surround the tick at 360, where "1min" belongs.
    EXPECT_FALSE(grab.inkBounds(QRect(340, 3, 40, 17), background).isNull());
}

TEST_F(XAxisTest, NothingBeforeSetup)
{
    axis.setLabel(0, QStringLiteral("0min"));
    EXPECT_TRUE(nivra_test::WidgetGrab(&axis).isBlank());
}

} // namespace
