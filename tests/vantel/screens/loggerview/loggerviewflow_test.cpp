// The logger view above a recording host and a recording stand-in for
// meltra's requests, with a fixed clock: the page moves of the side menu,
// the study's tables, the status texts and progress, and stopping.
#include "chart/chartsettings.h"
#include "charts/historychartwidget.h"
#include "charts/overviewchartwidget.h"
#include "charts/yaxiswidget.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "screens/loggerview/sessiontop3gridpage.h"
#include "session/loggingsession.h"
#include "support/guiapplication.h"
#include "support/recordingviewhost.h"
#include "support/sessiontestclock.h"
#include "system/instrumentconfig.h"
#include "screens/loggerview/loggerviewtable.h"
#include "views/baseuilayout.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "widgets/sideselector.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <set>
#include <vector>

namespace {

using nivra_ui::LoggerViewScreen;
using nivra_ui::ViewHost;
using session::SessionTiming;

// Takes the place of the requests to meltra. Stop reasons are recorded and answered with
// `accepts`; the other requests report success without doing anything, so a test changes the
// session itself to play the answer.
class StopRecordingMeltra : public nivra_ui::MeltraRequests
{
public:
    bool setDspConfig(const kova::KOVA_DSP_CONFIG&) override { return true; }
    bool setAndSynchronizeDateTime(const QDateTime&) override { return true; }
    bool startLoggingSession(const session::LoggingSession&) override { return true; }
    bool stopLoggingSession(QString reason) override
    {
        stopReasons << reason;
        return accepts;
    }
    bool modifySessionFields(const session::SESSION_MODIFICATION_DATA&) override { return true; }
    bool modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA&) override { return true; }
    bool setSessionConfig(const session::LoggingSession&) override { return true; }
    bool removeSessions(const QStringList&) override { return true; }
    bool isRemovingSessions() const override { return false; }
    bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG&) override { return true; }
    bool resetToFactoryDSPandARM() override { return true; }
    bool requestConnectionVerification(const char*) override { return true; }

    QStringList stopReasons;
    bool accepts = true;
};

