/*
 * Drives the logger view, turning soft keys, menu choices, timers and buffer signals into page
 * changes, readings and charts. Page changes go through doScreenFlowAction, which corrects the
 * remembered views, makes the page and fills it before it comes to the front. Session news arrives
 * in onSessionBufferUpdated, which renews the charts first and then whatever depends on the
 * session's state. History and overview are only requested here; their buffers' signals bring the
 * redraw. The methods work on their own copies of the active session, so two steps of one action
 * may see different states.
 */
#include "screens/loggerview/loggerviewscreen.h"

#include "chart/chartsettings.h"
#include "charts/historychartwidget.h"
#include "charts/overviewchartwidget.h"
#include "formatting/valueformatting.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "nivra/logging.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggerview/sessiondemandpage.h"
#include "screens/loggerview/sessiongridpage.h"
#include "screens/loggerview/sessionmeasconfigpage.h"
#include "screens/loggerview/sessionpiechartpage.h"
#include "screens/loggerview/sessiontop3gridpage.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"
#include "screens/loggerview/loggerviewpages.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "widgets/formwidgets.h"
#include "widgets/sideselector.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace nivra_ui {

namespace {

// The selectors match object names, so renaming a widget drops its style without any error.
const char* const SCREEN_STYLE_SHEET =
    "#labelTitle, #labelMidTitle { min-width: 140px; max-width: 140px; font-size: 14px; font-weight: bold; }\n"
    "#frameMain { background-color: white; }\n"
    "#frameBottom QPushButton { min-width: 100px; min-height: 35px; }\n"
    "#frameMain QLabel { font-size: 10px; font-weight: bold; }\n"
    "#frameMain #labelDurationStart, #frameMain #labelDurationEnd { font-size: 20px; }\n"
    "#frameMain #labelTotalEnergyTitle { font-size: 14px; }\n"
    "#progressBarDuration { border: 1px solid black; max-height: 10px; text-align: center; "
    "font-size: 9px; }\n"
    "#progressBarDuration::chunk { background-color: grey; }\n"
    "#frameBigButtons QPushButton { color: white; font-size: 12px; font-weight: bold; border: none; "
    "min-width: 97px; max-width: 97px; min-height: 97px; max-height: 97px; }\n";

// Whether `page` is one of the graphs, which plot the session's history.
bool holdsChart(int page)
{
    // Numbers off the table have no row and count as holding no chart.
    const LoggerViewTable::Page* row = LoggerViewTable::page(page);
    return row && row->kind == LoggerViewTable::KIND_CHART;
}

bool isRunning(const session::LoggingSession& session)
{
    return session.isPendingOrActive();
}

// The active session, copied under its buffer's lock where it is made.
struct ActiveSession : session::LoggingSession
{
    // Used as a temporary it lasts only to the end of the statement, so no pointer or reference
    // into it may be kept beyond that.
    ActiveSession() { copyActiveSession(*this); }
};

} // namespace

