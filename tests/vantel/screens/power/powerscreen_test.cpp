// The power screen in the test process: the application object with its
// buffers and the main window, against a meltra stand-in whose DSP
// configuration the test chooses, or against the real meltra and the DSP
// board simulator.
#include "chart/chartsettings.h"
#include "charts/livechartwidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/readings/energyreadings.h"
#include "screens/meter/meterscreen.h"
#include "screens/power/powerdetailpage.h"
#include "screens/power/powerpiechartpage.h"
#include "screens/power/powerscreen.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"
#include "widgets/sideselector.h"
#include "widgets/simplereadingwidget.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using nivra_ui::FrontPanelManager;
using nivra_ui::NivraCoreApplication;
using nivra_ui::PowerScreen;

namespace {

// A Qt application object keeps referring to argc and argv for as long as it lives, so they are
// kept at file scope rather than in a test. The argument list ends with a null pointer, as in
// main().
int g_argc = 1;
char g_name[] = "powerscreen_test";
char* g_argv[] = {g_name, nullptr};

template <class T> T* child(const char* name)
{
    return nivra_test::screenChild<PowerScreen, T>(name);
}

QString text(const char* name)
{
    return nivra_test::screenText<PowerScreen>(name);
}

QStringList softKeys()
{
    return nivra_test::screenSoftKeys<PowerScreen>();
}

// The stack index tells which kind of page is up. In these tests 0 is the full table, 1 the live
// trend, 2 the detail page and 3 the energy page with the pie.
int page()
{
    return child<QStackedWidget>("frameMain")->currentIndex();
}

// The side menu's item texts, top to bottom.
QStringList menuTexts()
{
    // Reads the items from the layout rather than with findChildren(), because the layout keeps
    // them in display order.
    QStringList texts;
    nivra_ui::SideSelector* menu = PowerScreen::getInstance()->getSideSelector();
    QLayout* items = menu->findChild<QFrame*>("frameSelection")->layout();
    for (int i = 0; i < items->count(); ++i) {
        QWidget* item = items->itemAt(i)->widget();
        // widget() is null for a layout item that holds no widget, such as a spacer.
        if (!item)
            continue;
        if (auto* button = qobject_cast<QPushButton*>(item)) {
            texts << button->text();
            continue;
        }
        // An item that is not a button is taken apart into its labels. Empty ones are skipped, so
        // the list holds just what can be read in the menu.
        for (QLabel* label : item->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
    }
    return texts;
}

QString label(model::CHANNEL channel)
{
    // Looked up instead of spelled out, since the phase labels are a setting: phase A may be "A"
    // or "L1".
    return model::Measured::getMeasurementChannel(channel).getLabel();
}

QString valueText(QWidget* readingWidget)
{
    return readingWidget->findChild<QLabel*>("labelValue")->text();
}

// The RMS table of an energy study on a wye wiring: title, keys, menu and
// column titles.
void expectEnergyStudyRmsTable()
{
    EXPECT_EQ("Power", text("labelTitle"));
    EXPECT_EQ("3-ɸ Wye", text("labelMidTitle"));
    EXPECT_EQ((QStringList{"Live\nTrend", "Fundamental", "", "Show Menu"}), softKeys());
    // An empty key text goes with a disabled button; the key must not react although it keeps its
    // place.
    EXPECT_FALSE(child<QPushButton>("buttonF3")->isEnabled());
    EXPECT_EQ((QStringList{"All", "kW", "kVA", "kvar", "PF", label(model::CHANNEL_A), label(model::CHANNEL_B),
                           label(model::CHANNEL_C), label(model::CHANNEL_TOTAL), "kWh", "kVAh", "kvarh"}),
              menuTexts());
    EXPECT_EQ(label(model::CHANNEL_A), text("labelTitleA"));
    EXPECT_EQ(label(model::CHANNEL_TOTAL), text("labelTitleTotal"));
}

// Starts from the default configuration and changes three fields. Topology 1 is the wye and 2 the
// delta; study 0 means none, 1 an energy study and 2 a load study, for which the nominal voltage
// matters.
kova::KOVA_DSP_CONFIG wiring(int topology, int study = 1, float nominal = 230.0f)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.topology = uint16_t(topology);
    config.studyType = uint16_t(study);
    config.nominalVoltage = nominal;
    return config;
}

class PowerWithStandIn : public nivra_test::ReadingScreenWithStandIn<PowerScreen>
{
protected:
    PowerWithStandIn() : ReadingScreenWithStandIn(FrontPanelManager::MODE_POWER, g_argc, g_argv) { }