class LoggerViewFlow : public session_test::FixedClockFixture
{
protected:
    // The order matters: the clock comes first because setActive() takes the planned start from
    // it, and the buffers, the host's meltra and the session are in place before the screen is
    // created on top of them.
    void SetUp() override
    {
        FixedClockFixture::SetUp();
        nivra_test::ensureGuiApplication();
        nivra_ui::BaseUiLayout::resetProcessState();
        nivra_ui::LoggingSessionBuffer::createInstance();
        nivra_ui::InstrumentConfigBuffer::createInstance()->setData(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
        host.meltra = &meltra;
        setActive(kova::STUDY_TYPE_ENERGY, 230, session::SESSION_STATE_ACTIVE);
        screen = LoggerViewScreen::createInstance(host);
        // The smallest visible step is taken from the bar's width when the
        // first progress is computed.
        screen->progressBar()->setFixedWidth(300);
    }
    void TearDown() override
    {
        // The screen goes first, while the buffers it reads still exist; the clock fixture, set up
        // first, is taken down last.
        LoggerViewScreen::reset();
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::LoggingSessionBuffer::reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
        FixedClockFixture::TearDown();
    }

    // A reference into the buffer's own session. Changes made through it are not announced, so the
    // screen shows them only after the test calls one of its updates or moves to a page.
    static session::LoggingSession& active() { return nivra_ui::LoggingSessionBuffer::getInstance()->getData(); }
    // Describes a session that is planned to start at the fixed clock's present time. Tests move
    // the clock afterwards, relative to that start.
    static void setActive(uint16_t study, float nominal, int state, int plannedSeconds = 86400, int trend = 60)
    {
        active().reset();
        active().setName(QStringLiteral("ES.001"));
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        config.studyType = study;
        config.nominalVoltage = nominal;
        config.trendInterval = uint32_t(trend);
        // A load study gets no demand records, and the timing below takes over the same value, so
        // configuration and timing agree.
        config.demandInterval = study == kova::STUDY_TYPE_LOAD ? 0 : 300;
        active().setDspConfig(config);
        active().setTiming(SessionTiming(session_test::fixedNow(), session::DURATION_OPTION_CUSTOM, trend,
                                         int(config.demandInterval), plannedSeconds));
        active().getMetaSessionData().state = state;
    }
    // The texts from F1 to F4 in order; an empty text stands for a key without a function on the
    // current page.
    QStringList softKeys() const
    {
        QStringList texts;
        for (QPushButton* button :
             {screen->form().buttonF1, screen->form().buttonF2, screen->form().buttonF3, screen->form().buttonF4})
            texts << button->text();
        return texts;
    }
    void clickSoftKey(QPushButton* button)
    {
        button->click();
        // Two rounds of the event loop: the second one runs what the first may have posted in
        // turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QString title() const { return screen->form().labelTitle->text(); }

    nivra_test::RecordingViewHost host;
    StopRecordingMeltra meltra;
    LoggerViewScreen* screen = nullptr;
};

TEST_F(LoggerViewFlow, SideMenuChoicesMoveBetweenTheGridPagesOfAGroup)
{
    const struct
    {
        const char* name;
        // The page to open first, or -1 to go on from where the previous step ended. The steps
        // therefore build on one another and cannot be reordered.
        int startAction;
        // The side menu's choice, or -1 for none.
        int view;
        int page;
    } steps[] = {
        {"kW on the top-3 page", LoggerViewScreen::PAGE_POWER_TOP3_GRID, LoggerViewScreen::VIEW_KW,
         LoggerViewScreen::PAGE_POWER_TOP3_GRID},
        {"PF moves to the PF grid", -1, LoggerViewScreen::VIEW_PF, LoggerViewScreen::PAGE_POWER_FACTOR_GRID},
        {"kW back to the top-3 page", -1, LoggerViewScreen::VIEW_KW, LoggerViewScreen::PAGE_POWER_TOP3_GRID},
        {"Demand moves to the demand page", LoggerViewScreen::PAGE_ENERGY_PIE_CHART, LoggerViewScreen::VIEW_DEMAND,
         LoggerViewScreen::PAGE_ENERGY_DEMAND},
        {"kWh back to the pie", -1, LoggerViewScreen::VIEW_KWH, LoggerViewScreen::PAGE_ENERGY_PIE_CHART},
        // The group remembers Demand, so Energy opens the demand page.
        {"kWh remembered", LoggerViewScreen::PAGE_SESSION, -1, LoggerViewScreen::PAGE_SESSION},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.startAction >= 0)
            screen->doScreenFlowAction(step.startAction);
        if (step.view >= 0)
            screen->setSessionView(step.view);
        EXPECT_EQ(step.page, screen->currentPageIndex());
    }
    // This choice has to be dropped altogether, not kept for later: kWh was the last choice within
    // the energy group, so opening the energy page afterwards stays on the pie.
    screen->setSessionView(LoggerViewScreen::VIEW_DEMAND); // no group on page 0: nothing moves
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_ENERGY_PIE_CHART);
    EXPECT_EQ(LoggerViewScreen::PAGE_ENERGY_PIE_CHART, screen->currentPageIndex());

    // On the graph, PF +/- keeps its own choice while the table shows PF.
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_POWER_GRAPH);
    screen->setSessionView(LoggerViewScreen::VIEW_PF_SIGNED);
    EXPECT_EQ(QStringList({"Table", "Refresh", "Home", "Show Menu"}), softKeys());
    // F1 leads from the graph to the table and back. The table shows PF in place of the signed
    // view, yet the graph returns with PF +/-, so each of the two keeps its own view.
    clickSoftKey(screen->form().buttonF1);
    EXPECT_EQ(LoggerViewScreen::PAGE_POWER_FACTOR_GRID, screen->currentPageIndex());
    EXPECT_EQ(LoggerViewScreen::VIEW_PF, screen->sessionView());
    clickSoftKey(screen->form().buttonF1);
    EXPECT_EQ(LoggerViewScreen::PAGE_POWER_GRAPH, screen->currentPageIndex());
    EXPECT_EQ(LoggerViewScreen::VIEW_PF_SIGNED, screen->sessionView());
}

