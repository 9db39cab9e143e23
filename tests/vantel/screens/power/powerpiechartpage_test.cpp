/*
 * Runs the energy page with the pie chart alone, from its untouched form to the drawn disc.
 * Synthetic live records are added up in an EnergyReadings object; a wiring and a measurement type
 * then choose the rows, and updateValues() fills them and the pie. No row is available before the
 * first setMeasurementType(), and the tests call it again after each new wiring, before they pass
 * on values. Results are read from labels, hidden flags and, for the pie, the pixels of a grabbed
 * image.
 */
#include "screens/power/powerpiechartpage.h"

#include "charts/piechartwidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/readings/energyreadings.h"
#include "powerpagefixture.h"
#include "support/guiapplication.h"
#include "support/widgetgrab.h"
#include "widgets/simplereadingwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

using namespace model;
using nivra_ui::PowerPieChartPage;

namespace {

// Indexed by the page's row number: phases A to C, total, forward, reverse. ROW_LABELS and the
// `rows` arrays of the table test use the same order, so the three must be changed together.
const char* const ROW_WIDGETS[] = {"widgetEnergyValueA",     "widgetEnergyValueB",  "widgetEnergyValueC",
                                   "widgetEnergyValueTotal", "widgetForwardEnergy", "widgetReverseEnergy"};
const char* const ROW_LABELS[] = {"labelEnergyTitleA",     "labelEnergyTitleB",  "labelEnergyTitleC",
                                  "labelEnergyTitleTotal", "labelForwardEnergy", "labelReverseEnergy"};

class PowerPieChartPageTest : public nivra_test::PowerPageTest<PowerPieChartPage>
{
protected:
    // The form itself says "L1". With ABC labels, an "A" found later shows that the page wrote the
    // label and did not just keep the form's text.
    PowerPieChartPageTest() : PowerPageTest(nivra_system::PHASE_LABELS_ABC) { }

    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    QString valueText(int row) const
    {
        return child<QWidget>(ROW_WIDGETS[row])->findChild<QLabel*>("labelValue")->text();
    }
    nivra_ui::PieChartWidget* pie() const { return child<nivra_ui::PieChartWidget>("widgetPieChart"); }