    void openPower() { openScreen(); }
    // Emits the menu's signal directly, so the menu need not be open. Options used here on the
    // tables: 21 kW, 24 PF, 30 and 31 channels B and C, 37 "All", 39 kWh, 40 kVAh; on the trend:
    // 11 kW, 15 PF +/−.
    void choose(int option) { emit screen->getSideSelector()->selected(option); }
    void publishLive(const kova::KOVA_METERS_ENERGY& live)
    {
        // The buffer is filled before the signal goes out, because the signal carries an event id
        // and not the record.
        nivra_ui::LiveReadingsBuffer::getInstance()->setData(live);
        emit nivra_ui::LiveReadingsBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_LIVE_DATA);
    }
};

TEST_F(PowerWithStandIn, EnergyStudyOpensOnTheRmsTableAndSwitchesToTheFundamental)
{
    setDsp(wiring(1));
    openPower();
    // Two separate numberings are checked throughout. getCurrentView() is 11 for RMS, 12 for
    // fundamental and 13 for the trend; getCurrentTableView() names the table or detail. An 11
    // there is the detail of the total.
    EXPECT_EQ(11, screen->getCurrentView());
    EXPECT_EQ(16, screen->getCurrentTableView());
    EXPECT_EQ(0, page());
    expectEnergyStudyRmsTable();
    for (int cell = 0; cell < PowerScreen::CELL_COUNT; ++cell)
        EXPECT_TRUE(screen->isCellAvailable(cell)) << cell;
    // Cell 15 holds a power factor, which has a type of its own in each set. After F2 the same
    // cell must report the fundamental one.
    EXPECT_EQ(model::POWER_FACTOR_COMBINED, screen->cellType(15));

    press(Qt::Key_F2); // "Fundamental"
    EXPECT_EQ(12, screen->getCurrentView());
    EXPECT_EQ(17, screen->getCurrentTableView());
    EXPECT_EQ("Power: Fund", text("labelTitle"));
    EXPECT_EQ((QStringList{"Live\nTrend", "RMS", "", "Show Menu"}), softKeys());
    EXPECT_EQ(model::FUNDAMENTAL_POWER_FACTOR_COMBINED, screen->cellType(15));
    EXPECT_EQ("DPF", menuTexts()[4]);
    press(Qt::Key_F2); // "RMS"
    EXPECT_EQ(16, screen->getCurrentTableView());

    // The kW detail and its fundamental twin.
    choose(21);
    // "kW" leads from the full table to a detail. F2 then changes between a detail and its
    // fundamental twin four numbers on, 0 and 4 here, while the full tables 16 and 17 are direct
    // neighbours.
    EXPECT_EQ(0, screen->getCurrentTableView());
    EXPECT_EQ(2, page());
    auto* detail = child<nivra_ui::PowerDetailPage>("widgetPowerDetailPage");
    ASSERT_NE(nullptr, detail);
    EXPECT_EQ(model::ACTIVE_POWER, detail->rowType(0));
    press(Qt::Key_F2);
    EXPECT_EQ(12, screen->getCurrentView());
    EXPECT_EQ(4, screen->getCurrentTableView());
    EXPECT_EQ("Power: Fund", text("labelTitle"));
    EXPECT_EQ(model::FUNDAMENTAL_ACTIVE_POWER, detail->rowType(0));
    press(Qt::Key_F2);
    EXPECT_EQ(0, screen->getCurrentTableView());
    EXPECT_EQ("Power", text("labelTitle"));
}