TEST_F(LoggerViewFlow, TheStudyDecidesTheGroupsKeysAndMenus)
{
    EXPECT_EQ(QStringLiteral("Logger"), title());
    EXPECT_EQ(QStringList({"V, A, Hz, +", "Power", "Energy", "Details"}), softKeys());
    screen->showSessionDetails();
    EXPECT_EQ(LoggerViewScreen::PAGE_DETAILS, screen->currentPageIndex());
    EXPECT_EQ(QStringLiteral("Logger: Details"), title());
    // On the details page the fourth key leads home, as Details itself would lead nowhere new.
    EXPECT_EQ(QStringList({"V, A, Hz, +", "Power", "Energy", "Home"}), softKeys());

    // A remembered V is not offered below 10 V and becomes A.
    setActive(kova::STUDY_TYPE_LOAD, 5, session::SESSION_STATE_ACTIVE);
    // setActive() told the screen nothing; going to the summary makes it read the new study. With
    // a load study below 10 V the Power and Energy keys are gone.
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_SESSION);
    EXPECT_EQ(QStringList({"A, Hz, +", "", "", "Details"}), softKeys());
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_METER_GRID);
    EXPECT_EQ(QStringLiteral("Logger: A,Hz,+"), title());
    EXPECT_EQ(LoggerViewScreen::VIEW_A, screen->sessionView());
    EXPECT_EQ(6, screen->sideSelector()->itemCount() + 2); // A, Hz, Aux, THD A

    // Up opens the menu on a results page only.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(screen, &up);
    EXPECT_TRUE(screen->sideSelector()->isShown());
    // Closed by hand first, so that the second check cannot be met, or spoiled, by the menu still
    // open from the results page.
    screen->sideSelector()->hideOut();
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_SESSION);
    QCoreApplication::sendEvent(screen, &up);
    EXPECT_FALSE(screen->sideSelector()->isShown());

    // A power group without choices shows no menu key.
    setActive(kova::STUDY_TYPE_LOAD, 120, session::SESSION_STATE_ACTIVE);
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_POWER_TOP3_GRID);
    EXPECT_EQ(LoggerViewScreen::VIEW_KVA, screen->sessionView());
    EXPECT_EQ(QStringList({"Graph", "", "Home", ""}), softKeys());
}

TEST_F(LoggerViewFlow, StatusTextsAndProgressFollowTheSession)
{
    // 43 s of a day is below one pixel of a 300 px bar: it still shows.
    active().getMetaTrendEnergyForUpdate().recordCount = 3;
    session_test::setFixedNow(active().getPlannedStartTime().addSecs(43));
    screen->updateSessionInfo(true);
    EXPECT_FALSE(screen->progressBar()->isTextVisible());
    // A day of 86400 s on 300 pixels is 288 s to a pixel, so 43 s fill about 0.15 of one. The
    // value is raised to the smallest visible step, which depends on the width set in SetUp().
    EXPECT_EQ(4, screen->progressBar()->value());
    EXPECT_FALSE(screen->startLabel()->text().isEmpty());

    const struct
    {
        const char* name;
        int state;
        // A negative number lies before the planned start: -90 has to read as 1 minute, 30
        // seconds.
        int sinceStart; // seconds from the planned start to now
        QString text;
    } cases[] = {
        {"pending", session::SESSION_STATE_PENDING, -90, "Session will start in 1 minute, 30 seconds"},
        {"pending past its start", session::SESSION_STATE_PENDING, 2, "Session is starting..."},
        {"first interval ahead", session::SESSION_STATE_ACTIVE, 20, "First measurement values in "},
        {"ended", session::SESSION_STATE_DONE, 20, "Session has ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The planned start becomes the clock's present time, which the previous case has moved.
        // Setting the clock relative to the new start afterwards keeps the cases independent of
        // one another.
        setActive(kova::STUDY_TYPE_ENERGY, 230, c.state, 86400, 60);
        session_test::setFixedNow(active().getPlannedStartTime().addSecs(c.sinceStart));
        screen->updateSessionInfo(true);
        EXPECT_TRUE(screen->progressBar()->isTextVisible());
        // Only the beginning is compared. At 20 s into a 60 s interval, for example, a remaining
        // time follows the text.
        EXPECT_TRUE(screen->progressBar()->format().startsWith(c.text))
            << screen->progressBar()->format().toStdString();
        EXPECT_EQ(0, screen->progressBar()->value());
    }
}

TEST_F(LoggerViewFlow, MetadataEventsOfARunningSessionWaitForTheGridTimer)
{
    // Inside the first 60 s interval of a running session, when the grid page is opened.
    session_test::setFixedNow(active().getPlannedStartTime().addSecs(43));
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_METER_GRID);
    auto* elapsed = screen->findChild<QLabel*>(QStringLiteral("labelMeasurementDuration"));
    ASSERT_NE(nullptr, elapsed);
    // The text as the grid first showed it; the checks below tell by it whether a refresh has
    // taken place.
    const QString first = elapsed->text();
    // The grid counts the elapsed time on the wall clock.
    active().setTiming(
        SessionTiming(QDateTime::currentDateTimeUtc().addSecs(-30), session::DURATION_OPTION_CUSTOM, 60, 300, 86400));
    // The new start would give another elapsed time, so a refresh on any of the three events would
    // change the label. It must still read as before.
    for (int event = 0; event < 3; ++event)
        screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED);
    EXPECT_EQ(first, elapsed->text());
    // The event loop has to run for the grid's timer to fire. The wait ends as soon as the text
    // changes; the 8 s are only its upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return elapsed->text() != first; }, 8000));

    // Once the session has ended, every update refreshes at once.
    active().getMetaSessionData().state = session::SESSION_STATE_DONE;
    const QString ended = elapsed->text();
    // 1000 to 8200 is 7200 s, two hours, far from the half minute or so on the label. The text
    // must therefore change if the refresh happens, and it is checked without waiting for the
    // timer.
    active().getMetaSessionData().start.seconds = 1000;
    active().getMetaSessionData().end.seconds = 8200;
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    EXPECT_NE(ended, elapsed->text());
}

