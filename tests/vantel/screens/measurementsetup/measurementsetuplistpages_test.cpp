/*
 * Checks the setup pages for study type, current range and nominal voltage through the list widget
 * inside each. A test drives a page by its select and fill methods or by row changes and key
 * events on the list, then compares the current row's text with the typed value the page returns.
 * The study and range pages have their rows from the start, while the voltage list is empty until
 * it is filled for a topology, and a later fill carries the choice over. A language change
 * rebuilds the first two lists without a current row but leaves the voltage list as it is.
 */
#include "measurementsetuppagefixture.h"

#include "screens/measurementsetup/measurementsetupcurrentrangepage.h"
#include "screens/measurementsetup/measurementsetupnominalvoltagepage.h"
#include "screens/measurementsetup/measurementsetupstudypage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using nivra_ui::MeasurementSetupCurrentRangePage;
using nivra_ui::MeasurementSetupNominalVoltagePage;
using nivra_ui::MeasurementSetupStudyPage;

namespace {

// The pages read configuration buffers that the base class makes in SetUp(). Tests keep their
// pages as local objects, so these are gone before TearDown() drops the buffers.
class MeasurementSetupListPagesTest : public nivra_test::MeasurementSetupPageTest
{
protected:
    // Delivers the event directly, so the page has handled it on return. No translator is
    // installed here, which is why the texts stay English.
    static void changeLanguage(QWidget* page)
    {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(page, &event);
    }
    // Goes straight to the list, so neither a visible window nor the focus is needed. The page's
    // own signal then shows that it passed the key on.
    static void pressEnter(QWidget* list)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &press);
    }
};

TEST_F(MeasurementSetupListPagesTest, StudyPageSelectsByValueAndRelaysEnter)
{
    MeasurementSetupStudyPage page;
    QListWidget* studies = list(&page, "listStudyTypes");
    EXPECT_EQ(QSize(480, 213), page.size());
    EXPECT_EQ("Study Type:", page.findChild<QLabel*>("label")->text());
    EXPECT_EQ(QStringList({"Energy Study", "Load Study"}), texts(studies));
    EXPECT_EQ(kova::STUDY_TYPE_ENERGY, page.selectedStudyType());

    // The spy listens before the selection made by code, so a count of 1 after Enter also shows
    // that selecting alone does not accept.
    QSignalSpy accepted(&page, &MeasurementSetupStudyPage::itemWasAcceptedByEnter);
    page.selectStudyType(kova::STUDY_TYPE_LOAD);
    EXPECT_EQ("Load Study", currentText(studies));
    EXPECT_EQ(kova::STUDY_TYPE_LOAD, page.selectedStudyType());
    pressEnter(studies);
    EXPECT_EQ(1, accepted.count());

    // No study at all (the default DSP configuration's) marks the first row.
    page.selectStudyType(kova::STUDY_TYPE_NONE);
    EXPECT_EQ("Energy Study", currentText(studies));

    // The rows come again in the new language, none current.
    changeLanguage(&page);
    EXPECT_EQ(2, studies->count());
    EXPECT_EQ(nullptr, studies->currentItem());
    // With no current row the page falls back to the energy study.
    EXPECT_EQ(kova::STUDY_TYPE_ENERGY, page.selectedStudyType());
}