LoggerViewScreen::LoggerViewScreen(ViewHost& host)
    : BaseView(host)
    , m_pages(std::make_unique<LoggerViewPages>(host))
    , m_gridTimer(new QTimer(this))
    , m_stopConnected(false)
{
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("LoggerViewScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form.labelMidTitle->setAlignment(Qt::AlignCenter);
    m_pages->build(m_form.pages, m_summary);
    initStatusBar();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);

    // Queued, so the action runs from the event loop after the key's handler has returned, and can
    // replace the soft keys freely.
    connect(this, &BaseView::softKeyActionChosen, this, &LoggerViewScreen::doScreenFlowAction, Qt::QueuedConnection);
    if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &LoggerViewScreen::onSessionBufferUpdated,
                Qt::QueuedConnection);
    connect(m_summary.infoTimer(), &QTimer::timeout, this, [this]() { updateSessionInfo(true); });
    if (model::SessionHistoryBuffer* history = host.sessionHistory()) {
        // With the default connection type the chart is redrawn inside the emitting call when both
        // objects live in one thread; partial updates wait for the event loop.
        connect(history, &model::SessionHistoryBuffer::updated, this, &LoggerViewScreen::updateSessionChart);
        connect(history, &model::SessionHistoryBuffer::updatedPartially, this, &LoggerViewScreen::updateSessionChart,
                Qt::QueuedConnection);
    }
    if (auto* instrument = InstrumentConfigBuffer::getInstance())
        connect(instrument, &model::ModelBufferBase::updated, this, &LoggerViewScreen::updateChartSettings,
                Qt::QueuedConnection);
    if (model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance()) {
        connect(overview, &model::SessionOverviewBuffer::updated, this, &LoggerViewScreen::updateOverviewChart,
                Qt::QueuedConnection);
        connect(overview, &model::SessionOverviewBuffer::updatedPartially, this, &LoggerViewScreen::updateOverviewChart,
                Qt::QueuedConnection);
    }
    m_gridTimer->setSingleShot(true);
    // The forced call matters: the timer may fire at exactly 5000 ms, which the test for more than
    // 5000 would reject, and the refresh would be put off again.
    connect(m_gridTimer, &QTimer::timeout, this, [this]() { updateSessionGridViewData(true); });

    m_sideMenu.build(this);
    connect(m_sideMenu.selector(), &SideSelector::selected, this, &LoggerViewScreen::setSessionView);

    session::LoggingSession active;
    copyActiveSession(active);
    // takeSession is left out here, so the first message from the session buffer still finds a
    // change and rebuilds all the charts.
    m_charts.buildOverview(active, false);
    updateBigButtons();
    updateSessionInfo(true);
    updateSessionAuxUnits();
    // Defaults go in before the first page is shown. The summary's refresh then replaces the
    // trend, while the demand keeps its defaults until the first grid update.
    m_readings.reset();
    doScreenFlowAction(PAGE_SESSION);
}

LoggerViewScreen::~LoggerViewScreen() = default;

void LoggerViewScreen::showInitialPage()
{
    doScreenFlowAction(PAGE_SESSION);
}

void LoggerViewScreen::showSessionDetails()
{
    doScreenFlowAction(PAGE_DETAILS);
}

void LoggerViewScreen::showSessionMeasurementConfiguration()
{
    doScreenFlowAction(PAGE_MEAS_CONFIG);
}

void LoggerViewScreen::startNewSessionSetup()
{
    host().requestInstrumentMode(ViewHost::MODE_LOGGER_SETUP_NEW);
}

// An empty stack reports -1, which is taken as the summary, so callers can use the result as a
// page number.
int LoggerViewScreen::currentPageIndex() const
{
    const int index = m_form.pages->currentIndex();
    return index >= 0 && index < PAGE_COUNT ? index : PAGE_SESSION;
}

// Makes the details page and, the first time only, wires its buttons and gives it the session.
// Without the flag each call would add connections, and one press on stop would run
// stopActualSession several times. Later sessions reach the page through updateSessionDetails.
SessionInfoPage* LoggerViewScreen::sessionInfoPage()
{
    SessionInfoPage* page = m_pages->sessionInfoPage();
    if (page && !m_stopConnected) {
        m_stopConnected = true;
        connect(page, &SessionInfoPage::sessionStopRequested, this, &LoggerViewScreen::stopActualSession,
                Qt::QueuedConnection);
        // The page's configuration button leads to this screen's own
        // configuration page, while the screen is on display.
        connect(page, &SessionInfoPage::measurementConfigurationRequested, this, [this] {
            if (isVisible())
                showSessionMeasurementConfiguration();
        });
        session::LoggingSession active;
        copyActiveSession(active);
        page->setSession(active);
    }
    return page;
}

SessionMeasConfigPage* LoggerViewScreen::measConfigPage()
{
    return m_pages->measConfigPage();
}

SessionGridPage* LoggerViewScreen::meterGridPage()
{
    return m_pages->meterGridPage();
}

// The group's chart settings are built before the widget is made; the unforced call costs nothing
// once they exist.
HistoryChartWidget* LoggerViewScreen::meterGraphChart()
{
    setupMeterCharts(false);
    return m_pages->meterGraphChart();
}

SessionTop3GridPage* LoggerViewScreen::powerTop3GridPage()
{
    return m_pages->powerTop3GridPage();
}

SessionGridPage* LoggerViewScreen::powerFactorGridPage()
{
    return m_pages->powerFactorGridPage();
}

HistoryChartWidget* LoggerViewScreen::powerGraphChart()
{
    setupPowerCharts(false);
    return m_pages->powerGraphChart();
}

SessionPieChartPage* LoggerViewScreen::energyPieChartPage()
{
    return m_pages->energyPieChartPage();
}

