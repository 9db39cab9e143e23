#include "screens/loggerview/loggerviewscreen.h"

#include "chart/chartsettings.h"
#include "charts/historychartwidget.h"
#include "charts/overviewchartwidget.h"
#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "formatting/valueformatting.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "model/measured.h"
#include "nivra/logging.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggerview/loggerviewtable.h"
#include "screens/loggerview/sessiondemandpage.h"
#include "screens/loggerview/sessiongridpage.h"
#include "screens/loggerview/sessionmeasconfigpage.h"
#include "screens/loggerview/sessionpiechartpage.h"
#include "screens/loggerview/sessiontop3gridpage.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"
#include "system/instrumentconfig.h"
#include "vantel/guimodelbuffers.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"
#include "widgets/sideselector.h"
#include "widgets/simplereadingwidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace nivra_ui {

namespace {

const struct
{
    const char* page;
    const char* child;
} PAGE_NAMES[LoggerViewScreen::PAGE_COUNT] = {
    {"pageSession", "widgetSession"},
    {"pageSessionDetails", "widgetDetails"},
    {"pageMeasConfig", "widgetMeasConfig"},
    {"pageMeterGrid", "pageMeterGrid"},
    {"pageMeterGraph", "widgetMeterGraphChart"},
    {"pagePowerTop3Grid", "widgetPowerTop3Grid"},
    {"pagePowerFactorGrid", "widgetPowerFactorGrid"},
    {"pagePowerGraph", "widgetPowerGraphChart"},
    {"pageEnergyPieChart", "widgetEnergyPieChart"},
    {"pageEnergyDemand", "widgetEnergyDemand"},
};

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

const char* const STOP_BUTTON_STYLE = "#buttonStopLogging {    background-image: "
                                      "url(:/images/large-buttons/%1_static_btn_97px_x_97px);}"
                                      "#buttonStopLogging:pressed {    background-image: "
                                      "url(:/images/large-buttons/%1_push_btn_97px_x_97px);}";
const char* const LOCK_BUTTON_STYLE =
    "#buttonLockScreen {    background-image: url(:/images/large-buttons/hidden_btn_97px_x_97px);}";

bool isPowerFactorView(int view)
{
    return view == LoggerViewScreen::VIEW_PF || view == LoggerViewScreen::VIEW_PF_SIGNED ||
           view == LoggerViewScreen::VIEW_DPF || view == LoggerViewScreen::VIEW_DPF_SIGNED;
}

// The top-3 page's direction key: for every view but the unsigned powers.
bool isDirectional(int view)
{
    const LoggerViewTable::Row* row = LoggerViewTable::find(view, false);
    return !row || row->directional;
}

bool isRunning(const session::LoggingSession& session)
{
    return session.isPendingOrActive();
}

// The side menu's power items; the pairs on the graph page carry the
// inductive/capacitive icons.
const char* const PF_ICON = ":/images/side-menu/inductive-capacitive-36x10-white.png";
const char* const PF_ICON_FOCUSED = ":/images/side-menu/inductive-capacitive-36x10-black.png";

// The smallest step the progress bar shows at its width: elapsed time
// must not look like none at all. Taken from the width at hand, since the
// bar is first filled before its screen is laid out.
int minimumVisibleStep(const QProgressBar* bar)
{
    const int width = std::max(bar->width(), 1);
    return (bar->maximum() + width - 1) / width;
}

} // namespace

LoggerViewScreen::LoggerViewScreen(ViewHost& host)
    : BaseView(host)
    , m_sideSelector(nullptr)
    , m_pageChildren{}
    , m_progress(nullptr)
    , m_labelStart(nullptr)
    , m_labelStartDateTime(nullptr)
    , m_labelEnd(nullptr)
    , m_labelEndDateTime(nullptr)
    , m_frameTotalEnergy(nullptr)
    , m_labelTotalEnergyTitle(nullptr)
    , m_totalEnergyValue(nullptr)
    , m_buttonStop(nullptr)
    , m_buttonLockScreen(nullptr)
    , m_sessionView(VIEW_V)
    , m_meterSessionView(VIEW_V)
    , m_powerGridSessionView(VIEW_KW)
    , m_powerGraphSessionView(VIEW_KW)
    , m_energySessionView(VIEW_KWH)
    , m_infoTimer(new QTimer(this))
    , m_gridTimer(new QTimer(this))
    , m_stopConnected(false)
    , m_overviewChart(nullptr)
{
    ViewFormLayout layout;
    layout.stackedPages = true;
    m_form.setupUi(this, QStringLiteral("LoggerViewScreen"), QString::fromLatin1(SCREEN_STYLE_SHEET), layout);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form.labelMidTitle->setAlignment(Qt::AlignCenter);
    for (int page = 0; page < PAGE_COUNT; ++page) {
        QWidget* holder = namedWidget(m_form.pages, QString::fromLatin1(PAGE_NAMES[page].page));
        if (page == PAGE_SESSION) {
            buildSummaryPage(holder);
        } else {
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            QWidget* child = namedWidget(holder, QString::fromLatin1(PAGE_NAMES[page].child));
            column->addWidget(child);
            m_pageChildren[page] = child;
        }
        m_form.pages->addWidget(holder);
    }
    initStatusBar();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);

    m_infoTimer->setSingleShot(true);
    connect(this, &BaseView::softKeyActionChosen, this, &LoggerViewScreen::doScreenFlowAction, Qt::QueuedConnection);
    if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        connect(buffer, &model::ModelBufferBase::updated, this, &LoggerViewScreen::onSessionBufferUpdated,
                Qt::QueuedConnection);
    connect(m_infoTimer, &QTimer::timeout, this, [this]() { updateSessionInfo(true); });
    if (model::SessionHistoryBuffer* history = GuiModelBuffers::sessionHistory()) {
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
    connect(m_gridTimer, &QTimer::timeout, this, [this]() { updateSessionGridViewData(true); });

    m_sideSelector = new SideSelector(this);
    m_sideSelector->setDefaultGeometry();
    connect(m_sideSelector, &SideSelector::selected, this, &LoggerViewScreen::setSessionView);

    setupOverviewCharts(false);
    updateBigButtons();
    updateSessionInfo(true);
    updateSessionAuxUnits();
    resetReadings();
    doScreenFlowAction(PAGE_SESSION);
}