TEST_F(PowerWithStandIn, StudyAndWiringChooseTableViewMenuAndKeys)
{
    // `tableView` and `page` are what the screen has to choose by itself when it opens. Channels
    // that the wiring does not measure and quantities that the study does not offer must be
    // missing from `menu`.
    const struct
    {
        kova::KOVA_DSP_CONFIG config;
        int tableView;
        int page;
        QStringList menu;
        QStringList keys;
    } cases[] = {
        // No total: channel A on the detail page, no quantity items.
        {wiring(0),
         8,
         2,
         {label(model::CHANNEL_A), "kWh", "kVAh", "kvarh"},
         {"Live\nTrend", "Fundamental", "", "Show Menu"}},
        // No phase: the total on the detail page.
        {wiring(2),
         11,
         2,
         {label(model::CHANNEL_TOTAL), "kWh", "kVAh", "kvarh"},
         {"Live\nTrend", "Fundamental", "", "Show Menu"}},
        // No study: nothing to choose, so no menu key.
        {wiring(1, 0), 8, 2, {}, {"Live\nTrend", "", "", ""}},
        // A load study with a nominal voltage: apparent power only.
        {wiring(1, 2, 230.0f), 1, 2, {"kVA", "kVAh"}, {"Live\nTrend", "", "", "Show Menu"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tableView);
        setDsp(c.config);
        // The first case opens the screen. The later ones keep it and ask for the initial page
        // again, which has to drop the table view, menu and keys of the case before.
        if (!screen)
            openPower();
        else
            screen->showInitialPage();
        EXPECT_EQ(c.tableView, screen->getCurrentTableView());
        EXPECT_EQ(c.page, page());
        EXPECT_EQ(c.menu, menuTexts());
        EXPECT_EQ(c.keys, softKeys());
        // Up and Down open a menu only when it offers a choice.
        press(Qt::Key_Up);
        // With no study the menu is empty and stays closed; the other cases have two to four items
        // and it opens.
        EXPECT_EQ(c.menu.size() > 1, screen->getSideSelector()->isShown());
        // Closed again so that the next case starts without an open menu.
        screen->getSideSelector()->hideOut();
    }
    // The load study's kVA detail, and its trend without a menu.
    EXPECT_EQ("Apparent Power:", child<QLabel>("labelPageTitle")->text());
    // The configuration is still that of the last case, the load study with 230 V. It has no
    // fundamental view, so F2 is off.
    EXPECT_FALSE(child<QPushButton>("buttonF2")->isEnabled());
    press(Qt::Key_F1);
    EXPECT_EQ(13, screen->getCurrentView());
    EXPECT_EQ(1, page());
    EXPECT_EQ(chart::CHART_APPARENT_POWER, screen->getCurrentTrendChart());
    // The table offered kVA and kVAh, but the trend has a single chart to show and so no choice to
    // offer.
    EXPECT_EQ(0, screen->getSideSelector()->itemCount());
    EXPECT_EQ((QStringList{"Table", "Reset", "", ""}), softKeys());

    // Without a nominal voltage F6 brings message 52, not the screen.
    setDsp(wiring(1, 2, 1.0f));
    window->doInstrumentModeChange(FrontPanelManager::MODE_MEMORY);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isVisible(); }, 5000));
    // A hidden screen is not enough: the window may still have its key input disabled, and the key
    // press below needs it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isKeyInputDisabled(); }, 5000));
    // The key goes to the view on top, or to the window itself when there is none.
    QWidget* target = window->getCurrentView() ? static_cast<QWidget*>(window->getCurrentView()) : window;
    QTest::keyPress(target, Qt::Key_F6);
    QTest::keyRelease(target, Qt::Key_F6);
    QCoreApplication::processEvents();
    // The message may still wait in the queue or be on display already; which of the two depends
    // on timing, so either will do.
    EXPECT_TRUE(window->isMessageQueued(nivra_ui::InfoView::MESSAGE_NO_POWER_VALUES_AVAILABLE) ||
                window->isInfoMessageShown(nivra_ui::InfoView::MESSAGE_NO_POWER_VALUES_AVAILABLE));
    EXPECT_NE(FrontPanelManager::MODE_POWER, window->getMode());
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(PowerWithStandIn, TrendViewsRememberTheUsersChartAndTableView)
{
    setDsp(wiring(1));
    openPower();
    choose(24); // "PF"
    ASSERT_EQ(3, screen->getCurrentTableView());
    press(Qt::Key_F1); // "Live\nTrend"
    EXPECT_EQ(13, screen->getCurrentView());
    EXPECT_EQ(1, page());
    // Coming from the PF table, the trend opens with the first of its two power factor charts.
    EXPECT_EQ(chart::CHART_PF_IC, screen->getCurrentTrendChart());
    EXPECT_NE(nullptr, qobject_cast<nivra_ui::LiveChartWidget*>(child<QWidget>("widgetLiveChart")));
    EXPECT_EQ((QStringList{"Table", "Reset", "", "Show Menu"}), softKeys());
    EXPECT_EQ((QStringList{"kW", "kVA", "kvar", "PF", "PF +/−"}), menuTexts());
    choose(15); // "PF +/−"
    EXPECT_EQ(chart::CHART_PF_FR, screen->getCurrentTrendChart());
    press(Qt::Key_F1); // "Table"
    EXPECT_EQ(11, screen->getCurrentView());
    // Both power factor charts belong to table view 3, so the way back from "PF +/−" ends at the
    // same table.
    EXPECT_EQ(3, screen->getCurrentTableView());
    EXPECT_EQ(2, page());
    press(Qt::Key_F1);
    // The chart the user chose last wins over CHART_PF_IC, which this table view opened with the
    // first time.
    EXPECT_EQ(chart::CHART_PF_FR, screen->getCurrentTrendChart());
    choose(11); // "kW"
    press(Qt::Key_F1); // "Table"
    // A chart chosen in the trend view moves the table view along, here from 3 to 0.
    EXPECT_EQ(0, screen->getCurrentTableView());

    // From the table the trend view shows the chart last shown there.
    choose(37); // "All"
    ASSERT_EQ(16, screen->getCurrentTableView());
    press(Qt::Key_F1);
    EXPECT_EQ(chart::CHART_ACTIVE_POWER, screen->getCurrentTrendChart());
    // The phases above, the total below.
    EXPECT_EQ((QList<model::READING>{model::READING(21), model::READING(22), model::READING(23)}),
              screen->topChart(chart::CHART_ACTIVE_POWER)->getChannels());
    EXPECT_EQ(QList<model::READING>{model::READING(24)}, screen->bottomChart(chart::CHART_ACTIVE_POWER)->getChannels());
    press(Qt::Key_F1);
    // Back at "All" and not at the kW detail: no chart was chosen in the trend this time, so the
    // table view the user came from is kept.
    EXPECT_EQ(16, screen->getCurrentTableView());
    EXPECT_EQ(0, page());
}