TEST_F(MeasurementSetupListPagesTest, CurrentRangePageRenamesAndHidesRowsButSelectsThemByValue)
{
    MeasurementSetupCurrentRangePage page;
    QListWidget* ranges = list(&page, "listIRange");
    EXPECT_EQ("Current Range:", page.findChild<QLabel*>("label")->text());
    EXPECT_EQ(QStringList({"Auto", "Low Range", "High Range"}), texts(ranges));
    EXPECT_EQ(nivra_ui::I_RANGE_AUTO, page.selectedCurrentRange());
    page.selectCurrentRange(nivra_ui::I_RANGE_HIGH);
    EXPECT_EQ("High Range", currentText(ranges));

    // A probe of 40 A: its two ranges by name, the values stay.
    page.setRangeItem(1, "4 A", true);
    // Row 0 is "Auto", so rows 1 and 2 are the low and high range. Renaming touches the text
    // alone: "4 A" still returns I_RANGE_LOW.
    page.setRangeItem(2, "40 A", true);
    page.selectCurrentRange(nivra_ui::I_RANGE_LOW);
    EXPECT_EQ("4 A", currentText(ranges));
    EXPECT_EQ(nivra_ui::I_RANGE_LOW, page.selectedCurrentRange());

    // Probes that differ: only "Auto" is offered.
    page.setRangeItem(1, "Low Range", false);
    page.setRangeItem(2, "High Range", false);
    QStringList visible;
    // texts() would list hidden rows too, so the visible ones are gathered here.
    for (int row = 0; row < ranges->count(); ++row) {
        if (!ranges->item(row)->isHidden())
            visible << ranges->item(row)->text();
    }
    EXPECT_EQ(QStringList({"Auto"}), visible);
    // Row 7 lies outside the rows 0 to 2: the call is ignored and adds nothing.
    page.setRangeItem(7, "nothing there", true);
    EXPECT_EQ(3, ranges->count());

    changeLanguage(&page);
    EXPECT_EQ(nullptr, ranges->currentItem());
    // The rebuilt rows carry their standard names again, so names taken from a probe are lost and
    // have to be set anew.
    EXPECT_EQ(QStringList({"Auto", "Low Range", "High Range"}), texts(ranges));
}

TEST_F(MeasurementSetupListPagesTest, NominalVoltageListOfATopology)
{
    MeasurementSetupNominalVoltagePage page;
    QListWidget* voltages = list(&page, "listNominalVoltage");
    EXPECT_EQ("Nominal Voltage:", page.findChild<QLabel*>("label")->text());
    EXPECT_EQ(0, voltages->count());
    // Even without rows the page returns a voltage, 115 V.
    EXPECT_FLOAT_EQ(115.0f, page.selectedNominalVoltage());

    page.fillNominalVoltageList(nivra_ui::POWER_TYPE_WYE, 230.0f);
    const QStringList wye = texts(voltages);
    // "None", "Custom" and 15 standard voltages. A wrong size stops the test before last() is
    // used.
    ASSERT_EQ(17, wye.size());
    EXPECT_EQ(QStringList({"None", "Custom", "57V", "66V", "110V"}), wye.mid(0, 5));
    EXPECT_EQ("480V", wye.last());
    EXPECT_EQ("230V", currentText(voltages));

    // Topology 13 has no standard voltages, which leaves two rows; 230 V then moves into the
    // custom one.
    page.fillNominalVoltageList(nivra_ui::POWER_TYPE(13), 230.0f);
    EXPECT_EQ(QStringList({"None", "Custom 230V"}), texts(voltages));
    EXPECT_FLOAT_EQ(230.0f, page.selectedNominalVoltage());
}