SessionDemandPage* LoggerViewScreen::energyDemandPage()
{
    return m_pages->energyDemandPage();
}

void LoggerViewScreen::ensurePage(int page)
{
    // The details come with their buttons wired, a graph with its group's
    // charts built.
    const Page* row = LoggerViewTable::page(page);
    if (row && row->kind == KIND_INFO)
        sessionInfoPage();
    else if (row && row->kind == KIND_CHART)
        row->group == GROUP_METER ? meterGraphChart() : powerGraphChart();
    else
        m_pages->ensure(page);
}

// The load range is asked for only in a load study; all other studies share one value.
LoggerViewScreen::STUDY LoggerViewScreen::study(const session::LoggingSession& active) const
{
    if (!active.isLoadStudy())
        return LoggerViewTable::STUDY_NOT_LOAD;
    return active.isLoadStudyBelowTen() ? LoggerViewTable::STUDY_LOAD_BELOW_TEN : LoggerViewTable::STUDY_LOAD_FROM_TEN;
}

// `action` is either a page number or one of the action codes, which share one range of integers.
// The codes for the menu, the history reload, the empty key and the direction are handled here and
// return; anything else is taken as a page to open.
void LoggerViewScreen::doScreenFlowAction(int action)
{
    {
        // The remembered views are corrected first, because enter and the menu below read them and
        // could otherwise pick a view the study does not offer.
        session::LoggingSession active;
        copyActiveSession(active);
        m_choices.validate(active);
    }
    int page = action;
    switch (action) {
    case ACTION_SHOW_MENU:
        showSideMenu();
        return;
    case ACTION_RELOAD_METER_HISTORY:
    case ACTION_RELOAD_POWER_HISTORY:
        reloadHistory(true);
        return;
    case NO_SOFT_KEY_ACTION:
        return;
    // Turns the direction in place, without switching the stack. The toggle comes before
    // updateSoftKeys, which reads the page's direction to choose its keys, and it has no effect on
    // a view without a direction.
    case ACTION_TOGGLE_DIRECTION: {
        SessionTop3GridPage* top3 = powerTop3GridPage();
        if (top3 && LoggerViewTable::isDirectional(m_choices.view()))
            top3->toggleDirection();
        ensurePage(PAGE_POWER_TOP3_GRID);
        updateTitle(PAGE_POWER_TOP3_GRID);
        updateSideMenu(PAGE_POWER_TOP3_GRID);
        updateSoftKeys(PAGE_POWER_TOP3_GRID);
        refreshPage(PAGE_POWER_TOP3_GRID);
        updateBigButtons();
        update();
        return;
    }
    default:
        // The answer may be another page than the one asked for, since power factors and demand
        // are shown on pages of their own.
        page = m_choices.enter(action);
        break;
    }
    // The order matters. The page has to exist first, because the details and configuration
    // refreshes skip a page not yet made. The menu comes before the keys, which depend on its item
    // count and on the view it takes. The refresh comes before the switch, so the page is not
    // brought up with its old content.
    ensurePage(page);
    updateTitle(page);
    updateSideMenu(page);
    updateSoftKeys(page);
    refreshPage(page);
    if (page >= 0 && page < PAGE_COUNT)
        m_form.pages->setCurrentIndex(page);
    updateBigButtons();
    update();
}

// A choice either runs a whole flow action, when it leads to another page or the graph needs its
// keys and menu laid out again, or just refreshes the page on show. A false answer means there is
// nothing to do.
void LoggerViewScreen::setSessionView(int view)
{
    LoggerViewChoices::Next next{};
    if (!m_choices.choose(view, currentPageIndex(), next))
        return;
    if (next.flow)
        doScreenFlowAction(next.page);
    else
        refreshPage(next.page);
}

void LoggerViewScreen::updateTitle(int page)
{
    session::LoggingSession active;
    copyActiveSession(active);
    const Page* row = LoggerViewTable::page(page);
    const QString logger = QStringLiteral("Logger");
    QString title;
    // A load study takes the row's load title where it has one. A row without a title shows just
    // the word Logger, and a page without a row leaves the title empty.
    if (row && row->title)
        title = QStringLiteral("%1: %2").arg(
            logger, tr(active.isLoadStudy() && row->loadTitle ? row->loadTitle : row->title));
    else if (row)
        title = logger;
    setTextWhenDifferent(m_form.labelTitle, title);
    setTextWhenDifferent(m_form.labelMidTitle, nivra_system::topologyText(active.getDspConfig().topology));
}

