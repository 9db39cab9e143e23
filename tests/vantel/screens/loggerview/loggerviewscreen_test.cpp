// The logger view on the real meltra and the DSP board simulator: a session
// started from the setup screen shows its status, then its progress and
// results, and the big button's stop ends it. A session meltra records
// since before the GUI started shows its details, its measurement
// configuration and its setup from the details page's buttons.
#include "chart/chartsettings.h"
#include "charts/chartrange.h"
#include "charts/historychartwidget.h"
#include "charts/overviewchartwidget.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggersetup/sessioneditpage.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "screens/loggerview/sessiongridpage.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"
#include "widgets/elidedlabel.h"
#include "widgets/sideselector.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using nivra_ui::BaseView;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::LoggerSetupScreen;
using nivra_ui::LoggerViewScreen;
using nivra_ui::NivraCoreApplication;

namespace {

int g_argc = 1;
char g_name[] = "loggerviewscreen_test";
char* g_argv[] = {g_name, nullptr};

QString text(const char* name)
{
    return nivra_test::screenText<LoggerViewScreen>(name);
}

class LoggerViewWithMeltra : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
    }
    void TearDown() override
    {
        poll.stop();
        app.reset();
    }
    // Starts a session with 1 s trend intervals from the setup screen.
    void startFromSetup()
    {
        ASSERT_NO_FATAL_FAILURE(nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY,
                                                             FrontPanelManager::MODE_MEMORY, Qt::Key_F7));
        window = FrontPanelManager::getInstance();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->getMode() == FrontPanelManager::MODE_LOGGER_SETUP_NEW &&
                       LoggerSetupScreen::getInstance() && LoggerSetupScreen::getInstance()->isVisible();
            },
            10000));
        LoggerSetupScreen* setup = LoggerSetupScreen::getInstance();
        const QString name = setup->workingSession().getName();
        ASSERT_TRUE(
            nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
        nivra_ui::SessionEditPage* edit = setup->sessionEditPage();
        ASSERT_NE(nullptr, edit);
        edit->setTrendInterval(1);
        edit->setDemandInterval(2);
        setup->acceptEdits();
        ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
            return s.getName() == name && s.getTiming().getTrendInterval() == 1;
        }));
        QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW && LoggerViewScreen::getInstance() &&
                       LoggerViewScreen::getInstance()->isVisible();
            },
            10000));
        screen = LoggerViewScreen::getInstance();
    }
    void confirmBoxes()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<InfoView*>(window->getCurrentView());
            if (!box || !box->isVisible() || box == InfoView::getInstance() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            asked.append(box->getMessageId());
            box->form().buttonF4->click();
        });
        poll.start(10);
    }

    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};
    nivra_test::InstrumentRig rig;
    std::unique_ptr<NivraCoreApplication> app;
    FrontPanelManager* window = nullptr;
    LoggerViewScreen* screen = nullptr;
    QTimer poll;
    QList<int> asked;
};