LoggerViewScreen::~LoggerViewScreen() = default;

void LoggerViewScreen::buildSummaryPage(QWidget* page)
{
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    QFrame* duration = namedFrame(page, QStringLiteral("frameSessionDuration"));
    auto* durationColumn = new QVBoxLayout(duration);
    durationColumn->setContentsMargins(0, 0, 0, 0);
    durationColumn->setSpacing(2);
    m_progress = new QProgressBar(duration);
    m_progress->setObjectName(QStringLiteral("progressBarDuration"));
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFormat(QString());
    m_progress->setMaximumHeight(10);
    durationColumn->addWidget(m_progress);
    auto* times = new QHBoxLayout;
    const auto timeColumn = [duration, times](const QString& titleName, const QString& title, const QString& valueName,
                                              QLabel*& titleLabel, QLabel*& valueLabel) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        titleLabel = namedLabel(duration, titleName, title);
        titleLabel->setAlignment(Qt::AlignCenter);
        valueLabel = namedLabel(duration, valueName);
        valueLabel->setAlignment(Qt::AlignCenter);
        valueLabel->setMinimumHeight(30);
        column->addWidget(titleLabel);
        column->addWidget(valueLabel);
        times->addLayout(column);
    };
    timeColumn(QStringLiteral("labelDurationStart"), tr("Start:"), QStringLiteral("labelDurationStartDateTime"),
               m_labelStart, m_labelStartDateTime);
    timeColumn(QStringLiteral("labelDurationEnd"), tr("End:"), QStringLiteral("labelDurationEndDateTime"), m_labelEnd,
               m_labelEndDateTime);
    durationColumn->addLayout(times);
    left->addWidget(duration);

    m_frameTotalEnergy = namedFrame(page, QStringLiteral("frameSessionTotalEnergy"));
    auto* energyRow = new QHBoxLayout(m_frameTotalEnergy);
    energyRow->setContentsMargins(0, 0, 0, 0);
    m_labelTotalEnergyTitle =
        namedLabel(m_frameTotalEnergy, QStringLiteral("labelTotalEnergyTitle"), tr("Total Energy:"));
    energyRow->addWidget(m_labelTotalEnergyTitle);
    m_totalEnergyValue = new SimpleReadingWidget(m_frameTotalEnergy);
    m_totalEnergyValue->setObjectName(QStringLiteral("widgetTotalEnergyValue"));
    // The overview under it needs the height: at 33 pixels a pane's labels
    // cover one another and the power-factor watermark is cut.
    m_totalEnergyValue->dropLayoutMargins();
    energyRow->addWidget(m_totalEnergyValue);
    energyRow->addStretch();
    m_frameTotalEnergy->hide();
    left->addWidget(m_frameTotalEnergy);
    m_overviewChart = new OverviewChartWidget(page);
    m_overviewChart->setObjectName(QStringLiteral("widgetOverviewChart"));
    left->addWidget(m_overviewChart, 1);
    row->addLayout(left, 1);

    QFrame* buttons = namedFrame(page, QStringLiteral("frameBigButtons"));
    buttons->setMaximumWidth(108);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(4);
    m_buttonStop = new QPushButton(tr("\n\nStop\nLogging", "LoggerViewScreen"), buttons);
    m_buttonStop->setObjectName(QStringLiteral("buttonStopLogging"));
    m_buttonStop->setFocusPolicy(Qt::NoFocus);
    m_buttonLockScreen = new QPushButton(tr("\n\nLock\nScreen", "LoggerViewScreen"), buttons);
    m_buttonLockScreen->setObjectName(QStringLiteral("buttonLockScreen"));
    m_buttonLockScreen->setFocusPolicy(Qt::NoFocus);
    buttonColumn->addWidget(m_buttonStop);
    buttonColumn->addWidget(m_buttonLockScreen);
    buttonColumn->addStretch();
    row->addWidget(buttons);
}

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

int LoggerViewScreen::currentPageIndex() const
{
    const int index = m_form.pages->currentIndex();
    return index >= 0 && index < PAGE_COUNT ? index : PAGE_SESSION;
}

SessionInfoPage* LoggerViewScreen::sessionInfoPage()
{
    SessionInfoPage* page = pageOnFirstUse<SessionInfoPage>(m_pageChildren[PAGE_DETAILS], host());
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
    return pageOnFirstUse<SessionMeasConfigPage>(m_pageChildren[PAGE_MEAS_CONFIG]);
}