TEST_F(PowerWithStandIn, WithoutPhaseCurvesTheTotalTakesTheUpperPlot)
{
    // Wiring 2 measures no single phase. Reading 24, the total, sits in the lower plot under a wye
    // and has to move up here, with nothing left below.
    setDsp(wiring(2));
    openPower();
    press(Qt::Key_F1);
    ASSERT_EQ(13, screen->getCurrentView());
    EXPECT_EQ(chart::CHART_ACTIVE_POWER, screen->getCurrentTrendChart());
    EXPECT_EQ(QList<model::READING>{model::READING(24)}, screen->topChart(chart::CHART_ACTIVE_POWER)->getChannels());
    EXPECT_TRUE(screen->bottomChart(chart::CHART_ACTIVE_POWER)->getChannels().isEmpty());
    // The displacement power factors share their keys.
    EXPECT_EQ(QList<model::READING>{model::READING(56)}, screen->topChart(chart::CHART_DPF_FR)->getChannels());
    // A new wiring rebuilds the charts.
    setDsp(wiring(1));
    // The test emits the window's signal by hand to have the charts built for the new wiring.
    emit window->resetLiveCharts();
    EXPECT_EQ(3, screen->topChart(chart::CHART_DPF_IC)->getChannels().size());
    // Now that three phases fill the upper plot, reading 56 is back in the lower one.
    EXPECT_EQ(QList<model::READING>{model::READING(56)}, screen->bottomChart(chart::CHART_DPF_IC)->getChannels());
}

