/*
 * Runs the power detail page alone, without the screen that normally hosts it. A test puts a
 * wiring into the DSP configuration buffer, tells the page which table view to show, and reads the
 * outcome from the page's row accessors and from child widgets found by object name. The buffer is
 * shared by the whole process and the rows depend on both inputs, so the wiring goes in before the
 * view is set. Measured values come last: they are fed to two reading containers, and the page
 * then draws on these.
 */
#include "screens/power/powerdetailpage.h"

#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "model/fundamentalpowerreadings.h"
#include "model/measured.h"
#include "model/powerreadings.h"
#include "powerpagefixture.h"
#include "support/guiapplication.h"
#include "widgets/simplereadingwidget.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMutexLocker>

#include <gtest/gtest.h>

using namespace model;
using nivra_ui::PowerDetailPage;

namespace {

// Indexed by row: 0 to 2 are the frames on the left, 3 is the one on the right. The same names
// appear as id selectors in the expected style sheets, so a renamed frame has to change here and
// there together.
const char* const FRAMES[] = {"horizontalFrameValue1", "horizontalFrameValue2", "horizontalFrameValue3",
                              "verticalFrameValuesRight"};

// By the time a test body runs, the base class has put wiring 1 into the buffer and built `page`.
// The helpers take rows from 0, while the object names count from 1: row 3 is "labelValue4" and
// "widgetValue4".
class PowerDetailPageTest : public nivra_test::PowerPageTest<PowerDetailPage>
{
protected:
    // The phase labels belong to Measured, not to the page, and the base class sets them before it
    // builds the page. Expected texts such as "L1:" rest on this choice.
    PowerDetailPageTest() : PowerPageTest(nivra_system::PHASE_LABELS_L123) { }