SessionGridPage* LoggerViewScreen::meterGridPage()
{
    return pageOnFirstUse<SessionGridPage>(m_pageChildren[PAGE_METER_GRID]);
}

HistoryChartWidget* LoggerViewScreen::meterGraphChart()
{
    setupMeterCharts(false);
    return pageOnFirstUse<HistoryChartWidget>(m_pageChildren[PAGE_METER_GRAPH]);
}

SessionTop3GridPage* LoggerViewScreen::powerTop3GridPage()
{
    return pageOnFirstUse<SessionTop3GridPage>(m_pageChildren[PAGE_POWER_TOP3_GRID]);
}

SessionGridPage* LoggerViewScreen::powerFactorGridPage()
{
    return pageOnFirstUse<SessionGridPage>(m_pageChildren[PAGE_POWER_FACTOR_GRID]);
}

HistoryChartWidget* LoggerViewScreen::powerGraphChart()
{
    setupPowerCharts(false);
    return pageOnFirstUse<HistoryChartWidget>(m_pageChildren[PAGE_POWER_GRAPH]);
}

SessionPieChartPage* LoggerViewScreen::energyPieChartPage()
{
    return pageOnFirstUse<SessionPieChartPage>(m_pageChildren[PAGE_ENERGY_PIE_CHART]);
}

SessionDemandPage* LoggerViewScreen::energyDemandPage()
{
    return pageOnFirstUse<SessionDemandPage>(m_pageChildren[PAGE_ENERGY_DEMAND]);
}

void LoggerViewScreen::ensurePage(int page)
{
    switch (page) {
    case PAGE_DETAILS:
        sessionInfoPage();
        break;
    case PAGE_MEAS_CONFIG:
        measConfigPage();
        break;
    case PAGE_METER_GRID:
        meterGridPage();
        break;
    case PAGE_METER_GRAPH:
        meterGraphChart();
        break;
    case PAGE_POWER_TOP3_GRID:
        powerTop3GridPage();
        break;
    case PAGE_POWER_FACTOR_GRID:
        powerFactorGridPage();
        break;
    case PAGE_POWER_GRAPH:
        powerGraphChart();
        break;
    case PAGE_ENERGY_PIE_CHART:
        energyPieChartPage();
        break;
    case PAGE_ENERGY_DEMAND:
        energyDemandPage();
        break;
    default:
        break;
    }
}

void LoggerViewScreen::validateSessionViews()
{
    session::LoggingSession active;
    copyActiveSession(active);
    QList<int> allowed;
    int meterDefault = VIEW_V;
    int powerDefault = VIEW_KW;
    int energyDefault = VIEW_KWH;
    if (active.isLoadStudyBelowTen()) {
        allowed = {VIEW_A, VIEW_AUX, VIEW_THD_A};
        meterDefault = VIEW_A;
        powerDefault = energyDefault = VIEW_NONE;
    } else if (active.isLoadStudyFromTen()) {
        allowed = {VIEW_A, VIEW_HZ, VIEW_AUX, VIEW_THD_A, VIEW_KVA, VIEW_KVAH};
        meterDefault = VIEW_A;
        powerDefault = VIEW_KVA;
        energyDefault = VIEW_KVAH;
    } else {
        return;
    }
    const auto check = [&allowed](int& view, int fallback) {
        if (!allowed.contains(view))
            view = fallback;
    };
    check(m_sessionView, meterDefault);
    check(m_meterSessionView, meterDefault);
    check(m_powerGridSessionView, powerDefault);
    check(m_powerGraphSessionView, powerDefault);
    check(m_energySessionView, energyDefault);
}