TEST_F(LoggerViewFlow, StopAsksAndTheBigButtonWaitsForTheAnswer)
{
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_SESSION);
    EXPECT_EQ(QStringLiteral("\n\nStop\nLogging"), screen->stopButton()->text());

    // A declined question must send nothing. Both clicks ask, which makes two messages, but just
    // the confirmed one reaches meltra.
    host.messageAnswer = false;
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    EXPECT_TRUE(meltra.stopReasons.isEmpty());
    host.messageAnswer = true;
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    ASSERT_EQ(2, host.execMessages.size());
    EXPECT_EQ(nivra_ui::InfoMessageIds::MESSAGE_STOPPING_ACTIVE_SESSION, host.execMessages.last().id);
    EXPECT_EQ(QStringList{"STOP button pressed"}, meltra.stopReasons);

    // Sent but not answered: the button greys and does nothing.
    nivra_ui::LoggingSessionBuffer::getInstance()->localChange = true;
    nivra_ui::LoggingSessionBuffer::getInstance()->localChangeMessage = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    EXPECT_TRUE(screen->stopButton()->styleSheet().contains(QStringLiteral("stop_logging_inactive_static")));
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    // Still two questions, so the click on the grey button was ignored and did not ask again.
    EXPECT_EQ(2, host.execMessages.size());

    // meltra's answer: the session is done and the button leads to a new one.
    nivra_ui::LoggingSessionBuffer::getInstance()->localChange = false;
    active().getMetaSessionData().state = session::SESSION_STATE_DONE;
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    EXPECT_EQ(QStringLiteral("\n\nNew\nLogging"), screen->stopButton()->text());
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    // Exactly one mode change in the whole test, so none of the earlier clicks on the same button
    // left the logger view.
    EXPECT_EQ(QList<ViewHost::MODE>{ViewHost::MODE_LOGGER_SETUP_NEW}, host.requestedModes);
}