TEST_F(PowerWithStandIn, PhaseLabelsRenameColumnsAndCurves)
{
    setDsp(wiring(1));
    openPower();
    press(Qt::Key_F1);
    ASSERT_EQ(chart::CHART_ACTIVE_POWER, screen->getCurrentTrendChart());
    nivra_ui::InstrumentConfigBuffer* instrument = nivra_ui::InstrumentConfigBuffer::getInstance();
    const nivra_system::PHASE_LABELS before = instrument->getData().phaseLabels;
    // Takes whichever label set is not in use, so that there is a real change no matter what the
    // instrument started with.
    const nivra_system::PHASE_LABELS after =
        before == nivra_system::PHASE_LABELS_ABC ? nivra_system::PHASE_LABELS_L123 : nivra_system::PHASE_LABELS_ABC;
    const QString expected = after == nivra_system::PHASE_LABELS_ABC ? "A" : "L1";
    // The data is changed in place, which by itself tells nobody; the signal after it makes the
    // screen read the labels again.
    instrument->getData().phaseLabels = after;
    emit instrument->updated(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);
    EXPECT_EQ(expected, text("labelTitleA"));
    EXPECT_EQ(expected, screen->topChart(chart::CHART_ACTIVE_POWER)->getChannel(model::READING(21)).name);
    // The total is not a phase, so its name does not depend on the label set.
    EXPECT_EQ("Total", screen->bottomChart(chart::CHART_ACTIVE_POWER)->getChannel(model::READING(24)).name);
    EXPECT_EQ((QStringList{"Table", "Reset", "", "Show Menu"}), softKeys());
}

TEST_F(PowerWithStandIn, DetailAndEnergyPages)
{
    setDsp(wiring(1));
    openPower();
    choose(31); // channel C
    ASSERT_EQ(10, screen->getCurrentTableView());
    EXPECT_EQ(QStringLiteral("%1:").arg(label(model::CHANNEL_C)), child<QLabel>("labelPageTitle")->text());
    EXPECT_EQ(
        QStringLiteral("color: %1; font-weight: bold; font-size: 14px;").arg(model::Measured::CHANNEL_C.getColor()),
        child<QLabel>("labelPageTitle")->styleSheet());

    choose(40); // "kVAh"
    EXPECT_EQ(19, screen->getCurrentTableView());
    EXPECT_EQ(3, page());
    EXPECT_EQ("Apparent Energy", text("labelMeasurementTitle"));
    // The energies have no trend and no fundamental twin, so F1 is empty and F2 becomes "Reset".
    EXPECT_EQ((QStringList{"", "Reset", "", "Show Menu"}), softKeys());
    EXPECT_FALSE(child<QPushButton>("buttonF1")->isEnabled());
    EXPECT_TRUE(child<QWidget>("widgetForwardEnergy")->isHidden());
    EXPECT_EQ("Power", text("labelTitle"));
    choose(39); // "kWh"
    // Forward and reverse energy come with kWh, unlike the kVAh page just before.
    EXPECT_FALSE(child<QWidget>("widgetForwardEnergy")->isHidden());
    EXPECT_FALSE(child<QWidget>("widgetPieChart")->isHidden());

    // Energy over some live records; "Reset" starts it again in place.
    kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
    // Five records, one second apart, count as five seconds, one for each record.
    for (uint32_t second = 0; second < 5; ++second) {
        live.timestamp = {400000000u + second, 0u};
        live.activePower[0] = 3600.0f;
        publishLive(live);
    }
    EXPECT_EQ("Elapsed time: 5 seconds", text("labelMeasurementDuration"));
    press(Qt::Key_F2);
    // The energy is held by the window, not by the page, and the reset has to reach it there. The
    // screen stays on the kWh page.
    EXPECT_EQ(0, window->getLiveEnergyReadings().getDurationSec());
    EXPECT_EQ(11, screen->getCurrentView());
    EXPECT_EQ(18, screen->getCurrentTableView());
    EXPECT_EQ(3, page());

    // The balanced wye has no pie.
    setDsp(wiring(11));
    // A change of the wiring takes the screen back to its default table view, so the energy page
    // has to be chosen again.
    choose(39);
    EXPECT_EQ(18, screen->getCurrentTableView());
    EXPECT_TRUE(child<QWidget>("widgetPieChart")->isHidden());
}

TEST_F(PowerWithStandIn, DspChangeReturnsToTheDefaultTableViewAtOnce)
{
    setDsp(wiring(1));
    openPower();
    choose(30); // channel B
    ASSERT_EQ(9, screen->getCurrentTableView());
    // Kept from the wye wiring, to show below that the change of wiring does not touch the keys.
    const QStringList keys = softKeys();
    setDsp(wiring(2));
    // The detail of phase B makes no sense without phases, so the screen leaves view 9 for the
    // default of a delta wiring, the total.
    EXPECT_EQ(11, screen->getCurrentTableView());
    EXPECT_EQ("3-ɸ Delta", text("labelMidTitle"));
    EXPECT_EQ("Power", text("labelTitle"));
    // The detail page follows at once; keys and menu at the next view.
    EXPECT_EQ(model::CHANNEL_TOTAL, child<nivra_ui::PowerDetailPage>("widgetPowerDetailPage")->rowChannel(0));
    EXPECT_EQ(keys, softKeys());
    screen->showMeterView(12);
    // Asking for the fundamental view turns the total's detail 11 into its twin 15.
    EXPECT_EQ(15, screen->getCurrentTableView());
    EXPECT_EQ("Power: Fund", text("labelTitle"));
}