void LoggerViewScreen::doScreenFlowAction(int action)
{
    validateSessionViews();
    int page = action;
    switch (action) {
    case PAGE_METER_GRID:
    case PAGE_METER_GRAPH:
        m_sessionView = m_meterSessionView;
        break;
    case PAGE_POWER_TOP3_GRID:
    case PAGE_POWER_FACTOR_GRID:
        m_sessionView = m_powerGridSessionView;
        page = isPowerFactorView(m_sessionView) ? int(PAGE_POWER_FACTOR_GRID) : action;
        break;
    case PAGE_POWER_GRAPH:
        m_sessionView = m_powerGraphSessionView;
        break;
    case PAGE_ENERGY_PIE_CHART:
    case PAGE_ENERGY_DEMAND:
        m_sessionView = m_energySessionView;
        page = m_sessionView == VIEW_DEMAND ? int(PAGE_ENERGY_DEMAND) : action;
        break;
    case ACTION_SHOW_MENU:
        showSideMenu();
        return;
    case ACTION_RELOAD_METER_HISTORY:
    case ACTION_RELOAD_POWER_HISTORY:
        reloadHistory();
        return;
    case NO_SOFT_KEY_ACTION:
        return;
    case ACTION_TOGGLE_DIRECTION: {
        SessionTop3GridPage* top3 = powerTop3GridPage();
        if (top3 && isDirectional(m_sessionView))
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
        break;
    }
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

void LoggerViewScreen::setSessionView(int view)
{
    if (view == m_sessionView || view < 0 || view > VIEW_DEMAND)
        return;
    m_sessionView = view;
    switch (currentPageIndex()) {
    case PAGE_METER_GRID:
    case PAGE_METER_GRAPH:
        m_meterSessionView = view;
        refreshPage(PAGE_COUNT);
        break;
    case PAGE_POWER_TOP3_GRID:
        m_powerGridSessionView = m_powerGraphSessionView = view;
        if (isPowerFactorView(view))
            doScreenFlowAction(PAGE_POWER_FACTOR_GRID);
        else
            refreshPage(PAGE_POWER_TOP3_GRID);
        break;
    case PAGE_POWER_FACTOR_GRID:
        if (!isPowerFactorView(view)) {
            m_powerGraphSessionView = m_powerGridSessionView = view;
            doScreenFlowAction(PAGE_POWER_TOP3_GRID);
            break;
        }
        if (view == VIEW_PF || view == VIEW_PF_SIGNED) {
            if (m_powerGraphSessionView != VIEW_PF && m_powerGraphSessionView != VIEW_PF_SIGNED)
                m_powerGraphSessionView = VIEW_PF;
        } else if (m_powerGraphSessionView != VIEW_DPF && m_powerGraphSessionView != VIEW_DPF_SIGNED) {
            m_powerGraphSessionView = VIEW_DPF;
        }
        m_powerGridSessionView = view;
        refreshPage(PAGE_POWER_FACTOR_GRID);
        break;
    case PAGE_POWER_GRAPH:
        m_powerGraphSessionView = view;
        if (view == VIEW_PF || view == VIEW_PF_SIGNED)
            m_powerGridSessionView = VIEW_PF;
        else if (view == VIEW_DPF || view == VIEW_DPF_SIGNED)
            m_powerGridSessionView = VIEW_DPF;
        else
            m_powerGridSessionView = view;
        doScreenFlowAction(PAGE_POWER_GRAPH);
        break;
    case PAGE_ENERGY_PIE_CHART:
        m_energySessionView = view;
        if (view == VIEW_DEMAND)
            doScreenFlowAction(PAGE_ENERGY_DEMAND);
        else
            refreshPage(PAGE_ENERGY_PIE_CHART);
        break;
    case PAGE_ENERGY_DEMAND:
        m_energySessionView = view;
        if (view != VIEW_DEMAND)
            doScreenFlowAction(PAGE_ENERGY_PIE_CHART);
        else
            refreshPage(PAGE_ENERGY_DEMAND);
        break;
    default:
        break;
    }
}

void LoggerViewScreen::updateTitle(int page)
{
    session::LoggingSession active;
    copyActiveSession(active);
    QString group;
    switch (page) {
    case PAGE_DETAILS:
    case PAGE_MEAS_CONFIG:
        group = tr("Details");
        break;
    case PAGE_METER_GRID:
    case PAGE_METER_GRAPH:
        group = active.isLoadStudy() ? tr("A,Hz,+") : tr("V,A,Hz,+");
        break;
    case PAGE_POWER_TOP3_GRID:
    case PAGE_POWER_FACTOR_GRID:
    case PAGE_POWER_GRAPH:
        group = tr("Power");
        break;
    case PAGE_ENERGY_PIE_CHART:
    case PAGE_ENERGY_DEMAND:
        group = tr("Energy");
        break;
    default:
        break;
    }
    const QString logger = QStringLiteral("Logger");
    if (page == PAGE_SESSION)
        setTextWhenDifferent(m_form.labelTitle, logger);
    else if (page > PAGE_SESSION && page < PAGE_COUNT)
        setTextWhenDifferent(m_form.labelTitle, QStringLiteral("%1: %2").arg(logger, group));
    else
        setTextWhenDifferent(m_form.labelTitle, QString());
    setTextWhenDifferent(m_form.labelMidTitle, nivra_system::topologyText(active.getDspConfig().topology));
}

void LoggerViewScreen::updateSideMenu(int page)
{
    m_sideSelector->clearItems();
    if (page < PAGE_METER_GRID || page >= PAGE_COUNT)
        return;
    session::LoggingSession active;
    copyActiveSession(active);
    const bool load = active.isLoadStudy();
    const bool below = active.isLoadStudyBelowTen();
    const auto item = [this](const char* text, int id) { m_sideSelector->addItem(QString::fromUtf8(text), id); };
    const auto translated = [this](const char* text, int id) {
        m_sideSelector->addItem(tr(text, "LoggerViewScreen"), id);
    };
    const auto iconPair = [this](const char* text, int id) {
        m_sideSelector->addItem(tr(text, "LoggerViewScreen"), QString::fromLatin1(PF_ICON),
                                QString::fromLatin1(PF_ICON_FOCUSED), id);
    };
    if (page <= PAGE_METER_GRAPH) {
        if (!load)
            item("V", VIEW_V);
        item("A", VIEW_A);
        item("Hz", VIEW_HZ);
        item("Aux", VIEW_AUX);
        if (!load)
            item("THD V", VIEW_THD_V);
        item("THD A", VIEW_THD_A);
        m_sessionView = m_meterSessionView;
    } else if (page <= PAGE_POWER_GRAPH) {
        const bool graph = page == PAGE_POWER_GRAPH;
        if (load) {
            if (!below)
                item("kVA", VIEW_KVA);
        } else {
            item("kW", VIEW_KW);
            item("kVA", VIEW_KVA);
            item("kvar", VIEW_KVAR);
            if (graph) {
                iconPair("PF", VIEW_PF);
                translated("PF +/\u2212", VIEW_PF_SIGNED);
            } else {
                translated("PF", VIEW_PF);
            }
            translated("kW fund.", VIEW_KW_FUND);
            translated("kVA fund.", VIEW_KVA_FUND);
            translated("kvar fund.", VIEW_KVAR_FUND);
            if (graph) {
                iconPair("DPF", VIEW_DPF);
                translated("DPF +/\u2212", VIEW_DPF_SIGNED);
            } else {
                translated("DPF", VIEW_DPF);
            }
        }
        m_sessionView = graph ? m_powerGraphSessionView : m_powerGridSessionView;
    } else {
        if (load) {
            if (!below)
                item("kVAh", VIEW_KVAH);
        } else {
            item("kWh", VIEW_KWH);
            item("kVAh", VIEW_KVAH);
            item("kvarh", VIEW_KVARH);
            translated("Demand", VIEW_DEMAND);
        }
        m_sessionView = m_energySessionView;
    }
}

void LoggerViewScreen::updateSoftKeys(int page)
{
    SoftKeyRow row;
    const auto key = [&row](int index, const QString& text, int action) { row.set(index, text, action); };
    session::LoggingSession active;
    copyActiveSession(active);
    const bool running = isRunning(active);
    const auto menu = [&]() {
        if (m_sideSelector->itemCount() >= 2)
            key(3, tr("Show Menu", "LoggerViewScreen"), ACTION_SHOW_MENU);
    };
    switch (page) {
    case PAGE_SESSION:
    case PAGE_DETAILS:
    case PAGE_MEAS_CONFIG:
        key(0, active.isLoadStudy() ? tr("A, Hz, +", "LoggerViewScreen") : tr("V, A, Hz, +", "LoggerViewScreen"),
            PAGE_METER_GRID);
        if (!active.isLoadStudyBelowTen()) {
            key(1, tr("Power", "LoggerViewScreen"), PAGE_POWER_TOP3_GRID);
            key(2, tr("Energy", "LoggerViewScreen"), PAGE_ENERGY_PIE_CHART);
        }
        if (page == PAGE_SESSION)
            key(3, tr("Details", "LoggerViewScreen"), PAGE_DETAILS);
        else
            key(3, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        break;
    case PAGE_METER_GRID:
        key(0, tr("Graph", "LoggerViewScreen"), PAGE_METER_GRAPH);
        key(2, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        menu();
        break;
    case PAGE_METER_GRAPH:
        key(0, tr("Table", "LoggerViewScreen"), PAGE_METER_GRID);
        if (running)
            key(1, tr("Refresh", "LoggerViewScreen"), ACTION_RELOAD_METER_HISTORY);
        key(2, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        menu();
        break;
    case PAGE_POWER_TOP3_GRID:
        key(0, tr("Graph", "LoggerViewScreen"), PAGE_POWER_GRAPH);
        if (isDirectional(m_sessionView)) {
            auto* top3 = qobject_cast<SessionTop3GridPage*>(m_pageChildren[PAGE_POWER_TOP3_GRID]);
            key(1,
                top3 && top3->isForwardDirection() ? tr("Reverse\nPower", "LoggerViewScreen")
                                                   : tr("Forward\nPower", "LoggerViewScreen"),
                ACTION_TOGGLE_DIRECTION);
        }
        key(2, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        menu();
        break;
    case PAGE_POWER_FACTOR_GRID:
        key(0, tr("Graph", "LoggerViewScreen"), PAGE_POWER_GRAPH);
        key(2, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        menu();
        break;
    case PAGE_POWER_GRAPH:
        key(0, tr("Table", "LoggerViewScreen"),
            isPowerFactorView(m_sessionView) ? PAGE_POWER_FACTOR_GRID : PAGE_POWER_TOP3_GRID);
        if (running)
            key(1, tr("Refresh", "LoggerViewScreen"), ACTION_RELOAD_POWER_HISTORY);
        key(2, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        menu();
        break;
    case PAGE_ENERGY_PIE_CHART:
    case PAGE_ENERGY_DEMAND:
        key(2, tr("Home", "LoggerViewScreen"), PAGE_SESSION);
        menu();
        break;
    default:
        break;
    }
    showSoftKeys(row, {m_form.buttonF1, m_form.buttonF2, m_form.buttonF3, m_form.buttonF4});
}

void LoggerViewScreen::refreshPage(int page)
{
    if (page == PAGE_COUNT)
        page = currentPageIndex();
    switch (page) {
    case PAGE_SESSION:
        updateTrendReadings();
        reloadOverview();
        updateSessionInfo(true);
        updateTotalEnergy();
        break;
    case PAGE_DETAILS:
        updateSessionDetails();
        break;
    case PAGE_MEAS_CONFIG:
        updateSessionMeasConfig();
        break;
    case PAGE_METER_GRAPH:
    case PAGE_POWER_GRAPH:
        if (model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance()) {
            session::LoggingSession active;
            copyActiveSession(active);
            history->loadSession(active, false);
        }
        break;
    case PAGE_POWER_TOP3_GRID:
        updateSoftKeys(PAGE_POWER_TOP3_GRID);
        setupGridPage();
        updateSessionGridViewData(true);
        break;
    case PAGE_METER_GRID:
    case PAGE_POWER_FACTOR_GRID:
    case PAGE_ENERGY_PIE_CHART:
    case PAGE_ENERGY_DEMAND:
        setupGridPage();
        updateSessionGridViewData(true);
        break;
    default:
        break;
    }
}

void LoggerViewScreen::setupGridPage()
{
    session::LoggingSession active;
    copyActiveSession(active);
    const LoggerViewTable::Row* row = viewRow(active);
    if (!row)
        row = LoggerViewTable::find(VIEW_V, false);
    switch (row->fill) {
    case LoggerViewTable::FILL_MAX_MIN_AVG:
    case LoggerViewTable::FILL_MAX_AVG:
        if (SessionGridPage* page = row->page == PAGE_POWER_FACTOR_GRID ? powerFactorGridPage() : meterGridPage())
            page->setMeasurementType(row->measurement, active);
        break;
    case LoggerViewTable::FILL_TOP3:
        if (SessionTop3GridPage* page = powerTop3GridPage())
            page->setMeasurementType(row->measurement, active);
        break;
    case LoggerViewTable::FILL_PIE:
        if (SessionPieChartPage* page = energyPieChartPage())
            page->setMeasurementType(row->measurement, active);
        break;
    case LoggerViewTable::FILL_DEMAND:
        if (SessionDemandPage* page = energyDemandPage())
            page->setSession(active);
        break;
    }
}

const LoggerViewTable::Row* LoggerViewScreen::viewRow(const session::LoggingSession& active) const
{
    return LoggerViewTable::find(m_sessionView, kova::isDeltaTopology(active.getDspConfig().topology));
}

void LoggerViewScreen::updateTrendReadings()
{
    session::LoggingSession active;
    copyActiveSession(active);
    QMutexLocker lock(&m_trendReadings.mutex());
    m_trendReadings.updateRanges(active.getDspConfig(), &active.getProbeConfig());
    m_trendReadings.updateValues(active.getMetaTrendEnergy());
}

void LoggerViewScreen::updateDemandReadings()
{
    session::LoggingSession active;
    copyActiveSession(active);
    QMutexLocker lock(&m_demandReadings.mutex());
    m_demandReadings.updateRanges(active.getDspConfig(), &active.getProbeConfig());
    m_demandReadings.updateValues(active.getMetaDemandEnergy());
}

void LoggerViewScreen::resetReadings()
{
    {
        QMutexLocker lock(&m_trendReadings.mutex());
        m_trendReadings.updateRanges(kova::DEFAULT_DSP_CONFIG, &kova::DEFAULT_DSP_PROBE_CONFIG);
        m_trendReadings.updateValues(session::DEFAULT_META_TREND_ENERGY);
    }
    QMutexLocker lock(&m_demandReadings.mutex());
    m_demandReadings.updateRanges(kova::DEFAULT_DSP_CONFIG, &kova::DEFAULT_DSP_PROBE_CONFIG);
    m_demandReadings.updateValues(session::DEFAULT_META_DEMAND_ENERGY);
}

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
    m_gridTimer->stop();
    m_lastGridUpdate = now;
    setUpdatesEnabled(false);
    updateTrendReadings();
    updateDemandReadings();
    reloadOverview();
    updateTotalEnergy();
    if (const LoggerViewTable::Row* row = viewRow(active))
        fillViewPage(*row, active);
    update();
    setUpdatesEnabled(true);
    if (running)
        m_gridTimer->start(5000);
}

void LoggerViewScreen::fillViewPage(const LoggerViewTable::Row& row, const session::LoggingSession& active)
{
    QList<model::READING> readings;
    for (int index = 0; index < row.readingCount; ++index)
        readings << row.readings[index];
    const model::READING first = row.readings[0];
    const auto next = [first](int phase) { return model::READING(first + phase); };
    const auto grid = [this, &row]() {
        return row.page == PAGE_POWER_FACTOR_GRID ? powerFactorGridPage() : meterGridPage();
    };
    switch (row.fill) {
    case LoggerViewTable::FILL_MAX_MIN_AVG:
        if (SessionGridPage* page = grid())
            page->updateMaxMinAvgValues(readings, m_trendReadings, active);
        break;
    case LoggerViewTable::FILL_MAX_AVG:
        if (SessionGridPage* page = grid())
            page->updateMaxAvgValues(readings, m_trendReadings, active);
        break;
    case LoggerViewTable::FILL_TOP3:
        if (SessionTop3GridPage* page = powerTop3GridPage())
            page->updateValues(first, next(1), next(2), next(3), m_trendReadings, active);
        break;
    case LoggerViewTable::FILL_PIE:
        if (SessionPieChartPage* page = energyPieChartPage())
            page->updateValues(first, next(1), next(2), next(3), m_trendReadings, active);
        break;
    case LoggerViewTable::FILL_DEMAND:
        if (SessionDemandPage* page = energyDemandPage())
            page->updateValues(m_demandReadings, active);
        break;
    }
    if (row.view == VIEW_AUX)
        updateSessionAuxUnits();
}

void LoggerViewScreen::updateTotalEnergy()
{
    updateTrendReadings();
    session::LoggingSession active;
    copyActiveSession(active);
    const model::MeasurementReading* total =
        active.getStudyType() == kova::STUDY_TYPE_ENERGY
            ? m_trendReadings.getReading(model::READING_ACTIVE_ENERGY_TOTAL, model::CONTAINER_VALUE)
            : nullptr;
    if (total)
        m_totalEnergyValue->updateFromReading(total);
    setVisibleWhenDifferent(m_frameTotalEnergy, total != nullptr);
}

void LoggerViewScreen::updateSessionAuxUnits()
{
    session::LoggingSession active;
    copyActiveSession(active);
    formatting::setSessionAuxUnits(active.getInstrumentConfig().aux);
}

void LoggerViewScreen::updateSessionDetails()
{
    if (auto* details = qobject_cast<SessionInfoPage*>(m_pageChildren[PAGE_DETAILS])) {
        session::LoggingSession active;
        copyActiveSession(active);
        details->setSession(active);
    }
}

void LoggerViewScreen::updateSessionMeasConfig()
{
    if (auto* config = qobject_cast<SessionMeasConfigPage*>(m_pageChildren[PAGE_MEAS_CONFIG])) {
        session::LoggingSession active;
        copyActiveSession(active);
        config->setSession(active);
    }
}

void LoggerViewScreen::updateBigButtons()
{
    disconnect(m_buttonStop, &QPushButton::released, nullptr, nullptr);
    session::LoggingSession active;
    copyActiveSession(active);
    const bool running = isRunning(active);
    const bool waiting = isSessionChangeUnanswered();
    QString image;
    if (running) {
        setTextWhenDifferent(m_buttonStop, tr("\n\nStop\nLogging", "LoggerViewScreen"));
        image = waiting ? QStringLiteral("stop_logging_inactive") : QStringLiteral("stop_logging");
        if (!waiting)
            connect(m_buttonStop, &QPushButton::released, this, &LoggerViewScreen::stopActualSession);
    } else {
        setTextWhenDifferent(m_buttonStop, tr("\n\nNew\nLogging", "LoggerViewScreen"));
        image = waiting ? QStringLiteral("start_logging_inactive") : QStringLiteral("start_logging");
        if (!waiting)
            connect(m_buttonStop, &QPushButton::released, this, &LoggerViewScreen::startNewSessionSetup);
    }
    setStyleSheetWhenDifferent(m_buttonStop, QString::fromLatin1(STOP_BUTTON_STYLE).arg(image));
    setStyleSheetWhenDifferent(m_buttonLockScreen, QString::fromLatin1(LOCK_BUTTON_STYLE));
    setTextWhenDifferent(m_buttonLockScreen, QString());
}

void LoggerViewScreen::showSideMenu()
{
    const int page = m_form.pages->currentIndex();
    if (page >= PAGE_METER_GRID && page < PAGE_COUNT)
        m_sideSelector->moveIn(m_sessionView);
}

void LoggerViewScreen::reloadHistory()
{
    if (model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance()) {
        session::LoggingSession active;
        copyActiveSession(active);
        history->loadSession(active, true);
    }
}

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
        if (m_labelStart) {
            m_labelStart->setText(tr("Start:"));
            m_labelEnd->setText(tr("End:"));
            m_labelTotalEnergyTitle->setText(tr("Total Energy:"));
            m_buttonStop->setText(tr("\n\nStop\nLogging", "LoggerViewScreen"));
            m_buttonLockScreen->setText(tr("\n\nLock\nScreen", "LoggerViewScreen"));
        }
        return;
    }
    QWidget::changeEvent(event);
}

void LoggerViewScreen::onSessionBufferUpdated(ipc::IPC_MSG message)
{
    rebuildChartsOnSessionChange();
    if (message == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED || message == ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS) {
        const int page = currentPageIndex();
        updateBigButtons();
        updateTitle(page);
        updateSoftKeys(page);
        updateSessionDetails();
        updateSessionAuxUnits();
        if (message == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED &&
            (page == PAGE_METER_GRAPH || page == PAGE_POWER_GRAPH)) {
            session::LoggingSession active;
            copyActiveSession(active);
            if (active.getState() == session::SESSION_STATE_DONE)
                reloadHistory();
        }
    }
    updateSessionInfo(false);
    if (message == ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED ||
        message == ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED) {
        updateSessionGridViewData(false);
    } else {
        session::LoggingSession active;
        copyActiveSession(active);
        if (!isRunning(active))
            updateSessionGridViewData(true);
    }
}

void LoggerViewScreen::stopActualSession()
{
    session::LoggingSession active;
    copyActiveSession(active);
    if (!isRunning(active))
        return;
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
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 elapsedMs =
        m_lastInfoUpdate.isNull() ? std::numeric_limits<qint64>::max() / 2 : m_lastInfoUpdate.msecsTo(now);
    const int state = active.getState();
    const bool pending = state == session::SESSION_STATE_PENDING;
    const bool activeState = state == session::SESSION_STATE_ACTIVE;
    const bool noRecords = active.getTrendRecordCount() == 0;
    if (!force) {
        const bool refresh = (elapsedMs > 500 && !pending && !activeState) || (elapsedMs > 1000 && pending) ||
                             (elapsedMs > 1000 && activeState && noRecords) ||
                             (elapsedMs > 5000 && activeState && !noRecords);
        if (!refresh) {
            qint64 wait = 500 - elapsedMs;
            if (pending || activeState)
                wait = (noRecords ? 1000 : 5000) - elapsedMs;
            m_infoTimer->start(int(std::max<qint64>(wait, 0)));
            return;
        }
    }
    m_infoTimer->stop();
    m_lastInfoUpdate = now;
    setUpdatesEnabled(false);
    QString text;
    QDateTime start;
    QDateTime end;
    int total = 0;
    int elapsed = 0;
    if (pending) {
        start = active.getPlannedStartTime();
        end = active.getPlannedEndTime();
        total = active.getPlannedDuration();
        const qint64 toStart = session::currentUtc().secsTo(start);
        text = toStart <= 0 ? tr("Session is starting...")
                            : tr("Session will start in %1").arg(formatting::formatDuration(int(toStart)));
        m_infoTimer->start(1000);
    } else if (activeState) {
        start = active.getPlannedStartTime();
        end = active.getPlannedEndTime();
        total = active.getPlannedDuration();
        elapsed = active.getElapsedSeconds();
        if (active.hasRecords()) {
            m_infoTimer->start(5000);
        } else {
            const int next = active.getSecondsToNextInterval();
            if (elapsed > 0 && next >= 2)
                text = tr("First measurement values in %1").arg(formatting::formatDuration(next));
            m_infoTimer->start(1000);
        }
    } else if (state == session::SESSION_STATE_DONE) {
        start = active.getActualStartTime();
        end = active.getActualEndTime();
        total = active.getActualDuration();
        if (isSessionChangeUnanswered() && !active.getName().isEmpty()) {
            start = active.getPlannedStartTime();
            end = active.getPlannedEndTime();
            total = active.getPlannedDuration();
            elapsed = active.getElapsedSeconds();
        } else if (!active.getName().isEmpty()) {
            text = tr("Session has ended");
        }
    }
    if (!text.isEmpty() && text != m_progress->format()) {
        m_progress->setTextVisible(true);
        m_progress->setFormat(text);
    } else if (text.isEmpty() && m_progress->isTextVisible()) {
        m_progress->setTextVisible(false);
        m_progress->setFormat(QString());
    }
    setTextWhenDifferent(m_labelStartDateTime, formatting::formatDateTimeTwoLines(start));
    setTextWhenDifferent(m_labelEndDateTime, formatting::formatDateTimeTwoLines(end));
    int value = 0;
    if (text.isEmpty() && total > 0) {
        value = int(std::lround(1000.0f * (float(elapsed) / float(total))));
        const int step = minimumVisibleStep(m_progress);
        if (value < step && elapsed > 1)
            value = step;
    }
    m_progress->setValue(std::min(value, 1000));
    // The overview's first few points come with the first records; later
    // ones wait for the grid refresh.
    const auto records = active.getTrendRecordCount();
    if (records >= 1 && records <= 5)
        reloadOverview();
    setUpdatesEnabled(true);
}

void LoggerViewScreen::reloadOverview()
{
    // A start sent from here shows its session as pending at once, while
    // meltra may still be laying out the session's files; reading them then
    // fails, so the overview waits for meltra's answer like a stop does.
    if (isSessionChangeUnanswered())
        return;
    session::LoggingSession active;
    copyActiveSession(active);
    if (model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance())
        overview->loadSession(active);
}

void LoggerViewScreen::setupOverviewCharts(bool force)
{
    session::LoggingSession active;
    copyActiveSession(active);
    m_charts.buildOverview(active, force);
}

void LoggerViewScreen::setupMeterCharts(bool force)
{
    session::LoggingSession active;
    copyActiveSession(active);
    m_charts.buildMeter(active, force);
}

void LoggerViewScreen::setupPowerCharts(bool force)
{
    session::LoggingSession active;
    copyActiveSession(active);
    m_charts.buildPower(active, force);
}

void LoggerViewScreen::rebuildChartsOnSessionChange()
{
    session::LoggingSession active;
    copyActiveSession(active);
    if (!m_charts.takeSession(active))
        return;
    m_charts.buildOverview(active, true);
    m_charts.buildMeter(active, true);
    m_charts.buildPower(active, true);
    updateOverviewChart();
    if (m_form.pages->currentIndex() == PAGE_METER_GRAPH || m_form.pages->currentIndex() == PAGE_POWER_GRAPH)
        updateSessionChart();
}

void LoggerViewScreen::updateOverviewChart()
{
    session::LoggingSession active;
    copyActiveSession(active);
    const chart::ChartSettings* upper = nullptr;
    const chart::ChartSettings* lower = nullptr;
    if (active.getStudyType() == kova::STUDY_TYPE_ENERGY) {
        upper = m_charts.overview().value(chart::CHART_ACTIVE_POWER);
        lower = m_charts.overview().value(chart::CHART_PF_IC);
    } else if (active.getStudyType() == kova::STUDY_TYPE_LOAD) {
        upper = m_charts.overview().value(chart::CHART_CURRENT);
    } else {
        update();
        return;
    }
    m_overviewChart->setChartSettings(upper, lower);
    m_overviewChart->updateChart();
    update();
}

void LoggerViewScreen::updateSessionChart()
{
    if (!LoggerViewTable::hasChart(m_sessionView))
        return;
    const bool meter = m_sessionView <= VIEW_THD_A;
    HistoryChartWidget* widget = meter ? meterGraphChart() : powerGraphChart();
    if (!widget)
        return;
    session::LoggingSession active;
    copyActiveSession(active);
    const LoggerViewTable::Row* row = viewRow(active);
    if (!row)
        return;
    int upper = row->upperChart;
    int lower = row->lowerChart;
    if (m_sessionView == VIEW_AUX) {
        updateSessionAuxUnits();
        if (formatting::unitText(model::Measured::AUX_1.getUnitId()) ==
            formatting::unitText(model::Measured::AUX_2.getUnitId()))
            upper = lower = chart::CHART_AUX;
    }
    widget->setChartSettings(m_charts.historyTop().value(upper), m_charts.historyBottom().value(lower), true);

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