// The charts follow the viewed session: another wiring refills the same
// settings with its own voltage channels, and new phase labels rename the
// history curves.
TEST_F(LoggerViewFlow, ChartsFollowTheSessionsWiringAndThePhaseLabels)
{
    using model::READING;
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_METER_GRAPH);
    // The pointer is kept to show further down that the same settings object is refilled. A
    // replacement would fail the comparison and leave this pointer to the old object.
    const chart::ChartSettings* voltages = screen->historyTopCharts().value(chart::CHART_VOLTAGE);
    ASSERT_NE(nullptr, voltages);
    EXPECT_EQ((QList<READING>{model::READING_V_AN, model::READING_V_BN, model::READING_V_CN}), voltages->getChannels());

    // The configuration is copied, changed and set again. The delta topology has the voltage chart
    // move from phase-to-neutral to phase-to-phase channels.
    kova::KOVA_DSP_CONFIG delta = active().getDspConfig();
    delta.topology = kova::TOPOLOGY_DELTA;
    active().setDspConfig(delta);
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    EXPECT_EQ(voltages, screen->historyTopCharts().value(chart::CHART_VOLTAGE));
    EXPECT_EQ((QList<READING>{model::READING_V_AB, model::READING_V_BC, model::READING_V_CA}), voltages->getChannels());
    EXPECT_EQ(QList<READING>{READING(24)}, screen->historyTopCharts().value(chart::CHART_ACTIVE_POWER)->getChannels());

    model::Measured::setPhaseLabels(nivra_system::PHASE_LABELS_L123);
    // The labels are a static setting that tells no one of its change, so the configuration's
    // update is sent by hand, and the event loop then runs whatever is queued behind it.
    emit nivra_ui::InstrumentConfigBuffer::getInstance()->updated(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG);
    QCoreApplication::processEvents();
    // Read before the labels are put back. They hold for the whole process, and other tests expect
    // ABC, so the check waits until they are restored.
    const QString renamed = voltages->getChannel(model::READING_V_AB).name;
    model::Measured::setPhaseLabels(nivra_system::PHASE_LABELS_ABC);
    EXPECT_EQ(QStringLiteral("L12"), renamed);
}