TEST_F(MeasurementSetupListPagesTest, NominalVoltageAcrossTopologyChanges)
{
    // `nominal` is given to both fills, `current` and `value` are what the second must leave. A
    // standard voltage is carried over by its place in the list: 230 V in wye and 400 V in delta
    // share one. Two values are markers and not voltages: 1 stands for "None" and -1 for a custom
    // row without a value.
    const struct
    {
        const char* what;
        nivra_ui::POWER_TYPE from;
        nivra_ui::POWER_TYPE to;
        float nominal;
        const char* current;
        float value;
    } cases[] = {
        // The instrument's own start: 115 V is no wye voltage.
        {"default configuration", nivra_ui::POWER_TYPE(kova::DEFAULT_DSP_CONFIG.topology), nivra_ui::POWER_TYPE_WYE,
         kova::DEFAULT_DSP_CONFIG.nominalVoltage, "Custom 115V", 115.0f},
        {"standard voltage keeps its place", nivra_ui::POWER_TYPE_WYE, nivra_ui::POWER_TYPE_DELTA, 230.0f, "400V",
         400.0f},
        {"and back", nivra_ui::POWER_TYPE_DELTA, nivra_ui::POWER_TYPE_SINGLE_PHASE, 400.0f, "230V", 230.0f},
        {"within one group", nivra_ui::POWER_TYPE_WYE, nivra_ui::POWER_TYPE_SPLIT_PHASE, 120.0f, "120V", 120.0f},
        {"none", nivra_ui::POWER_TYPE_WYE, nivra_ui::POWER_TYPE_DELTA, 1.0f, "None", 1.0f},
        {"custom value", nivra_ui::POWER_TYPE_WYE, nivra_ui::POWER_TYPE_DELTA, 253.0f, "Custom 253V", 253.0f},
        {"empty custom row", nivra_ui::POWER_TYPE_WYE, nivra_ui::POWER_TYPE_DELTA, -1.0f, "Custom", -1.0f},
        // No standard voltages there: the voltage is kept as a custom value.
        {"to no topology", nivra_ui::POWER_TYPE_WYE, nivra_ui::POWER_TYPE(13), 230.0f, "Custom 230V", 230.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new page for each case, so that no choice is left over from the one before.
        MeasurementSetupNominalVoltagePage page;
        QListWidget* voltages = list(&page, "listNominalVoltage");
        page.fillNominalVoltageList(c.from, c.nominal);
        // Gets the old voltage again and not its counterpart, so the page itself has to turn 230 V
        // into 400 V.
        page.fillNominalVoltageList(c.to, c.nominal);
        EXPECT_EQ(c.current, currentText(voltages));
        EXPECT_FLOAT_EQ(c.value, page.selectedNominalVoltage());
    }
}

TEST_F(MeasurementSetupListPagesTest, CustomRowTakesAValueAndGivesItBack)
{
    MeasurementSetupNominalVoltagePage page;
    QListWidget* voltages = list(&page, "listNominalVoltage");
    QSignalSpy custom(&page, &MeasurementSetupNominalVoltagePage::customNominalVoltageSelected);
    page.fillNominalVoltageList(nivra_ui::POWER_TYPE_WYE, 230.0f);

    // 253 V is not among the wye voltages, so it goes into the custom row, row 1.
    page.selectNominalVoltage(253.0f);
    EXPECT_EQ("Custom 253V", currentText(voltages));
    EXPECT_EQ(1, voltages->currentRow());
    EXPECT_FLOAT_EQ(253.0f, page.selectedNominalVoltage());
    // Guards last(), which needs at least one signal.
    ASSERT_FALSE(custom.isEmpty());
    // The signal's argument tells whether the custom row is current. The last signal is what
    // counts here, as one selection may send several.
    EXPECT_TRUE(custom.last().at(0).toBool());

    page.selectNominalVoltage(230.0f);
    EXPECT_EQ("230V", currentText(voltages));
    // Choosing a standard voltage drops the custom number, so moving back to row 1 by hand finds
    // it empty and returns -1.
    EXPECT_EQ("Custom", voltages->item(1)->text());
    EXPECT_FALSE(custom.last().at(0).toBool());
    voltages->setCurrentRow(1);
    EXPECT_FLOAT_EQ(-1.0f, page.selectedNominalVoltage());
    EXPECT_TRUE(custom.last().at(0).toBool());

    page.selectNominalVoltage(1.0f);
    EXPECT_EQ("None", currentText(voltages));

    // The empty Custom row's marker empties a custom value rather than
    // showing it as a voltage.
    page.selectNominalVoltage(253.0f);
    page.selectNominalVoltage(-1.0f);
    EXPECT_EQ("Custom", currentText(voltages));
    EXPECT_FLOAT_EQ(-1.0f, page.selectedNominalVoltage());

    // Enter hands the choice to the host; a language change leaves the list.
    QSignalSpy accepted(&page, &MeasurementSetupNominalVoltagePage::itemWasAcceptedByEnter);
    pressEnter(voltages);
    EXPECT_EQ(1, accepted.count());
    changeLanguage(&page);
    // Unlike the other two pages, this one keeps its rows and the current one.
    EXPECT_EQ(1, voltages->currentRow());
    EXPECT_EQ(17, voltages->count());
}

} // namespace