// Besides filling the menu this changes the view on show to the one the page's group remembers, so
// calling it for a page other than the current one has an effect beyond the menu.
void LoggerViewScreen::updateSideMenu(int page)
{
    session::LoggingSession active;
    copyActiveSession(active);
    m_sideMenu.fill(page, study(active));
    m_choices.takeGroupView(page);
}

// Gathers what the table needs to choose the keys. The menu's item count is part of it, so on a
// page change updateSideMenu has to run before this.
void LoggerViewScreen::updateSoftKeys(int page)
{
    session::LoggingSession active;
    copyActiveSession(active);
    LoggerViewTable::KeyState state;
    state.page = page;
    state.study = study(active);
    state.running = isRunning(active);
    state.menuItems = m_sideMenu.itemCount();
    // Asks only for a page already made, so choosing keys does not create it; until then the
    // direction counts as not forward.
    const auto* top3 = m_pages->made<SessionTop3GridPage>(PAGE_POWER_TOP3_GRID);
    state.forward = top3 && top3->isForwardDirection();
    state.view = m_choices.view();
    SoftKeyRow row;
    for (const LoggerViewTable::SoftKey* key : LoggerViewTable::softKeys(state))
        row.set(key->index, tr(key->text, "LoggerViewScreen"), key->action);
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

void LoggerViewScreen::refreshPage(int page)
{
    // PAGE_COUNT stands for whichever page is on show.
    if (page == PAGE_COUNT)
        page = currentPageIndex();
    const Page* row = LoggerViewTable::page(page);
    if (!row)
        return;
    switch (row->refresh) {
    case REFRESH_SUMMARY:
        m_readings.updateTrend(ActiveSession());
        reloadOverview();
        updateSessionInfo(true);
        updateTotalEnergy();
        break;
    case REFRESH_DETAILS:
        updateSessionDetails();
        break;
    case REFRESH_MEAS_CONFIG:
        updateSessionMeasConfig();
        break;
    case REFRESH_HISTORY:
        // Unforced, unlike the reload keys, so the buffer may decide whether it has to read the
        // session again.
        reloadHistory(false);
        break;
    case REFRESH_GRID_AND_KEYS:
        updateSoftKeys(page);
        [[fallthrough]];
    case REFRESH_GRID:
        // The page has to know its quantity before the readings arrive.
        setupGridPage();
        updateSessionGridViewData(true);
        break;
    }
}

void LoggerViewScreen::setupGridPage()
{
    session::LoggingSession active;
    copyActiveSession(active);
    // A missing row is passed on as null; setUp then falls back on the voltages, while
    // updateSessionGridViewData fills nothing.
    m_pages->setUp(viewRow(active), active);
}

// The row depends on the wiring as well as the view, so it is looked up afresh with the session it
// is used for and not kept.
const LoggerViewScreen::Row* LoggerViewScreen::viewRow(const session::LoggingSession& active) const
{
    return LoggerViewTable::find(m_choices.view(), kova::isDeltaTopology(active.getDspConfig().topology));
}

// Limits how often a running session refreshes the readings. An update at 0 ms starts the timer; a
// message at 2000 ms is not due, finds the timer active and returns; the timer's forced call at
// about 5000 ms then shows the latest data. A forced call, or a session that is not running,
// passes straight through.
void LoggerViewScreen::updateSessionGridViewData(bool force)
{
    session::LoggingSession active;
    copyActiveSession(active);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool running = isRunning(active);
    const bool due = m_lastGridUpdate.isNull() || m_lastGridUpdate.msecsTo(now) > 5000;
    if (!due && !force && running) {
        if (!m_gridTimer->isActive())
            m_gridTimer->start(5000);
        return;
    }
    // Whatever led here, a pending refresh is now superseded, and the five seconds count from this
    // one.
    m_gridTimer->stop();
    m_lastGridUpdate = now;
    // Painting is held back until everything is filled, so the page changes in one go. Nothing may
    // return before updates are enabled again below, or the screen would stay frozen.
    setUpdatesEnabled(false);
    m_readings.updateTrend(active);
    m_readings.updateDemand(active);
    reloadOverview();
    updateTotalEnergy();
    if (const LoggerViewTable::Row* row = viewRow(active)) {
        m_pages->fill(*row, m_readings, active);
        if (row->view == VIEW_AUX)
            updateSessionAuxUnits();
    }
    update();
    setUpdatesEnabled(true);
    // Only a running session keeps the timer going; after its end the last refresh stands until a
    // message or a page change.
    if (running)
        m_gridTimer->start(5000);
}

// Updates the trend itself, so it can be called without any preparation. In a study other than
// energy the summary is given null instead of a reading.
void LoggerViewScreen::updateTotalEnergy()
{
    session::LoggingSession active;
    copyActiveSession(active);
    m_readings.updateTrend(active);
    m_summary.showTotalEnergy(m_readings.totalEnergy(active));
}

void LoggerViewScreen::updateSessionAuxUnits()
{
    formatting::setSessionAuxUnits(ActiveSession().getInstrumentConfig().aux);
}

void LoggerViewScreen::updateSessionDetails()
{
    // A page not yet made is left alone, since sessionInfoPage hands it the session when it is
    // created.
    if (auto* details = m_pages->made<SessionInfoPage>(PAGE_DETAILS))
        details->setSession(ActiveSession());
}

void LoggerViewScreen::updateSessionMeasConfig()
{
    // Creating this page does not give it a session, so the refresh that follows ensurePage has
    // to.
    if (auto* config = m_pages->made<SessionMeasConfigPage>(PAGE_MEAS_CONFIG))
        config->setSession(ActiveSession());
}

void LoggerViewScreen::updateBigButtons()
{
    // The summary decides which button to show and gets both outcomes as callbacks; an unanswered
    // start or stop is passed along so that the button can reflect it.
    m_summary.showBigButton(
        ActiveSession(), isSessionChangeUnanswered(), [this] { stopActualSession(); },
        [this] { startNewSessionSetup(); });
}

void LoggerViewScreen::showSideMenu()
{
    m_sideMenu.show(m_form.pages->currentIndex(), m_choices.view());
}

// Asks the buffer for the active session's history; the redraw follows from the buffer's signals
// to updateSessionChart. While the session may not be read, the request is dropped and not
// repeated from here.
void LoggerViewScreen::reloadHistory(bool force)
{
    if (!maySessionBeRead())
        return;
    if (model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance())
        history->loadSession(ActiveSession(), force);
}

// Up and Down open the side menu on every page and do not reach the base view.
void LoggerViewScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        showSideMenu();
        return;
    }
    BaseView::keyPressEvent(event);
}

void LoggerViewScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form.labelLoggerStatus->setText(QString());
        m_summary.retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

void LoggerViewScreen::onSessionBufferUpdated(ipc::IPC_MSG message)
{
    // Comes first, so that whatever is drawn below uses charts matching the session's present
    // wiring, study and load range.
    rebuildChartsOnSessionChange();
    if (message == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED || message == ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS) {
        const int page = currentPageIndex();
        updateBigButtons();
        updateTitle(page);
        updateSoftKeys(page);
        updateSessionDetails();
        updateSessionAuxUnits();
        // A graph on show is loaded again when the session ends, because what was read while it
        // ran may lack the last records. Only the change event does this; an answer to a status
        // request does not.
        if (message == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED && holdsChart(page) &&
            ActiveSession().getState() == session::SESSION_STATE_DONE)
            reloadHistory(true);
    }
    updateSessionInfo(false);
    // Metadata messages can come often during a session, so they go through the five-second limit.
    // Any other message refreshes at once, but only when no session is running.
    if (message == ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED ||
        message == ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED)
        updateSessionGridViewData(false);
    else if (!isRunning(ActiveSession()))
        updateSessionGridViewData(true);
}

void LoggerViewScreen::stopActualSession()
{
    if (!isRunning(ActiveSession()))
        return;
    // A negative answer ends here and leaves the session running.
    if (!host().execMessage(InfoMessageIds::MESSAGE_STOPPING_ACTIVE_SESSION))
        return;
    MeltraRequests* meltra = host().meltraRequests();
    if (!meltra || !meltra->stopLoggingSession(QStringLiteral("STOP button pressed")))
        NLOG_ERROR(nivra::loggers::VANTEL, "Send stop session request failed.");
    // The inactive image shows that the stop waits for its answer.
    updateBigButtons();
}