// The Aux view draws both inputs in one plot when their units read the same,
// whichever sensors give them, and one plot each otherwise.
TEST_F(LoggerViewFlow, TheAuxViewSharesAPlotOnlyBetweenInputsOfOneUnit)
{
    using nivra_system::AUX_TYPE;
    // Clears the whole unit first, so nothing of the previous case's text remains. wcsncpy() ends
    // the text itself only if it is shorter than the count; the units used here have at most three
    // letters.
    const auto customUnit = [](nivra_system::AUX_CONFIG& aux, int sensor, const wchar_t* unit) {
        std::fill(std::begin(aux.customSensors[sensor].unit), std::end(aux.customSensors[sensor].unit), L'\0');
        std::wcsncpy(aux.customSensors[sensor].unit, unit, 8);
    };
    const struct
    {
        const char* name;
        AUX_TYPE aux1;
        AUX_TYPE aux2;
        const wchar_t* unit1; // of custom sensor 1
        const wchar_t* unit2; // of custom sensor 2
        // One plot where the unit texts are equal, two where they differ. A custom sensor in V
        // shares with the plain 10 V input although the types differ, so the text decides and not
        // the type.
        int plots;
    } cases[] = {
        {"both plain inputs", nivra_system::AUX_TYPE_PLAIN_10V, nivra_system::AUX_TYPE_PLAIN_10V, L"", L"", 1},
        {"volts and degrees", nivra_system::AUX_TYPE_PLAIN_10V, nivra_system::AUX_TYPE_59QA_CELSIUS, L"", L"", 2},
        {"two sensors in bar", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_CUSTOM_2, L"bar", L"bar", 1},
        {"bar and psi", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_CUSTOM_2, L"bar", L"psi", 2},
        {"a sensor in volts", nivra_system::AUX_TYPE_CUSTOM_1, nivra_system::AUX_TYPE_PLAIN_10V, L"V", L"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from what the previous case left. Both types and both units are written every
        // time, so nothing of that case plays a part.
        nivra_system::INSTRUMENT_CONFIG config = active().getInstrumentConfig();
        config.aux.auxType[0] = c.aux1;
        config.aux.auxType[1] = c.aux2;
        customUnit(config.aux, 0, c.unit1);
        customUnit(config.aux, 1, c.unit2);
        active().setInstrumentConfig(config);
        screen->doScreenFlowAction(LoggerViewScreen::PAGE_METER_GRAPH);
        // Another view comes in between, so that each case enters Aux afresh with its own
        // configuration and does not stay in the view of the case before.
        screen->setSessionView(LoggerViewScreen::VIEW_V);
        screen->setSessionView(LoggerViewScreen::VIEW_AUX);
        // What the history buffer's update, after the view's reload, runs.
        screen->updateSessionChart();
        ASSERT_NE(nullptr, screen->meterGraphChart());
        EXPECT_EQ(c.plots, screen->meterGraphChart()->plotCount());
    }
}

// On the instrument's screen the charts' texts must not cover or cut one
// another: the power graph's eight statistics rows share the chart's height,
// and the summary's overview leaves the power factor's three labels apart.
TEST_F(LoggerViewFlow, TheChartsLeaveTheirTextsRoomOnTheScreen)
{
    // The screen has to be shown: isVisible() is false for the children of a hidden window, and
    // the heights below are those of the layout.
    screen->show();
    screen->doScreenFlowAction(LoggerViewScreen::PAGE_POWER_GRAPH);
    screen->updateSessionChart();
    QCoreApplication::processEvents();
    for (const char* side : {"Max", "Min"}) {
        for (const char* slot : {"A", "B", "C", "Total"}) {
            // Builds the object names from side and slot, such as m_widgetReadingMaxA, which makes
            // the eight rows.
            const QString name = QStringLiteral("m_widgetReading%1%2").arg(QLatin1String(side), QLatin1String(slot));
            SCOPED_TRACE(name.toStdString());
            auto* display = screen->powerGraphChart()->findChild<QWidget*>(name);
            ASSERT_TRUE(display && display->isVisible());
            auto* value = display->findChild<QLabel*>(QStringLiteral("labelValue"));
            // A label lower than one line of its own font would have its text cut off.
            EXPECT_GE(value->height(), value->fontMetrics().height());
        }
    }

    screen->doScreenFlowAction(LoggerViewScreen::PAGE_SESSION);
    screen->updateOverviewChart();
    QCoreApplication::processEvents();
    auto* axis = screen->overviewChart()->findChild<nivra_ui::YAxisWidget*>(QStringLiteral("m_bottomYAxis"));
    ASSERT_TRUE(axis->isVisible());
    const int plotMargin = 10; // the overview's settings
    // Three labels have two gaps between them, so the height without the margins at top and bottom
    // is halved. An axis of 60 pixels gives (60 - 20) / 2 = 20 for each, which a line of 16 pixels
    // fits into.
    EXPECT_GE((axis->height() - 2 * plotMargin) / 2, axis->fontMetrics().height());
}

// The screens' session history reads below the test's root on a worker
// thread of its own: the history a test's host made goes with that host,
// and its worker with it, before the test gives its root back. One made
// before the host is not the host's to remove.
TEST(LoggerViewHost, TheSessionHistoryItMadeGoesWithIt)
{
    // Declared first and so removed last, after the hosts in the inner blocks and after the reset
    // at the end.
    const nivra_test::TempRoot root;
    nivra_test::ensureGuiApplication();
    {
        nivra_test::RecordingViewHost host;
        ASSERT_NE(nullptr, host.sessionHistory());
    }
    EXPECT_EQ(nullptr, model::SessionHistoryBuffer::getInstance());

    // This time the history exists before the host. The host has to hand out the same one and
    // leave it standing when it goes.
    model::SessionHistoryBuffer* earlier = model::SessionHistoryBuffer::instanceOnFirstUse();
    {
        nivra_test::RecordingViewHost host;
        EXPECT_EQ(earlier, host.sessionHistory());
    }
    EXPECT_EQ(earlier, model::SessionHistoryBuffer::getInstance());
    // The test made this history, so the test removes it, while the root is still there and before
    // another test could find it.
    model::SessionHistoryBuffer::BASE_InitSingletonT_OF_SessionHistoryBuffer::reset();
}

// The logger view's table as a whole, in every study: every view sits in a
// side menu of its page's group, every page of a view the study offers is
// reached from the summary by soft keys and side-menu choices and leads back
// home, and the keys of a page never share an F key, whatever the session's
// state. (The configuration page is the details page's button's.)
TEST(LoggerViewTable, EveryViewAndPageIsReachedAndEveryKeyLeadsIntoTheTable)
{
    using T = nivra_ui::LoggerViewTable;
    using S = LoggerViewScreen;
    const auto menuOf = [](int page) { return T::page(page)->group; };
    // A key may lead to a page, numbered from 0 up to PAGE_COUNT, or run one of four named
    // actions. Any other number would be a key the screen flow does not know; a new action has to
    // be added here as well.
    const auto isFlowAction = [](int action) {
        return (action >= 0 && action < S::PAGE_COUNT) || action == S::ACTION_SHOW_MENU ||
               action == S::ACTION_RELOAD_METER_HISTORY || action == S::ACTION_RELOAD_POWER_HISTORY ||
               action == S::ACTION_TOGGLE_DIRECTION;
    };

    std::set<int> offered;
    for (const T::MenuItem& item : T::allMenuItems()) {
        SCOPED_TRACE(item.text);
        const T::Row* row = T::find(item.view, false);
        ASSERT_NE(nullptr, row);
        for (int page = 0; page < S::PAGE_COUNT; ++page) {
            // The pages of a menu item are a set of bits, one for each page. An item may be
            // offered on several pages, but they must belong to the group of the page its view
            // leads to.
            if (item.pages & T::pageBit(page)) {
                EXPECT_EQ(menuOf(page), menuOf(row->page)) << "offered on page " << page;
            }
        }
        EXPECT_EQ(T::hasChart(item.view), row->upperChart != chart::CHART_NONE);
        offered.insert(item.view);
    }
    // Relies on the views being numbered without gaps from VIEW_V up to VIEW_NONE. A new view in
    // that range fails here until some side menu offers it.
    for (int view = S::VIEW_V; view < S::VIEW_NONE; ++view)
        EXPECT_TRUE(offered.count(view)) << "view " << view << " is in no side menu";

    for (const T::STUDY study : {T::STUDY_NOT_LOAD, T::STUDY_LOAD_FROM_TEN, T::STUDY_LOAD_BELOW_TEN}) {
        for (const bool running : {false, true}) {
            SCOPED_TRACE(testing::Message() << "study " << study << (running ? ", running" : ""));
            // A search from the summary: `next` holds the pages still to be looked at, and
            // `reached` the pages found. A page is put into `next` only when it is new in
            // `reached`, so the search ends although the pages lead back to one another.
            std::set<int> reached = {S::PAGE_SESSION};
            std::vector<int> next = {S::PAGE_SESSION};
            while (!next.empty()) {
                const int page = next.back();
                next.pop_back();
                const int menuItems = int(T::menuItems(page, study).size());
                // The summary is home itself and needs no key to get there.
                bool home = page == S::PAGE_SESSION;
                // The keys of a page may depend on the view shown and on the direction, so these
                // combinations are tried, and a page counts as reached if a key leads there in at
                // least one of them.
                for (const int view : {int(S::VIEW_KW), int(S::VIEW_KVA), int(S::VIEW_PF)}) {
                    for (const bool forward : {true, false}) {
                        T::KeyState state;
                        state.page = page;
                        state.study = study;
                        state.running = running;
                        state.menuItems = menuItems;
                        state.forward = forward;
                        state.view = view;
                        // New for each state: two keys may share an F key in different states, but
                        // not in the same one.
                        std::set<int> indexes;
                        for (const T::SoftKey* key : T::softKeys(state)) {
                            EXPECT_TRUE(indexes.insert(key->index).second)
                                << "page " << page << " has two keys on F" << key->index + 1;
                            EXPECT_TRUE(isFlowAction(key->action)) << key->text;
                            if (key->action == S::ACTION_SHOW_MENU) {
                                // A menu with fewer than two items offers no choice, so no key may
                                // open it.
                                EXPECT_GE(menuItems, 2) << "page " << page;
                            }
                            home = home || key->action == S::PAGE_SESSION;
                            // Page numbers lie below PAGE_COUNT, so the actions that open the
                            // menu, reload a history or toggle the direction are not followed as
                            // pages.
                            if (key->action < S::PAGE_COUNT && reached.insert(key->action).second)
                                next.push_back(key->action);
                        }
                    }
                }
                EXPECT_TRUE(home) << "page " << page << " has no way home";
                for (const T::MenuItem* item : T::menuItems(page, study)) {
                    // A menu choice leads to the page of its view's row, which may differ from the
                    // page the menu was opened on.
                    const int viewPage = T::find(item->view, false)->page;
                    if (reached.insert(viewPage).second)
                        next.push_back(viewPage);
                }
            }
            // The summary, the details and the meter graph are needed in any study; the pages of
            // the views follow from the menu items whose study bits include this one.
            std::set<int> needed = {S::PAGE_SESSION, S::PAGE_DETAILS, S::PAGE_METER_GRAPH};
            for (const T::MenuItem& item : T::allMenuItems())
                if (item.studies & study)
                    needed.insert(T::find(item.view, false)->page);
            for (const int page : needed)
                EXPECT_TRUE(reached.count(page)) << "page " << page << " is not reached";
            // A load study below 10 V offers no power and no energy.
            EXPECT_EQ(study != T::STUDY_LOAD_BELOW_TEN, reached.count(S::PAGE_POWER_GRAPH) == 1);
        }
    }
}

} // namespace