    // Ten seconds of live records, 3600 W on every phase (1 Wh a second).
    void accumulate(EnergyReadings& energy)
    {
        // A record counts for one second: the ten timestamps lie only nine seconds apart from
        // first to last, yet the page is expected to say "10 seconds". At 3600 W that makes 10 Wh
        // for each phase.
        for (uint32_t second = 0; second < 10; ++second) {
            kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
            live.timestamp = {400000000u + second, 0u};
            for (int phase = 0; phase < 3; ++phase) {
                live.activePower[phase] = 3600.0f;
                live.apparentPower[phase] = 3600.0f;
                live.nonActivePower[phase] = 3600.0f;
            }
            // The total is a channel of its own in the record and has to be supplied; 3 x 3600
            // gives 10800.
            live.activePower[3] = live.apparentPower[3] = live.nonActivePower[3] = 10800.0f;
            energy.updateValues(live);
        }
    }
};

TEST_F(PowerPieChartPageTest, ShowsItsFormUntilTheFirstType)
{
    EXPECT_EQ(QSize(480, 213), page->size());
    EXPECT_EQ("Active Energy", text("labelMeasurementTitle"));
    EXPECT_EQ("Elapsed Time = 10 days, 15 hours", text("labelMeasurementDuration"));
    EXPECT_EQ("L1", text("labelEnergyTitleA"));
    EXPECT_EQ("Total", text("labelEnergyTitleTotal"));
    for (int row = 0; row < PowerPieChartPage::ROW_COUNT; ++row) {
        EXPECT_FALSE(page->isRowAvailable(row)) << row;
        // An unavailable row is not yet a hidden one. The form shows all its rows until a
        // measurement type is set.
        EXPECT_FALSE(child<QWidget>(ROW_WIDGETS[row])->isHidden()) << row;
    }
    // Nothing is available yet, so live values change nothing but the time.
    EnergyReadings energy;
    accumulate(energy);
    page->updateValues(energy);
    EXPECT_EQ("", valueText(0));
    EXPECT_EQ("Elapsed time: 10 seconds", text("labelMeasurementDuration"));
}

TEST_F(PowerPieChartPageTest, TypeAndWiringChooseRowsAndPie)
{
    // `rows` follows the row numbers of ROW_WIDGETS. Forward and reverse, the last two, belong to
    // the active energy alone, and `pie` does not simply follow from the rows: wirings 0 and 11
    // both measure phase A, but only the first has a pie.
    const struct
    {
        MEASUREMENT type;
        int topology;
        const char* title;
        bool rows[6];
        bool pie;
    } cases[] = {
        {REACTIVE_ENERGY, 1, "Reactive Energy", {true, true, true, true, false, false}, true},
        {ACTIVE_ENERGY, 1, "Active Energy", {true, true, true, true, true, true}, true},
        // Forward and reverse whatever the wiring; single phase still pies.
        {ACTIVE_ENERGY, 0, "Active Energy", {true, false, false, true, true, true}, true},
        // The balanced wye measures phase A, but the pie would say nothing.
        {APPARENT_ENERGY, 11, "Apparent Energy", {true, false, false, true, false, false}, false},
        // A delta wiring totals only.
        {APPARENT_ENERGY, 2, "Apparent Energy", {false, false, false, true, false, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topology);
        SCOPED_TRACE(c.type);
        setWiring(c.topology);
        page->setMeasurementType(c.type);
        EXPECT_EQ(c.title, text("labelMeasurementTitle"));
        for (int row = 0; row < PowerPieChartPage::ROW_COUNT; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(c.rows[row], page->isRowAvailable(row));
            EXPECT_EQ(!c.rows[row], child<QWidget>(ROW_WIDGETS[row])->isHidden());
            EXPECT_EQ(!c.rows[row], child<QWidget>(ROW_LABELS[row])->isHidden());
        }
        // The type is reported even where row 0 is unavailable, as in the last case with its delta
        // wiring.
        EXPECT_EQ(c.type, page->rowType(0));
        EXPECT_EQ(c.pie, !pie()->isHidden());
    }
    // The phase labels come in their colours.
    EXPECT_EQ("A", text("labelEnergyTitleA"));
    // Wiring 2 is still set and hides this row, but its label carries text and colour all the
    // same.
    EXPECT_EQ("color: #98442f; border-bottom: 2px solid #98442f;", child<QLabel>("labelEnergyTitleA")->styleSheet());
    EXPECT_EQ("Total", text("labelEnergyTitleTotal"));
}

TEST_F(PowerPieChartPageTest, UnmeasuredPhasesAddNothingToThePie)
{
    // The three phases hold equal energy here. The same readings serve both halves of the test, so
    // the difference in the pie comes from the wiring alone.
    EnergyReadings energy;
    accumulate(energy);
    setWiring(0);
    page->setMeasurementType(ACTIVE_ENERGY);
    page->updateValues(energy);
    EXPECT_EQ("Elapsed time: 10 seconds", text("labelMeasurementDuration"));
    EXPECT_FALSE(valueText(0).isEmpty());
    EXPECT_FALSE(valueText(3).isEmpty());
    // B and C carried energy in the records, but this wiring does not
    // measure them: the whole disc is phase A's (its one edge runs from
    // the centre straight down).
    const nivra_test::WidgetGrab grab(page.get());
    // The offsets below are in pixels and reach 30 from the centre, which lies inside a disc of
    // this size. In a smaller widget they could miss it.
    ASSERT_EQ(QSize(120, 120), pie()->size());
    const QColor a(Measured::CHANNEL_A.getColor());
    // The grab is of the whole page, so the centre has to be given in page coordinates.
    const QPoint centre = pie()->mapTo(page.get(), pie()->rect().center());
    // The lower point is moved 8 pixels to the side, so that it does not hit the edge line that
    // runs straight down.
    for (const QPoint offset : {QPoint(0, -30), QPoint(30, 0), QPoint(8, 30), QPoint(-30, 0), QPoint(-20, 20)})
        EXPECT_EQ(a, grab.colourAt(centre + offset)) << offset.x() << "," << offset.y();

    // Under a three-phase wiring the three share it.
    setWiring(1);
    page->setMeasurementType(ACTIVE_ENERGY);
    page->updateValues(energy);
    const nivra_test::WidgetGrab shared(page.get());
    // The three sample points lie straight up and about 34 degrees below the horizontal on the
    // right and on the left. They are thus roughly 120 degrees apart, one for each of the equal
    // shares.
    EXPECT_EQ(a, shared.colourAt(centre + QPoint(0, -30)));
    EXPECT_EQ(QColor(Measured::CHANNEL_B.getColor()), shared.colourAt(centre + QPoint(30, 20)));
    EXPECT_EQ(QColor(Measured::CHANNEL_C.getColor()), shared.colourAt(centre + QPoint(-30, 20)));
}

TEST_F(PowerPieChartPageTest, LanguageChangeRestoresTheFormTitle)
{
    page->setMeasurementType(REACTIVE_ENERGY);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the new texts can be checked without running the event
    // loop.
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ("Active Energy", text("labelMeasurementTitle"));
    EXPECT_EQ("Forward Energy:", text("labelForwardEnergy"));
    // The rows stay as they were.
    EXPECT_TRUE(child<QWidget>("widgetForwardEnergy")->isHidden());
    // The type is the same as before the language change, yet the call must not be skipped as a
    // repetition: it is what brings the right title back.
    page->setMeasurementType(REACTIVE_ENERGY);
    EXPECT_EQ("Reactive Energy", text("labelMeasurementTitle"));
}

} // namespace