TEST_F(LoggerViewWithMeltra, ASessionStartedFromTheSetupRunsShowsItsProgressAndStopsFromTheBigButton)
{
    ASSERT_NO_FATAL_FAILURE(startFromSetup());
    EXPECT_EQ(QStringLiteral("Logger"), text("labelTitle"));
    EXPECT_EQ(QStringList({"V, A, Hz, +", "Power", "Energy", "Details"}),
              nivra_test::screenSoftKeys<LoggerViewScreen>());
    QProgressBar* bar = screen->progressBar();

    // The start announces itself; records then turn the bar into progress.
    QStringList statuses;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (bar->isTextVisible() && !statuses.contains(bar->format()))
            statuses << bar->format();
    });
    watch.start(5);
    ASSERT_TRUE(nivra_test::waitForActiveSession([](const session::LoggingSession& s) {
        return s.getState() == session::SESSION_STATE_ACTIVE && s.getTrendRecordCount() > 2;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isTextVisible() && bar->value() > 0; }, 10000))
        << bar->format().toStdString();
    watch.stop();
    // With 1 s intervals the next one is always under 2 s away, so the wait
    // for the first values never shows; the start does.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Session is starting...")) ||
                !statuses.filter(QStringLiteral("Session will start in ")).isEmpty())
        << statuses.join('|').toStdString();
    EXPECT_TRUE(statuses.filter(QStringLiteral("First measurement values in ")).isEmpty());
    EXPECT_FALSE(screen->startLabel()->text().isEmpty());
    EXPECT_EQ(QStringLiteral("\n\nStop\nLogging"), screen->stopButton()->text());
    EXPECT_TRUE(screen->stopButton()->styleSheet().contains(QStringLiteral("stop_logging_static")));

    // The result groups open from the summary with their own keys.
    screen->form().buttonF1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPageIndex() == LoggerViewScreen::PAGE_METER_GRID; }, 5000));
    EXPECT_EQ(QStringLiteral("Logger: V,A,Hz,+"), text("labelTitle"));
    EXPECT_EQ(QStringList({"Graph", "", "Home", "Show Menu"}), nivra_test::screenSoftKeys<LoggerViewScreen>());
    // The simulator's phase voltages, as meltra's records hold them.
    nivra_ui::SessionGridPage* grid = screen->meterGridPage();
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(QStringLiteral("pageMeterGrid"), grid->objectName());
    const auto maximum = [grid] {
        return grid->findChild<QWidget*>(QStringLiteral("widgetReadingA1"))
            ->findChild<QLabel*>(QStringLiteral("labelValue"))
            ->text();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return maximum().toDouble() > 100; }, 10000)) << maximum().toStdString();
    // The graph draws the session's phase voltages from its history, scaled
    // to the simulator's voltages.
    screen->form().buttonF1->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen->currentPageIndex() == LoggerViewScreen::PAGE_METER_GRAPH; }, 5000));
    const chart::ChartSettings* voltages = screen->historyTopCharts().value(chart::CHART_VOLTAGE);
    ASSERT_NE(nullptr, voltages);
    EXPECT_EQ((QList<model::READING>{model::READING_V_AN, model::READING_V_BN, model::READING_V_CN}),
              voltages->getChannels());
    nivra_ui::HistoryChartWidget* graph = screen->meterGraphChart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph->topRange().valid && graph->topRange().maximum > 100; }, 10000))
        << graph->topRange().maximum;
    screen->form().buttonF3->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPageIndex() == LoggerViewScreen::PAGE_SESSION; }, 5000));
    // The summary's overview of an energy study: active power over power
    // factor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->overviewChart()->topRange().valid; }, 10000));
    EXPECT_EQ(QList<model::READING>{model::READING_kW_Total},
              screen->overviewCharts().value(chart::CHART_ACTIVE_POWER)->getChannels());
    // An energy study sums its active energy on the summary.
    EXPECT_FALSE(screen->totalEnergyFrame()->isHidden());

    // Stop asks first; meltra's answer ends the session on the bar.
    confirmBoxes();
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 10000));
    EXPECT_EQ(QList<int>{InfoView::MESSAGE_STOPPING_ACTIVE_SESSION}, asked);
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [](const session::LoggingSession& s) { return s.getState() == session::SESSION_STATE_DONE; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->format() == QStringLiteral("Session has ended"); }, 10000))
        << bar->format().toStdString();
    EXPECT_EQ(QStringLiteral("\n\nNew\nLogging"), screen->stopButton()->text());
    EXPECT_TRUE(screen->stopButton()->styleSheet().contains(QStringLiteral("start_logging_static")));
}

// The instrument as it starts, on meltra that records a session it was
// never asked for by this GUI.
class LoggerViewOfAnEarlierSession : public nivra_test::RealMeltraFixture
{
protected:
    LoggerViewOfAnEarlierSession() : RealMeltraFixture("loggerviewscreen_test") { }

    QString title() const
    {
        const BaseView* view = window->getCurrentView();
        return view ? view->findChild<QLabel*>(QStringLiteral("labelTitle"))->text() : QString();
    }
    bool showing(FrontPanelManager::MODE mode, const BaseView* view, int page)
    {
        return QTest::qWaitFor(
            [&] {
                return window->getMode() == mode && view->isVisible() &&
                       view->findChild<QStackedWidget*>(QStringLiteral("frameMain"), Qt::FindDirectChildrenOnly)
                               ->currentIndex() == page;
            },
            10000);
    }
};

