#pragma once

#include "ipc/ipcmsg.h"
#include "model/readings/sessiondemandreadings.h"
#include "model/readings/sessiontrendreadings.h"
#include "screens/loggerview/loggerviewcharts.h"
#include "screens/loggerview/loggerviewtable.h"
#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QDateTime>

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

class SessionDemandPage;
class SessionGridPage;
class SessionInfoPage;
class SessionMeasConfigPage;
class SessionPieChartPage;
class SessionTop3GridPage;
class HistoryChartWidget;
class OverviewChartWidget;
class SideSelector;
class SimpleReadingWidget;
class LoggerViewScreen;
typedef shared::InitSingletonT<LoggerViewScreen> BASE_InitSingletonT_OF_LoggerViewScreen;

// The view of the pending, running or last logging session: a summary with
// the session's progress and the big stop or new button, its details and
// configuration, and the result pages, each group remembering the quantity
// the user last chose in the side menu. The main window makes it on first use
// and keeps it.
class LoggerViewScreen : public BaseView, public BASE_InitSingletonT_OF_LoggerViewScreen
{
    Q_OBJECT

public:
    enum PAGE {
        PAGE_SESSION = 0,
        PAGE_DETAILS,
        PAGE_MEAS_CONFIG,
        PAGE_METER_GRID,
        PAGE_METER_GRAPH,
        PAGE_POWER_TOP3_GRID,
        PAGE_POWER_FACTOR_GRID,
        PAGE_POWER_GRAPH,
        PAGE_ENERGY_PIE_CHART,
        PAGE_ENERGY_DEMAND,
        PAGE_COUNT,
        // Flow actions beyond the pages.
        ACTION_SHOW_MENU = PAGE_COUNT,
        ACTION_RELOAD_METER_HISTORY,
        ACTION_RELOAD_POWER_HISTORY,
        ACTION_TOGGLE_DIRECTION,
    };
    // Session views, the side-menu choices.
    enum VIEW {
        VIEW_V = 0,
        VIEW_A,
        VIEW_HZ,
        VIEW_AUX,
        VIEW_THD_V,
        VIEW_THD_A,
        VIEW_KW,
        VIEW_KVA,
        VIEW_KVAR,
        VIEW_PF,
        VIEW_PF_SIGNED,
        VIEW_KW_FUND,
        VIEW_KVA_FUND,
        VIEW_KVAR_FUND,
        VIEW_DPF,
        VIEW_DPF_SIGNED,
        VIEW_KWH,
        VIEW_KVAH,
        VIEW_KVARH,
        VIEW_DEMAND,
        VIEW_NONE
    };

    explicit LoggerViewScreen(ViewHost& host);
    ~LoggerViewScreen() override;

    void showInitialPage() override;

    int currentPageIndex() const;
    int sessionView() const { return m_sessionView; }
    SideSelector* sideSelector() const { return m_sideSelector; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* stopButton() const { return m_buttonStop; }
    QLabel* startLabel() const { return m_labelStartDateTime; }
    QLabel* endLabel() const { return m_labelEndDateTime; }
    QFrame* totalEnergyFrame() const { return m_frameTotalEnergy; }
    const ViewForm& form() const { return m_form; }
    OverviewChartWidget* overviewChart() const { return m_overviewChart; }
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
    void buildSummaryPage(QWidget* page);
    void validateSessionViews();
    void ensurePage(int page);
    void updateTitle(int page);
    void updateSideMenu(int page);
    void updateSoftKeys(int page);
    void refreshPage(int page);
    void updateBigButtons();
    void showSideMenu();
    void reloadHistory();
    void setupGridPage();
    // The table's row of the view shown, for the wiring of `active`.
    const LoggerViewTable::Row* viewRow(const session::LoggingSession& active) const;
    void fillViewPage(const LoggerViewTable::Row& row, const session::LoggingSession& active);
    void updateTrendReadings();
    void updateDemandReadings();
    void resetReadings();
    void updateTotalEnergy();
    void reloadOverview();
    void setupOverviewCharts(bool force);
    void setupMeterCharts(bool force);
    void setupPowerCharts(bool force);
    void rebuildChartsOnSessionChange();

    ViewForm m_form;
    SideSelector* m_sideSelector;
    QWidget* m_pageChildren[PAGE_COUNT];
    QProgressBar* m_progress;
    QLabel* m_labelStart;
    QLabel* m_labelStartDateTime;
    QLabel* m_labelEnd;
    QLabel* m_labelEndDateTime;
    QFrame* m_frameTotalEnergy;
    QLabel* m_labelTotalEnergyTitle;
    SimpleReadingWidget* m_totalEnergyValue;
    QPushButton* m_buttonStop;
    QPushButton* m_buttonLockScreen;
    int m_sessionView;
    int m_meterSessionView;
    int m_powerGridSessionView;
    int m_powerGraphSessionView;
    int m_energySessionView;
    QDateTime m_lastInfoUpdate;
    QTimer* m_infoTimer;
    model::SessionTrendReadings m_trendReadings;
    model::SessionDemandReadings m_demandReadings;
    QDateTime m_lastGridUpdate;
    QTimer* m_gridTimer;
    bool m_stopConnected;
    OverviewChartWidget* m_overviewChart;
    LoggerViewCharts m_charts;
};

} // namespace nivra_ui
