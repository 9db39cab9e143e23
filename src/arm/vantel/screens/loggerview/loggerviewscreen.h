#pragma once

#include "ipc/ipcmsg.h"
#include "model/readings/sessiondemandreadings.h"
#include "model/readings/sessiontrendreadings.h"
#include "screens/loggerview/loggerviewcharts.h"
#include "screens/loggerview/loggerviewtable.h"
#include "shared/initsingleton.h"
#include "screens/loggerview/loggerviewchoices.h"
#include "screens/loggerview/loggerviewreadings.h"
#include "screens/loggerview/loggerviewsidemenu.h"
#include "screens/loggerview/loggerviewsummary.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QDateTime>

#include <memory>

class QEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace session {
class LoggingSession;
}

namespace nivra_ui {

class LoggerViewPages;
class SessionDemandPage;
class SessionGridPage;
class SessionInfoPage;
class SessionMeasConfigPage;
class SessionPieChartPage;
class SessionTop3GridPage;
class HistoryChartWidget;
class OverviewChartWidget;
class SideSelector;
class LoggerViewScreen;
typedef shared::InitSingletonT<LoggerViewScreen> BASE_InitSingletonT_OF_LoggerViewScreen;

// The view of the pending, running or last logging session: a summary with
// the session's progress and the big stop or new button, its details and
// configuration, and the result pages, each group remembering the quantity
// the user last chose in the side menu. The main window makes it on first use
// and keeps it. Its pages and views are its table's: others name them as
// the screen's own (LoggerViewScreen::PAGE_DETAILS).
class LoggerViewScreen : public BaseView, public BASE_InitSingletonT_OF_LoggerViewScreen, public LoggerViewTable
{
    Q_OBJECT

public:
    explicit LoggerViewScreen(ViewHost& host);
    ~LoggerViewScreen() override;

    void showInitialPage() override;

    int currentPageIndex() const;
    int sessionView() const { return m_choices.view(); }
    SideSelector* sideSelector() const { return m_sideMenu.selector(); }
    QProgressBar* progressBar() const { return m_summary.progressBar(); }
    QPushButton* stopButton() const { return m_summary.stopButton(); }
    QLabel* startLabel() const { return m_summary.startLabel(); }
    QLabel* endLabel() const { return m_summary.endLabel(); }
    QFrame* totalEnergyFrame() const { return m_summary.totalEnergyFrame(); }
    const ViewForm& form() const { return m_form; }
    OverviewChartWidget* overviewChart() const { return m_summary.overviewChart(); }
    const chart::ChartMap& overviewCharts() const { return m_charts.overview(); }
    const chart::ChartMap& historyTopCharts() const { return m_charts.historyTop(); }
    const chart::ChartMap& historyBottomCharts() const { return m_charts.historyBottom(); }

    // Made on first use.
    SessionInfoPage* sessionInfoPage();
    SessionMeasConfigPage* measConfigPage();
    SessionGridPage* meterGridPage();
    HistoryChartWidget* meterGraphChart();
    SessionTop3GridPage* powerTop3GridPage();
    SessionGridPage* powerFactorGridPage();
    HistoryChartWidget* powerGraphChart();
    SessionPieChartPage* energyPieChartPage();
    SessionDemandPage* energyDemandPage();

public slots:
    void doScreenFlowAction(int action);
    void setSessionView(int view);
    void showSessionMeasurementConfiguration();
    void showSessionDetails();
    void startNewSessionSetup();
    void stopActualSession();
    void onSessionBufferUpdated(ipc::IPC_MSG message = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    void updateSessionInfo(bool force = true);
    void updateSessionDetails();
    void updateSessionMeasConfig();
    void updateSessionAuxUnits();
    void updateSessionGridViewData(bool force = true);
    void updateOverviewChart();
    void updateSessionChart();
    void updateChartSettings();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    STUDY study(const session::LoggingSession& active) const;
    void ensurePage(int page);
    void updateTitle(int page);
    void updateSideMenu(int page);
    void updateSoftKeys(int page);
    void refreshPage(int page);
    void updateBigButtons();
    void showSideMenu();
    void reloadHistory(bool force);
    void setupGridPage();
    // The table's row of the view shown, for the wiring of `active`.
    const Row* viewRow(const session::LoggingSession& active) const;
    void updateTotalEnergy();
    void reloadOverview();
    // Whether the session's files may be read now.
    bool maySessionBeRead() const;
    void setupMeterCharts(bool force);
    void setupPowerCharts(bool force);
    void rebuildChartsOnSessionChange();

    ViewForm m_form;
    LoggerViewSummary m_summary;
    std::unique_ptr<LoggerViewPages> m_pages;
    LoggerViewSideMenu m_sideMenu;
    LoggerViewChoices m_choices;
    LoggerViewReadings m_readings;
    QDateTime m_lastGridUpdate;
    QTimer* m_gridTimer;
    bool m_stopConnected;
    LoggerViewCharts m_charts;
};

} // namespace nivra_ui