TEST_F(LoggerViewOfAnEarlierSession, TheDetailsButtonsShowItsConfigurationAndEditItsSetup)
{
    // F5 on the meter keeps the meter: the instrument as it starts.
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_METER, Qt::Key_F5));
    window = FrontPanelManager::getInstance();
    // The longest name a session can have.
    const QString name = QStringLiteral("Main switchboard feeder 7 north");
    ASSERT_EQ(31, name.size());
    ASSERT_NO_FATAL_FAILURE(recordSession(name, 0));

    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F7));
    ASSERT_TRUE(QTest::qWaitFor([] { return LoggerViewScreen::getInstance() != nullptr; }, 10000));
    LoggerViewScreen* view = LoggerViewScreen::getInstance();
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_SESSION));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_DETAILS));
    nivra_ui::SessionInfoPage* details = view->sessionInfoPage();
    ASSERT_NE(nullptr, details);

    // The name does not fit before the big buttons: it ends in "...".
    auto* label = details->findChild<QLabel*>(QStringLiteral("labelName"));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(name, label->text());
    auto* elided = qobject_cast<nivra_ui::ElidedLabel*>(label);
    ASSERT_NE(nullptr, elided);
    EXPECT_TRUE(elided->shownText().endsWith(QChar(0x2026))) << elided->shownText().toStdString();

    QPushButton* configuration = details->findChild<QPushButton*>(QStringLiteral("buttonStartStopLogging"));
    EXPECT_EQ(QStringLiteral("\n\nView\nConfiguration"), configuration->text());
    QTest::mouseClick(configuration, Qt::LeftButton);
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_MEAS_CONFIG));
    EXPECT_EQ(QStringLiteral("Logger: Details"), title());

    // Home, Details, Edit Setup: the setup of this very session, of which
    // only the price and description can change, and Done returns to its
    // details.
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_SESSION));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_DETAILS));
    QTest::mouseClick(details->findChild<QPushButton*>(QStringLiteral("buttonEditSetup")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return LoggerSetupScreen::getInstance() != nullptr; }, 10000));
    LoggerSetupScreen* setup = LoggerSetupScreen::getInstance();
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_SETUP_EDIT, setup, LoggerSetupScreen::PAGE_SESSION_EDITOR));
    EXPECT_EQ(name, setup->workingSession().getName());
    EXPECT_EQ(QStringLiteral("Logger: Details"), title());
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW_DETAILS, view, LoggerViewScreen::PAGE_DETAILS));
}

// The side menu over the session's table, opened with Up as a user opens
// it, makes way for every mode key: one press closes it and opens the key's
// screen.
TEST_F(LoggerViewOfAnEarlierSession, AModeKeyClosesItsSideMenuAndTheNextOpensItsScreen)
{
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_METER, Qt::Key_F5));
    window = FrontPanelManager::getInstance();
    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("Side menu"), 0));
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8}) {
        SCOPED_TRACE(testing::Message() << "F" << key - Qt::Key_F1 + 1);
        ASSERT_TRUE(pressRemoteKey(Qt::Key_F7));
        ASSERT_TRUE(QTest::qWaitFor([] { return LoggerViewScreen::getInstance() != nullptr; }, 10000));
        LoggerViewScreen* view = LoggerViewScreen::getInstance();
        ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_SESSION));
        ASSERT_TRUE(pressRemoteKey(Qt::Key_F1));
        ASSERT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_METER_GRID));
        ASSERT_TRUE(pressRemoteKey(Qt::Key_Up));
        ASSERT_TRUE(view->sideSelector()->isShown());
        // The first press only closes the menu; the screen takes the next.
        ASSERT_TRUE(pressRemoteKey(key));
        EXPECT_FALSE(view->sideSelector()->isShown());
        EXPECT_TRUE(showing(FrontPanelManager::MODE_LOGGER_VIEW, view, LoggerViewScreen::PAGE_METER_GRID));
        ASSERT_TRUE(pressRemoteKey(key));
        EXPECT_TRUE(reachesModeOf(key));
        if (key != Qt::Key_F7) {
            EXPECT_FALSE(view->isVisible());
        }
    }
}

} // namespace