    QLabel* rowLabel(int row) const { return child<QLabel>(QStringLiteral("labelValue%1").arg(row + 1)); }
    nivra_ui::SimpleReadingWidget* rowWidget(int row) const
    {
        return child<nivra_ui::SimpleReadingWidget>(QStringLiteral("widgetValue%1").arg(row + 1));
    }
    // Returns the whole style sheet, so the comparison covers selector, width and colour at once,
    // down to the spaces and the semicolon.
    QString border(int row) const { return child<QFrame>(QString::fromLatin1(FRAMES[row]))->styleSheet(); }
    // The widths a row's reading widget gives its value and unit frames.
    int readingWidth(int row) const { return rowWidget(row)->findChild<QFrame*>("frameReading")->maximumWidth(); }
    // A maximum width is a limit set on the frame and can be read without a layout pass. The page
    // is never shown in these tests, so the actual width would say little.
    int unitWidth(int row) const { return rowWidget(row)->findChild<QFrame*>("frameUnitAndSymbol")->maximumWidth(); }
    QString valueText(int row) const { return rowWidget(row)->findChild<QLabel*>("labelValue")->text(); }
    QString title() const { return child<QLabel>(QStringLiteral("labelPageTitle"))->text(); }
    QString titleStyle() const { return child<QLabel>(QStringLiteral("labelPageTitle"))->styleSheet(); }
};

TEST_F(PowerDetailPageTest, StartsEmptyUnderItsPlaceholderTitle)
{
    EXPECT_EQ(QSize(480, 213), page->size());
    EXPECT_EQ("Displacement Power Factor Fwd/Rev:", title());
    for (int row = 0; row < PowerDetailPage::ROW_COUNT; ++row) {
        EXPECT_EQ(MEASUREMENT_NONE, page->rowType(row));
        EXPECT_FALSE(page->isRowAvailable(row));
        // isHidden() asks whether the widget itself was hidden. isVisible() would not do here: it
        // is false for any child of a page that is not shown.
        EXPECT_TRUE(rowLabel(row)->isHidden()) << row;
        EXPECT_TRUE(rowWidget(row)->isHidden()) << row;
    }
    // The left values are large and right aligned, the total larger still.
    EXPECT_EQ(2, rowWidget(0)->sizeMode());
    EXPECT_EQ(nivra_ui::SimpleReadingWidget::ALIGN_RIGHT, rowWidget(2)->alignment());
    EXPECT_EQ(3, rowWidget(3)->sizeMode());
}

// All cases run in order on one page, so each also checks that nothing of the previous one is
// left. Wiring 2 shows all four rows, for instance, and the next case, view 9 under wiring 0, has
// to hide them again.
TEST_F(PowerDetailPageTest, TableViewsChooseRowsLabelsTitleAndFrames)
{
    // The arrays are indexed by row. Views 0 and 7 spread one quantity over the four channels and
    // name the channel in the row label; views 10, 15 and 9 spread four quantities over one
    // channel and name it in the title. An unavailable row keeps its channel's colour in the
    // border but with a width of 0px, as "#898b90" for row 2 of the first case.
    const struct
    {
        int view;
        int topology;
        MEASUREMENT types[4];
        CHANNEL channels[4];
        bool available[4];
        const char* labels[4];
        const char* title;
        const char* titleStyle;
        const char* borders[4];
    } cases[] = {
        // One phase and the total: the others hidden without a border.
        {0,
         11,
         {ACTIVE_POWER, ACTIVE_POWER, ACTIVE_POWER, ACTIVE_POWER},
         {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_TOTAL},
         {true, false, false, true},
         {"L1:", "L2:", "L3:", "Total:"},
         "Active Power:",
         "color: black; font-weight: normal; font-size: 12px;",
         {"#horizontalFrameValue1 { border: 2px solid #98442f;}",
          "#horizontalFrameValue2 { border: 0px solid #000000;}",
          "#horizontalFrameValue3 { border: 0px solid #898b90;}",
          "#verticalFrameValuesRight { border: 2px solid #640064;}"}},
        {7,
         1,
         {FUNDAMENTAL_POWER_FACTOR_COMBINED, FUNDAMENTAL_POWER_FACTOR_COMBINED, FUNDAMENTAL_POWER_FACTOR_COMBINED,
          FUNDAMENTAL_POWER_FACTOR_COMBINED},
         {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_TOTAL},
         {true, true, true, true},
         {"L1:", "L2:", "L3:", "Total:"},
         "Displacement Power Factor:",
         "color: black; font-weight: normal; font-size: 12px;",
         {"#horizontalFrameValue1 { border: 2px solid #98442f;}",
          "#horizontalFrameValue2 { border: 2px solid #000000;}",
          "#horizontalFrameValue3 { border: 2px solid #898b90;}",
          "#verticalFrameValuesRight { border: 2px solid #640064;}"}},
        // One channel: its four quantities framed in its colour under a
        // bold title; the active power is the large value.
        {10,
         1,
         {APPARENT_POWER, REACTIVE_POWER, POWER_FACTOR_COMBINED, ACTIVE_POWER},
         {CHANNEL_C, CHANNEL_C, CHANNEL_C, CHANNEL_C},
         {true, true, true, true},
         {"", "", "", ""},
         "L3:",
         "color: #898b90; font-weight: bold; font-size: 14px;",
         {"#horizontalFrameValue1 { border: 2px solid #898b90;}",
          "#horizontalFrameValue2 { border: 2px solid #898b90;}",
          "#horizontalFrameValue3 { border: 2px solid #898b90;}",
          "#verticalFrameValuesRight { border: 2px solid #898b90;}"}},
        // The total of a delta wiring; its fundamental power factor.
        {15,
         2,
         {FUNDAMENTAL_APPARENT_POWER, FUNDAMENTAL_REACTIVE_POWER, FUNDAMENTAL_POWER_FACTOR_COMBINED,
          FUNDAMENTAL_ACTIVE_POWER},
         {CHANNEL_TOTAL, CHANNEL_TOTAL, CHANNEL_TOTAL, CHANNEL_TOTAL},
         {true, true, true, true},
         {"", "", "", ""},
         "Total:",
         "color: #640064; font-weight: bold; font-size: 14px;",
         {"#horizontalFrameValue1 { border: 2px solid #640064;}",
          "#horizontalFrameValue2 { border: 2px solid #640064;}",
          "#horizontalFrameValue3 { border: 2px solid #640064;}",
          "#verticalFrameValuesRight { border: 2px solid #640064;}"}},
        // Phase B of a single-phase wiring is not measured at all.
        {9,
         0,
         {APPARENT_POWER, REACTIVE_POWER, POWER_FACTOR_COMBINED, ACTIVE_POWER},
         {CHANNEL_B, CHANNEL_B, CHANNEL_B, CHANNEL_B},
         {false, false, false, false},
         {"", "", "", ""},
         "L2:",
         "color: #000000; font-weight: bold; font-size: 14px;",
         {"#horizontalFrameValue1 { border: 0px solid #000000;}",
          "#horizontalFrameValue2 { border: 0px solid #000000;}",
          "#horizontalFrameValue3 { border: 0px solid #000000;}",
          "#verticalFrameValuesRight { border: 0px solid #000000;}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // The expected availability is that of the wiring in the buffer when setView() runs, so
        // these two calls must not change places.
        setWiring(c.topology);
        page->setView(c.view);
        EXPECT_EQ(c.title, title());
        EXPECT_EQ(c.titleStyle, titleStyle());
        for (int row = 0; row < PowerDetailPage::ROW_COUNT; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(c.types[row], page->rowType(row));
            EXPECT_EQ(c.channels[row], page->rowChannel(row));
            EXPECT_EQ(c.available[row], page->isRowAvailable(row));
            // Label and widget have to follow the availability together; a label left behind would
            // name a value that is not there.
            EXPECT_EQ(!c.available[row], rowLabel(row)->isHidden());
            EXPECT_EQ(!c.available[row], rowWidget(row)->isHidden());
            EXPECT_EQ(QString::fromUtf8(c.labels[row]), rowLabel(row)->text());
            EXPECT_EQ(c.borders[row], border(row));
        }
    }
    // Row labels carry the channel's colour, or black without one.
    page->setView(0);
    // The last case left wiring 0 in the buffer. Phase A is measured under it, and its label takes
    // the colour of the channel.
    EXPECT_EQ("color: #98442f;", rowLabel(0)->styleSheet());
    page->setView(8);
    // View 8 shows a single channel, which the title names, so the row labels have no channel of
    // their own to take a colour from.
    EXPECT_EQ("color: black;", rowLabel(0)->styleSheet());
}

TEST_F(PowerDetailPageTest, ColumnWidthsFollowTheView)
{
    // `left` is the limit of the value frame in rows 0 to 2, `unit` that of the unit frame in all
    // four rows. The power factor tables 3 and 7 narrow the unit to 25; the single-channel views
    // 8, 11 and 15 widen the value from 176 to 196.
    const struct
    {
        int view;
        int left;
        int unit;
    } cases[] = {
        {0, 176, 52},
        {3, 176, 25},
        {7, 176, 25},
        {8, 196, 52},
        // The total's power factor sits in a row, so the unit keeps 52.
        {11, 196, 52},
        {15, 196, 52},
        {21, 176, 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // The wiring stays as the fixture set it. The sequence matters: going from view 7 to view
        // 8 has to bring the unit frame back from 25 to 52.
        page->setView(c.view);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(c.left, readingWidth(row)) << row;
        // The right-hand value has the same limit in every case, whatever happens to the left
        // column.
        EXPECT_EQ(215, readingWidth(3));
        for (int row = 0; row < PowerDetailPage::ROW_COUNT; ++row)
            EXPECT_EQ(c.unit, unitWidth(row)) << row;
    }
}

TEST_F(PowerDetailPageTest, PageOfAnotherGroupKeepsTheRowsButRenewsAvailability)
{
    page->setView(9);
    // Without this starting width the 176 expected at the end would not show that view 17 changed
    // anything.
    ASSERT_EQ(196, readingWidth(0));
    // Phase B is not measured under the new wiring; the table view of the
    // power table comes with it.
    setWiring(0);
    // View 17 is the table of fundamental values, not a detail view. Types, channels and title
    // therefore stay those of view 9, while the availability is worked out again under wiring 0
    // and the value frames go back to the table width.
    page->setView(17);
    for (int row = 0; row < PowerDetailPage::ROW_COUNT; ++row) {
        EXPECT_EQ(CHANNEL_B, page->rowChannel(row));
        EXPECT_FALSE(page->isRowAvailable(row));
        EXPECT_TRUE(rowWidget(row)->isHidden());
    }
    EXPECT_EQ(APPARENT_POWER, page->rowType(0));
    EXPECT_EQ("L2:", title());
    EXPECT_EQ(176, readingWidth(0));
}

// The inputs differ for each channel and each container: 1000, 2000, 3000 and 4000 for the active
// power, 500 to 2000 for its fundamental. A mixed-up row or container then shows up as a text that
// should have changed or should have stayed.
TEST_F(PowerDetailPageTest, ValuesReachOnlyTheShownRows)
{
    PowerReadings power;
    FundamentalPowerReadings fundamental;
    kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
    live.timestamp = {400000000u, 0u};
    for (int i = 0; i < 4; ++i) {
        live.activePower[i] = 1000.0f * float(i + 1);
        live.fundamentalActivePower[i] = 500.0f * float(i + 1);
    }
    // Captures `live` by reference, so a later feed() sends the edited record. Each container is
    // updated under its own mutex, and the lock ends with the loop pass, before the page is asked
    // to update.
    const auto feed = [&] {
        for (MeasurementReadingContainer* container : {static_cast<MeasurementReadingContainer*>(&power),
                                                       static_cast<MeasurementReadingContainer*>(&fundamental)}) {
            QMutexLocker lock(&container->mutex());
            container->updateValues(live);
        }
    };
    feed();
    page->setView(0);
    page->updateValues(&power, &fundamental);
    const QString phaseB = valueText(1);
    EXPECT_FALSE(phaseB.isEmpty());
    EXPECT_NE(valueText(0), phaseB);

    // Phase B drops out: its widget is hidden and keeps its last text.
    setWiring(11);
    // The view number is the same as before; it is set again so that the rows are worked out under
    // the new wiring, which leaves phase A and the total.
    page->setView(0);
    // Both phases get new values, but one text may change: A goes from 1000 to 2222, while the
    // 7777 of the hidden phase B must not appear.
    live.activePower[1] = 7777.0f;
    live.activePower[0] = 2222.0f;
    const QString before = valueText(0);
    feed();
    page->updateValues(&power, &fundamental);
    EXPECT_EQ(phaseB, valueText(1));
    const QString rms = valueText(0);
    EXPECT_NE(before, rms);

    // The fundamental view takes its readings from the other container.
    page->setView(4);
    // Nothing is fed in between. Row 0 now has to show the 500 already held by the fundamental
    // container instead of the 2222 of the other one.
    page->updateValues(&power, &fundamental);
    EXPECT_EQ(FUNDAMENTAL_ACTIVE_POWER, page->rowType(0));
    EXPECT_NE(rms, valueText(0));
}

} // namespace
