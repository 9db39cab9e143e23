// The session energy pie page: rows by energy and wiring, and the pie of
// the phases' shares.
#include "screens/loggerview/sessionpiechartpage.h"

#include "charts/piechartwidget.h"
#include "sessionresultfixture.h"
#include "support/widgetgrab.h"

#include <QCoreApplication>
#include <QEvent>

#include <limits>

using namespace model;
using nivra_ui::SessionPieChartPage;

namespace {

// Stands for an energy that is not known.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The fixture fills the energies of a session, shows the page and then judges it in two ways: by
// which rows are visible, and by the colours of pixels grabbed from the drawn pie. The wiring must
// be set before show is called, since it decides which phases get a row and a slice.
class SessionPieChartPageTest : public nivra_test::SessionResultPageTest<SessionPieChartPage>
{
protected:
    // The same phase values go into all three energies, so the chosen type does not change the
    // shares. The readings for B, C and the total are taken as the three enumerators after a,
    // which requires a to be the phase A reading of its group.
    void show(MEASUREMENT type, READING a, float phaseA, float phaseB, float phaseC)
    {
        session::META_TREND_ENERGY meta = session::DEFAULT_META_TREND_ENERGY;
        for (session::META_ENERGY_PHASES* energy : {&meta.activeEnergy, &meta.apparentEnergy, &meta.nonActiveEnergy}) {
            energy->value[0] = phaseA;
            energy->value[1] = phaseB;
            energy->value[2] = phaseC;
            // The total is fixed and does not follow the phases; it equals their sum only when
            // each is 3000.
            energy->value[3] = 9000.0f;
        }
        meta.consumedActiveEnergy.value = 8000.0f;
        meta.suppliedActiveEnergy.value = 1000.0f;
        fill(meta);
        page->setMeasurementType(type, session);
        page->updateValues(a, READING(a + 1), READING(a + 2), READING(a + 3), trend, session);
        page->show();
        // Layout and painting run here. Without this step the positions and pixels read afterwards
        // could be out of date.
        QCoreApplication::processEvents();
    }
    nivra_ui::PieChartWidget* pie() const { return child<nivra_ui::PieChartWidget>("widgetPieChart"); }
    // True when the whole disc has phase A's colour.
    bool wholeDiscIsA() const
    {
        const nivra_test::WidgetGrab grab(page.get());
        const QColor a(Measured::CHANNEL_A.getColor());
        // The grab covers the whole page, so the centre of the pie is converted to page
        // coordinates.
        const QPoint centre = pie()->mapTo(page.get(), pie()->rect().center());
        // The points lie about 30 pixels from the centre, with at most a quarter turn between
        // neighbours. Any slice wider than 90 degrees therefore covers at least one of them, such
        // as the 120 degrees of an equal third.
        for (const QPoint offset : {QPoint(0, -30), QPoint(30, 0), QPoint(8, 30), QPoint(-30, 0), QPoint(-20, 20)})
            if (grab.colourAt(centre + offset) != a)
                return false;
        return true;
    }
};

TEST_F(SessionPieChartPageTest, EnergyAndWiringChooseRowsAndPie)
{
    // Only active energy has forward and reverse rows. One page serves all cases, so the rows
    // hidden for apparent and reactive energy must come back for the fourth case, where wiring 0
    // drops phase C but keeps the pie.
    const struct
    {
        MEASUREMENT type;
        READING a;
        int topology;
        bool forward;
        bool phaseC;
        bool pie;
    } cases[] = {
        {ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, 1, true, true, true},
        {APPARENT_ENERGY, READING_APPARENT_ENERGY_A, 1, false, true, true},
        {REACTIVE_ENERGY, READING_NON_ACTIVE_ENERGY_A, 1, false, true, true},
        {ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, 0, true, false, true},
        // The balanced wye: no pie whatever the phases.
        {ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, 11, true, false, false},
    };
    for (const auto& c : cases) {
        setWiring(c.topology);
        show(c.type, c.a, 3000.0f, 3000.0f, 3000.0f);
        EXPECT_EQ(c.forward, shown("labelForwardEnergy")) << c.type << "/" << c.topology;
        EXPECT_EQ(c.forward, shown("widgetReverseEnergy")) << c.type << "/" << c.topology;
        EXPECT_EQ(c.phaseC, shown("widgetEnergyValueC")) << c.type << "/" << c.topology;
        EXPECT_EQ(c.pie, shown("widgetPieChart")) << c.type << "/" << c.topology;
        EXPECT_FALSE(valueText("widgetEnergyValueTotal").isEmpty()) << c.type << "/" << c.topology;
    }
    // The last case was active energy, so the forward value has been filled.
    EXPECT_FALSE(valueText("widgetForwardEnergy").isEmpty());
}

TEST_F(SessionPieChartPageTest, UnmeasuredAndUnknownPhasesAreZeroSlices)
{
    // Single phase: B and C carry energy, but the wiring does not measure them.
    setWiring(0);
    // If B and C were counted, they would take two thirds of the disc.
    show(ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, 3000.0f, 3000.0f, 3000.0f);
    EXPECT_TRUE(wholeDiscIsA());

    // A reverse phase counts by its size; energies not known count nothing.
    setWiring(1);
    show(ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, -3000.0f, NaN, NaN);
    EXPECT_TRUE(wholeDiscIsA());
    // Three equal phases on the same wiring are the counter-check: the sample points do notice
    // other colours, so the two results above mean something.
    show(ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, 3000.0f, 3000.0f, 3000.0f);
    EXPECT_FALSE(wholeDiscIsA());
}

TEST_F(SessionPieChartPageTest, LanguageChangeBringsBackTheFormTitles)
{
    // The form's own title names active energy. After a reactive type its return shows that the
    // form's texts were applied again, also to the forward and reverse labels that this type
    // hides.
    show(REACTIVE_ENERGY, READING_NON_ACTIVE_ENERGY_A, 1.0f, 1.0f, 1.0f);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ("Active Energy", text("labelMeasurementTitle"));
    EXPECT_EQ("Total", text("labelEnergyTitleTotal"));
    EXPECT_EQ("Forward Energy:", text("labelForwardEnergy"));
    EXPECT_EQ("Reverse Energy:", text("labelReverseEnergy"));
}

} // namespace