TEST_F(PowerWithStandIn, LiveRecordsReachOnlyTheShownPage)
{
    setDsp(wiring(1));
    openPower();
    kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
    live.timestamp = {400000000u, 0u};
    live.activePower[0] = 1234.0f;
    publishLive(live);
    QWidget* cell = child<QWidget>("widgetReadingA1");
    // The text is read straight after publishLive(), with no event loop in between, so the value
    // has to arrive while the signal is being emitted.
    const QString shown = valueText(cell);
    EXPECT_FALSE(shown.isEmpty());

    window->doInstrumentModeChange(FrontPanelManager::MODE_MEMORY);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isVisible(); }, 5000));
    live.activePower[0] = 98765.0f;
    publishLive(live);
    // The buffer has the new record, but the hidden screen must keep the text of 1234 W.
    EXPECT_EQ(shown, valueText(cell));
}

// The whole chain: the board simulator, the real meltra and the power
// screen opened with F6.
TEST(PowerWithMeltra, ShowsTheSimulatorsPowers)
{
    // Declared before the application so that it is destroyed after it: the rig outlasts the
    // process object that works with it.
    nivra_test::InstrumentRig rig;
    // Set before the application is built, and in force until the end of the test.
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    NivraCoreApplication app(g_argc, g_argv);
    // A failed ASSERT inside the helper leaves only the helper. This wrapper makes the test stop
    // as well, instead of going on without a screen.
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_MEMORY, Qt::Key_F6));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return PowerScreen::getInstance() && PowerScreen::getInstance()->isVisible(); }, 10000));
    expectEnergyStudyRmsTable();

    // After the next live record every cell holds the simulator's value.
    for (const char* column : {"A", "B", "C", "Total"})
        child<QWidget>(QStringLiteral("widgetReading%1%2").arg(QLatin1String(column)).arg(1).toLatin1().constData())
            ->findChild<QLabel*>("labelValue")
            ->clear();
    // The first cell of each column was cleared above, so any text found here comes from a record
    // that arrived afterwards.
    ASSERT_TRUE(QTest::qWaitFor([] { return !valueText(child<QWidget>("widgetReadingA1")).isEmpty(); }, 10000));
    // The buffer may already hold a later record than the one on display. For that reason the
    // numbers are not compared with it, just the sign at the end.
    const kova::KOVA_METERS_ENERGY live = model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>();
    const char* const columns[] = {"A", "B", "C", "Total"};
    const struct
    {
        int row;
        const char* unit;
    } rows[] = {{1, "W"}, {2, "VA"}, {3, "var"}};
    for (int column = 0; column < 4; ++column) {
        for (const auto& row : rows) {
            const QString name = QStringLiteral("widgetReading%1%2").arg(QLatin1String(columns[column])).arg(row.row);
            QWidget* cell = child<QWidget>(name.toLatin1().constData());
            // The figure space U+2007 and the en space U+2002 can also stand inside the text,
            // where trimmed() does not reach.
            const QString value = valueText(cell).trimmed().remove(QChar(0x2007)).remove(QChar(0x2002));
            bool ok = false;
            value.toFloat(&ok);
            EXPECT_TRUE(ok) << name.toStdString() << " " << value.toStdString();
            // Compares the end of the unit, so that a scaled value passes too: "kW" ends with "W".
            EXPECT_TRUE(cell->findChild<QLabel*>("labelUnit")->text().endsWith(QLatin1String(row.unit)))
                << name.toStdString() << " " << cell->findChild<QLabel*>("labelUnit")->text().toStdString();
        }
        // Row 4 is the power factor. It has no unit to check and is recognised by the "PF" in
        // front of its value.
        const QString pfName = QStringLiteral("widgetReading%1%2").arg(QLatin1String(columns[column])).arg(4);
        QWidget* pf = child<QWidget>(pfName.toLatin1().constData());
        EXPECT_EQ("PF", pf->findChild<QLabel*>("labelValuePrefix")->text()) << pfName.toStdString();
        // The simulator's loads are inductive or capacitive: a load symbol.
        EXPECT_FALSE(pf->findChild<QLabel*>("labelValueSymbol")->isHidden()) << pfName.toStdString();
    }
    // The active power's sign follows the simulator.
    const QString active = valueText(child<QWidget>("widgetReadingA1")).trimmed();
    // The display writes a negative sign as an en dash, U+2013, and not as a hyphen. Comparing two
    // truth values checks both ways: a positive power must not show the dash.
    EXPECT_EQ(live.activePower[0] < 0.0f, active.startsWith(QChar(0x2013))) << active.toStdString();
}