void LoggerViewScreen::updateSessionInfo(bool force)
{
    session::LoggingSession active;
    copyActiveSession(active);
    // The summary decides whether the progress is due, and a forced call is passed on to it, so
    // unforced messages can end here without any painting.
    if (!m_summary.progressDue(active, force))
        return;
    setUpdatesEnabled(false);
    // A true result from showProgress calls for the overview to be loaded again along with the
    // progress.
    if (m_summary.showProgress(active, isSessionChangeUnanswered()))
        reloadOverview();
    setUpdatesEnabled(true);
}

bool LoggerViewScreen::maySessionBeRead() const
{
    // A start sent from here shows its session as pending at once, while
    // meltra may still be laying out the session's files; reading them then
    // fails, so the files wait for meltra's answer like a stop does. Sessions
    // that meltra removes go while they would be read.
    return !isSessionChangeUnanswered() && !isRemovingSessions(host().meltraRequests());
}

void LoggerViewScreen::reloadOverview()
{
    model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    if (!overview)
        return;
    // Even unread, an overview held of an earlier session (one of the same
    // name, removed) is not shown for this one.
    if (!maySessionBeRead())
        overview->forgetOtherThan(ActiveSession());
    else
        overview->loadSession(ActiveSession());
}

void LoggerViewScreen::setupMeterCharts(bool force)
{
    m_charts.buildMeter(ActiveSession(), force);
}

void LoggerViewScreen::setupPowerCharts(bool force)
{
    m_charts.buildPower(ActiveSession(), force);
}

// takeSession records the new values as it compares them, so it reports a change only once. All
// three builds therefore have to follow here; one left out would keep its old charts, since the
// next call answers false.
void LoggerViewScreen::rebuildChartsOnSessionChange()
{
    session::LoggingSession active;
    copyActiveSession(active);
    if (!m_charts.takeSession(active))
        return;
    // Forced, because the built flags are already up after the first use and would skip the work.
    m_charts.buildOverview(active, true);
    m_charts.buildMeter(active, true);
    m_charts.buildPower(active, true);
    updateOverviewChart();
    // The overview chart is handed its new settings in any case, the history chart only while a
    // graph is on show.
    if (holdsChart(m_form.pages->currentIndex()))
        updateSessionChart();
}

void LoggerViewScreen::updateOverviewChart()
{
    const chart::ChartSettings* upper = nullptr;
    const chart::ChartSettings* lower = nullptr;
    // A study without an overview leaves the chart's settings as they were; a load study passes a
    // null lower plot.
    if (m_charts.overviewPlots(ActiveSession(), upper, lower)) {
        m_summary.overviewChart()->setChartSettings(upper, lower);
        m_summary.overviewChart()->updateChart();
    }
    update();
}

void LoggerViewScreen::updateSessionChart()
{
    // History can arrive while a view without a chart is chosen, and there is then nothing to
    // plot.
    if (!LoggerViewTable::hasChart(m_choices.view()))
        return;
    session::LoggingSession active;
    copyActiveSession(active);
    const Row* row = viewRow(active);
    if (!row)
        return;
    // This comes before historyPlots for a reason: getting the widget also builds the group's
    // settings if they are missing, and historyPlots looks them up in the same maps.
    HistoryChartWidget* widget =
        LoggerViewTable::page(row->page)->group == GROUP_METER ? meterGraphChart() : powerGraphChart();
    if (!widget)
        return;
    // The session's AUX units have to be in place before the chart is drawn with them.
    if (row->view == VIEW_AUX)
        updateSessionAuxUnits();
    const chart::ChartSettings* upper = nullptr;
    const chart::ChartSettings* lower = nullptr;
    m_charts.historyPlots(*row, active, upper, lower);
    widget->setChartSettings(upper, lower, true);

    // The session's own start and end label the axis unless it is still running and a history
    // buffer exists.
    QDateTime first = active.getActualStartTime();
    QDateTime last = active.getActualEndTime();
    model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    if (isRunning(active) && history) {
        // While the session runs, the axis spans what the buffer holds so far.
        first = kova::toQDateTime(history->getHistoryBegin());
        last = kova::toQDateTime(history->getHistoryEnd());
    }
    widget->setTimeAxisLabels(first, last);
    widget->updateChart();
}

void LoggerViewScreen::updateChartSettings()
{
    // New phase labels and colours reach the history charts; the overview
    // keeps the curves it was built with.
    m_charts.refreshHistoryCurves();
}

} // namespace nivra_ui