// The side menu over the reading screens, opened with "Show Menu" as the
// walk over every key opened it, makes way for every mode key: one press
// closes it and opens the key's screen (the screen's own key keeps the
// screen).
class SideMenuWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    SideMenuWithMeltra() : RealMeltraFixture("powerscreen_test") { }

    // The soft key that shows `label` on the current screen.
    Qt::Key softKey(const QString& label) const
    {
        for (int i = 0; i < 4; ++i) {
            const auto* button =
                window->getCurrentView()->findChild<QPushButton*>(QStringLiteral("buttonF%1").arg(i + 1));
            // Disabled keys are passed over. simplified() turns the line break of "Live\nTrend"
            // into a space, so callers write the label on one line.
            if (button && button->isEnabled() && button->text().simplified() == label)
                return Qt::Key(Qt::Key_F1 + i);
        }
        // Not an error by itself: the test below uses it to find out whether the current view
        // offers a menu key.
        return Qt::Key_unknown;
    }
};

TEST_F(SideMenuWithMeltra, AModeKeyClosesTheOpenMenuAndTheNextOpensItsScreen)
{
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_MEMORY, Qt::Key_F5));
    // softKey() works through this pointer, so it has to be set before the first call.
    window = FrontPanelManager::getInstance();
    const struct
    {
        Qt::Key key;
        // A function rather than a pointer, so that the instance is fetched after the screen's key
        // was pressed and not while the table is built.
        std::function<nivra_ui::ReadingScreenBase*()> screen;
    } screens[] = {{Qt::Key_F5, [] { return nivra_ui::MeterScreen::getInstance(); }},
                   {Qt::Key_F6, [] { return PowerScreen::getInstance(); }}};
    // Two screens times four mode keys give eight passes. One of the four keys is the screen's own
    // in each round.
    for (const auto& shown : screens)
        for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8}) {
            // Qt numbers the function keys in sequence, so Key_F7 - Key_F1 + 1 gives the 7 printed
            // in the message.
            SCOPED_TRACE(testing::Message()
                         << "menu over the screen of F" << shown.key - Qt::Key_F1 + 1 << ", F" << key - Qt::Key_F1 + 1);
            // Every pass may end on another screen, so the next one first goes back to the screen
            // whose menu is tested.
            ASSERT_TRUE(pressRemoteKey(shown.key));
            ASSERT_TRUE(reachesModeOf(shown.key));
            // The meter offers its menu over its live trend.
            if (softKey(QStringLiteral("Show Menu")) == Qt::Key_unknown) {
                ASSERT_TRUE(pressRemoteKey(softKey(QStringLiteral("Live Trend"))));
            }
            nivra_ui::SideSelector* menu = shown.screen()->getSideSelector();
            ASSERT_TRUE(pressRemoteKey(softKey(QStringLiteral("Show Menu"))));
            ASSERT_TRUE(menu->isShown());
            // The first press only closes the menu; the screen takes the next.
            ASSERT_TRUE(pressRemoteKey(key));
            EXPECT_FALSE(menu->isShown());
            // The mode must still be the old one after the first press; a key that closed the menu
            // and switched at once would fail here.
            EXPECT_TRUE(nivra_test::isModeOfKey(shown.key, window->getMode()));
            ASSERT_TRUE(pressRemoteKey(key));
            // For the screen's own key this means that the mode stays as it is.
            EXPECT_TRUE(reachesModeOf(key));
        }
}

} // namespace
