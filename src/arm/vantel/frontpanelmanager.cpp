#include "vantel/frontpanelmanager.h"

#include "hal/backlightbutton.h"
#include "hal/melody.h"
#include "history/sessionoverviewbuffer.h"
#include "images/imageresources.h"
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboardview.h"
#include "model/buffers/buffertable.h"
#include "model/measured.h"
#include "model/readings/energyreadings.h"
#include "session/filedatastorage.h"
#include "shared/common.h"
#include "shared/logging.h"
#include "shared/syspath.h"
#include "shared/versioninfo.h"
#include "system/instrumentmodel.h"
#include "vantel/connectionscreen.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/infoview.h"
#include "vantel/loggersetupscreen.h"
#include "vantel/loggerviewscreen.h"
#include "vantel/measurementsetupscreen.h"
#include "vantel/memoryscreen.h"
#include "vantel/messagecatalogue.h"
#include "vantel/meterscreen.h"
#include "vantel/nivracoreapplication.h"
#include "vantel/powerscreen.h"
#include "vantel/uilockscreen.h"
#include "vantel/usbpluginscreen.h"
#include "views/guibuffers.h"
#include "views/screenof.h"
#include "widgets/formwidgets.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace nivra_ui {

namespace {

const char* const STYLE_SHEET =
    "#frameTop { background-color: #333333; min-height: 20px; max-height: 20px; }"
    "#frameTop QLabel { color: white; }"
    "#labelLoggerStatus { min-width: 16px; max-width: 16px; }"
    "#labelTitle, #labelMidTitle { min-width: 140px; max-width: 140px; font: bold 14px \"Tahoma\"; }"
    "#labelDate { font: bold 10px \"Tahoma\"; }"
    "#labelWirelessStatus { min-width: 24px; max-width: 24px;"
    " image: url(:/images/header-icons/wireless_disconnected_icon_22px_x_20px.png); }"
    "#labelBatteryStatus { min-width: 24px; max-width: 24px;"
    " image: url(:/images/header-icons/battery_icon_none_24px_x_20px.png); }"
    "#frameMain { background-color: white; }"
    "#label { font: bold 16px \"Tahoma\"; }"
    "#frameBottom { min-height: 35px; max-height: 35px; }"
    "#frameBottom QPushButton { font: bold 14px; color: white; background-color: #7093b3; border: none;"
    " min-width: 100px; min-height: 35px; }";

constexpr uint16_t PROBE_DISCONNECTED = 1;
// The live-data interval code counts 200 ms steps.
constexpr int LIVE_INTERVAL_STEP_MS = 200;
// A code of 0 would spin the live trend's data check; it checks at the
// default pace instead.
constexpr int FALLBACK_LIVE_INTERVAL_MS = 1000;

bool isConnected(uint16_t state)
{
    return state == 2 || state == 3;
}

// The probe's model name up to its NUL or the end of its field: a name
// that fills the field has no NUL and must not be read past it.
QByteArray probeName(const KOVA_DSP_PROBE& probe)
{
    return QByteArray(probe.model, static_cast<int>(qstrnlen(probe.model, sizeof probe.model)));
}

void sessionSnapshot(session::LoggingSession& copy)
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    if (const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        copy.copyFrom(buffer->getData());
}

bool isOverlay(int mode)
{
    return mode == FrontPanelManager::MODE_USB_PLUGIN || mode == FrontPanelManager::MODE_INFO_MESSAGE ||
           mode == FrontPanelManager::MODE_UI_LOCK;
}

template <class T> void releaseScreen()
{
    try {
        thread::LockGuard guard(T::getClassLock());
        T::reset();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void queueCatalogueMessage(InfoView::MESSAGE id)
{
    InfoView::queueMessage(buildInfoMessage(id));
}

void feedWatchdog(const QString& label)
{
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle(label);
}

} // namespace

FrontPanelManager::FrontPanelManager()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , BaseUiLayout(this)
    , m_statusTimer(new QTimer(this))
    , m_currentView(nullptr)
    , m_keyInputDisabled(true)
    , m_screenShotTimer(new QTimer(this))
    , m_backlightTimer(new QTimer(this))
    , m_mode(MODE_NONE)
    , m_previousMode(MODE_NONE)
    , m_modalResultPending(false)
    , m_liveEnergy(new model::EnergyReadings)
    , m_hasPreviousDspConfig(false)
    , m_previousDspConfig()
    , m_lastProbeStates{PROBE_DISCONNECTED, PROBE_DISCONNECTED, PROBE_DISCONNECTED}
    , m_firstInstrumentConfig(true)
    , m_lastInstrumentConfig()
    , m_batteryMessageRaised(false)
{
    ensureImageResources();
    buildForm();
    setStatusBarLabels(m_labelLoggerStatus, m_labelDate, m_labelWirelessStatus, m_labelBatteryStatus);
}

FrontPanelManager::~FrontPanelManager()
{
    try {
        releaseScreens();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void FrontPanelManager::releaseScreens()
{
    m_currentView = nullptr;
    m_windowStack.clear();
    releaseScreen<MeterScreen>();
    releaseScreen<PowerScreen>();
    releaseScreen<LoggerSetupScreen>();
    releaseScreen<LoggerViewScreen>();
    releaseScreen<MeasurementSetupScreen>();
    releaseScreen<ConnectionScreen>();
    releaseScreen<MemoryScreen>();
    releaseScreen<UsbPluginScreen>();
    releaseScreen<KeyboardView>();
    releaseScreen<NumericKeyboardView>();
    releaseScreen<InfoView>();
    releaseScreen<UiLockScreen>();
}

void FrontPanelManager::buildForm()
{
    setObjectName(QStringLiteral("FrontPanelManager"));
    setFixedSize(SCREEN_WIDTH, SCREEN_HEIGHT);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    setFont(font);
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_frameTop = new QFrame(central);
    m_frameTop->setObjectName(QStringLiteral("frameTop"));
    auto* top = new QHBoxLayout(m_frameTop);
    top->setContentsMargins(2, 0, 2, 0);
    top->setSpacing(2);
    m_labelLoggerStatus = namedLabel(m_frameTop, QStringLiteral("labelLoggerStatus"));
    m_labelTitle = namedLabel(m_frameTop, QStringLiteral("labelTitle"));
    m_labelMidTitle = namedLabel(m_frameTop, QStringLiteral("labelMidTitle"));
    m_labelDate = namedLabel(m_frameTop, QStringLiteral("labelDate"));
    m_labelWirelessStatus = namedLabel(m_frameTop, QStringLiteral("labelWirelessStatus"));
    m_labelBatteryStatus = namedLabel(m_frameTop, QStringLiteral("labelBatteryStatus"));
    top->addWidget(m_labelLoggerStatus);
    top->addWidget(m_labelTitle);
    top->addStretch();
    top->addWidget(m_labelMidTitle);
    top->addStretch();
    top->addWidget(m_labelDate);
    top->addWidget(m_labelWirelessStatus);
    top->addWidget(m_labelBatteryStatus);
    column->addWidget(m_frameTop);

    m_frameMain = new QFrame(central);
    m_frameMain->setObjectName(QStringLiteral("frameMain"));
    auto* main = new QVBoxLayout(m_frameMain);
    main->setContentsMargins(0, 0, 0, 0);
    m_label = namedLabel(m_frameMain, QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));
    main->addWidget(m_label);
    column->addWidget(m_frameMain, 1);

    m_frameBottom = new QFrame(central);
    m_frameBottom->setObjectName(QStringLiteral("frameBottom"));
    auto* bottom = new QHBoxLayout(m_frameBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(20);
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(m_frameBottom);
        m_buttons[i]->setObjectName(QStringLiteral("buttonF%1").arg(i + 1));
        m_buttons[i]->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(m_buttons[i]);
    }
    column->addWidget(m_frameBottom);
    setCentralWidget(central);
}

void FrontPanelManager::initialize()
{
    initStatusBar();
    QApplication::setDoubleClickInterval(1000);
    qRegisterMetaType<BaseView::VIEW_RESULT>("BaseView::VIEW_RESULT");
    qRegisterMetaType<QByteArray*>("QByteArray*");
    qRegisterMetaType<FrontPanelManager::MODE>("FrontPanelManager::MODE");
    connect(this, &FrontPanelManager::newInstrumentModeRequestedSafe, this, &FrontPanelManager::doInstrumentModeChange,
            Qt::QueuedConnection);
    connect(this, &FrontPanelManager::newInstrumentModeRequestedQuickly, this,
            &FrontPanelManager::doInstrumentModeChange, Qt::AutoConnection);
    connect(m_screenShotTimer, &QTimer::timeout, this, qOverload<>(&FrontPanelManager::createScreenShotFile));
    connect(m_backlightTimer, &QTimer::timeout, this, &FrontPanelManager::backlightTimerHandling);
    if (DspConfigBuffer* dsp = DspConfigBuffer::getInstance())
        connect(dsp, &model::ModelBufferBase::updated, this, &FrontPanelManager::onDspConfigChange);
    if (ProbeConfigBuffer* probes = ProbeConfigBuffer::getInstance())
        connect(probes, &model::ModelBufferBase::updated, this, &FrontPanelManager::onProbeConfigChange);
    if (model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance())
        connect(overview, &model::SessionOverviewBuffer::recalculated, this,
                &FrontPanelManager::onRecalculatedSessionOverviewReady, Qt::QueuedConnection);
    if (InstrumentConfigBuffer* instrument = InstrumentConfigBuffer::getInstance())
        connect(instrument, &model::ModelBufferBase::updated, this, &FrontPanelManager::onInstrumentConfigChange);
    nivra_system::BacklightButton::getInstance()->displayBacklightInit();
    if (LiveReadingsBuffer* live = LiveReadingsBuffer::getInstance())
        connect(live, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateLiveEnergyData);
    onDspConfigChange();
    onInstrumentConfigChange();
    connect(m_statusTimer, &QTimer::timeout, this, &FrontPanelManager::onStatusTimer);
    m_statusTimer->start(STATUS_PERIOD_MS);
    if (BatteryStatusBuffer* battery = BatteryStatusBuffer::getInstance())
        connect(battery, &model::ModelBufferBase::updated, this, &FrontPanelManager::onBatteryStatusChange);
    if (NetworkInterfaceBuffer* network = NetworkInterfaceBuffer::getInstance())
        connect(network, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateStatusBarAsSlot);
    if (LoggingSessionBuffer* session = LoggingSessionBuffer::getInstance())
        connect(session, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateStatusBarAsSlot);
}

void FrontPanelManager::start()
{
    nivra_system::INSTRUMENT_CONFIG instrument = model::BufferTable::snapshot<InstrumentConfigBuffer>();
    // Until the user has chosen a language the settings come first.
    requestInstrumentMode(instrument.languageSelected != 0 ? MODE_METER : MODE_MEMORY_SETTINGS);
    if (instrument.resetPhaseMapping != 0) {
        // The user switched off: the next start begins with the default
        // phase mapping and polarity.
        KOVA_DSP_CONFIG dsp = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
        if (restoreDefaultMapping(dsp)) {
            NLOG_INFO(nivra::loggers::VANTEL, "Phase mapping/polarity was reset to default mapping/polarity.");
            if (NivraCoreApplication* app = NivraCoreApplication::instance())
                app->setDspConfig(dsp);
        }
        instrument.resetPhaseMapping = 0;
        if (NivraCoreApplication* app = NivraCoreApplication::instance())
            app->setInstrumentConfig(instrument);
    }
    QTimer::singleShot(0, this, &FrontPanelManager::updateStatusBarAsSlot);
}

bool FrontPanelManager::restoreDefaultMapping(KOVA_DSP_CONFIG& config)
{
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        changed = changed || config.voltageMapping[i] != DEFAULT_DSP_CONFIG.voltageMapping[i] ||
                  config.probeIndex[i] != DEFAULT_DSP_CONFIG.probeIndex[i] ||
                  config.currentPolarity[i] != DEFAULT_DSP_CONFIG.currentPolarity[i];
        config.voltageMapping[i] = DEFAULT_DSP_CONFIG.voltageMapping[i];
        config.probeIndex[i] = DEFAULT_DSP_CONFIG.probeIndex[i];
        config.currentPolarity[i] = DEFAULT_DSP_CONFIG.currentPolarity[i];
    }
    return changed;
}

void FrontPanelManager::resetConfigurationState()
{
    m_hasPreviousDspConfig = false;
    for (uint16_t& state : m_lastProbeStates)
        state = PROBE_DISCONNECTED;
    clearPendingMessages();
}

void FrontPanelManager::onDspConfigChange()
{
    KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
    int intervalMs = config.liveInterval * LIVE_INTERVAL_STEP_MS;
    if (config.liveInterval != DEFAULT_DSP_CONFIG.liveInterval)
        NLOG_WARN(nivra::loggers::NIVRA_UI, "Unusual live data interval is set: " << intervalMs << "msec");
    if (intervalMs <= 0)
        intervalMs = FALLBACK_LIVE_INTERVAL_MS;

    if (!m_hasPreviousDspConfig) {
        m_previousDspConfig = config;
        m_hasPreviousDspConfig = true;
        updateLiveEnergyRanges();
        return;
    }
    {
        thread::LockGuard guard(LiveTrendBuffer::getClassLock());
        if (LiveTrendBuffer* trend = LiveTrendBuffer::getInstance())
            trend->restartDataCheckTimer(intervalMs);
    }

    const KOVA_DSP_CONFIG& previous = m_previousDspConfig;
    bool floatsDiffer = false;
    const float* now = &config.nominalVoltage;
    const float* before = &previous.nominalVoltage;
    for (int i = 0; i < 12; ++i)
        floatsDiffer = floatsDiffer || now[i] != before[i];
    bool rangesDiffer = false;
    bool scalesDiffer = false;
    for (int i = 0; i < 3; ++i) {
        rangesDiffer = rangesDiffer || config.currentRange[i] != previous.currentRange[i];
        scalesDiffer = scalesDiffer || config.voltageScale[i] != previous.voltageScale[i] ||
                       config.currentScale[i] != previous.currentScale[i];
    }
    const bool mappingDiffers = std::memcmp(config.voltageMapping, previous.voltageMapping, 12) != 0 ||
                                std::memcmp(config.currentPolarity, previous.currentPolarity, 6) != 0;
    const bool topologyChanged = config.topology != previous.topology;
    const bool liveIntervalChanged = config.liveInterval != previous.liveInterval;
    const bool nominalChanged = config.nominalVoltage != previous.nominalVoltage;
    const bool studyChanged = config.studyType != previous.studyType;
    if (topologyChanged || liveIntervalChanged || mappingDiffers || floatsDiffer || rangesDiffer || studyChanged)
        QTimer::singleShot(intervalMs + LIVE_INTERVAL_STEP_MS, this, &FrontPanelManager::resetLiveTrendBufferAndEnergy);

    const bool resetMapping = topologyChanged || nominalChanged || studyChanged || scalesDiffer || rangesDiffer;
    if (resetMapping) {
        restoreDefaultMapping(config);
        if (NivraCoreApplication* app = NivraCoreApplication::instance())
            app->setDspConfig(config);
        if (topologyChanged || nominalChanged || studyChanged)
            emit resetLiveCharts();
    }
    checkCurrentRanges();
    m_previousDspConfig = config;
    updateLiveEnergyRanges();
}

bool FrontPanelManager::checkCurrentRanges()
{
    KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
    const KOVA_DSP_PROBE_CONFIG probes = model::BufferTable::snapshot<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG);
    if (nivra_system::commonCurrentProbe(config.topology, config.probeIndex, probes) >= 0)
        return false;
    if (config.currentRange[0] == -1 && config.currentRange[1] == -1 && config.currentRange[2] == -1)
        return false;
    for (int16_t& range : config.currentRange)
        range = -1;
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->setDspConfig(config);
    session::LoggingSession session;
    sessionSnapshot(session);
    if (!session.isPendingOrActive())
        queueCatalogueMessage(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
    return true;
}

void FrontPanelManager::onProbeConfigChange()
{
    KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
    const KOVA_DSP_PROBE_CONFIG probes = model::BufferTable::snapshot<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG);
    session::LoggingSession session;
    sessionSnapshot(session);
    if (session.isPendingOrActive()) {
        const KOVA_DSP_CONFIG& sessionConfig = session.getDspConfig();
        const KOVA_DSP_PROBE_CONFIG& sessionProbes = session.getProbeConfig();
        bool disconnected = false;
        bool rangesRestored = false;
        bool different = false;
        for (int c : nivra_system::channelsForTopology(sessionConfig.topology, sessionConfig.probeIndex)) {
            if (c < 0 || c > 2)
                continue;
            const KOVA_DSP_PROBE& probe = probes.probe[c];
            const KOVA_DSP_PROBE& sessionProbe = sessionProbes.probe[c];
            const uint16_t state = probe.status;
            if (state != m_lastProbeStates[c] && state != sessionProbe.status && state == PROBE_DISCONNECTED)
                disconnected = true;
            if (isConnected(state)) {
                if (sessionConfig.currentRange[c] != config.currentRange[c]) {
                    config.currentRange[c] = sessionConfig.currentRange[c];
                    rangesRestored = true;
                }
                if (probeName(probe) != probeName(sessionProbe) || probe.serial != sessionProbe.serial)
                    different = true;
            }
        }
        NivraCoreApplication* app = NivraCoreApplication::instance();
        if (rangesRestored && app)
            app->setDspConfig(config);
        if (disconnected && !different) {
            queueCatalogueMessage(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED);
        } else {
            InfoView::closeMessage(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED);
            if (different) {
                if (app)
                    app->stopLoggingSession(QStringLiteral("disconnected probe(s)"));
                queueCatalogueMessage(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION);
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        m_lastProbeStates[i] = probes.probe[i].status;
    if (!checkCurrentRanges())
        InfoView::closeMessage(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
    updateLiveEnergyRanges();
}

void FrontPanelManager::resetLiveTrendBufferAndEnergy()
{
    {
        thread::LockGuard guard(LiveTrendBuffer::getClassLock());
        if (LiveTrendBuffer* trend = LiveTrendBuffer::getInstance())
            trend->reset();
    }
    QMutexLocker locker(&m_liveEnergyMutex);
    m_liveEnergy->reset();
}

void FrontPanelManager::updateLiveEnergyData()
{
    KOVA_METERS_ENERGY record{};
    {
        thread::LockGuard guard(LiveReadingsBuffer::getClassLock());
        const LiveReadingsBuffer* live = LiveReadingsBuffer::getInstance();
        if (!live)
            return;
        record = live->getData();
    }
    QMutexLocker locker(&m_liveEnergyMutex);
    m_liveEnergy->updateValues(record);
}

void FrontPanelManager::updateLiveEnergyRanges()
{
    const KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
    const KOVA_DSP_PROBE_CONFIG probes = model::BufferTable::snapshot<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG);
    QMutexLocker locker(&m_liveEnergyMutex);
    m_liveEnergy->updateRanges(config, &probes);
}

void FrontPanelManager::onRecalculatedSessionOverviewReady()
{
    session::SESSION_OVERVIEW_MODIFICATION_DATA data;
    bool ready = false;
    {
        thread::LockGuard guard(model::SessionOverviewBuffer::getClassLock());
        if (const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance())
            ready = overview->getRecalculatedOverview(data.name, data.overview);
    }
    NivraCoreApplication* app = NivraCoreApplication::instance();
    if (!ready || !app || !app->modifySessionOverview(data))
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not send a request to change the session overview.");
}

void FrontPanelManager::requestInstrumentMode(MODE mode)
{
    if (m_windowStack.isEmpty())
        emit newInstrumentModeRequestedQuickly(mode);
    else
        emit newInstrumentModeRequestedSafe(mode);
}

void FrontPanelManager::doInstrumentModeChange(FrontPanelManager::MODE mode)
{
    feedWatchdog(QStringLiteral("instrument mode switch to: %1").arg(static_cast<int>(mode)));
    // Editing and details continue where they were; so does a screen that
    // comes back from a USB or message overlay.
    const bool reset = mode != MODE_LOGGER_SETUP_EDIT && mode != MODE_LOGGER_VIEW_DETAILS &&
                       m_mode != MODE_USB_PLUGIN && m_mode != MODE_INFO_MESSAGE;
    if (prepareInstrumentModeChange(mode)) {
        if (mode == m_mode) {
            if (reset && m_currentView)
                m_currentView->showInitialPage();
            else if (mode == MODE_LOGGER_SETUP_EDIT)
                screenOf<LoggerSetupScreen>(*this)->editSession();
        } else {
            m_mode = mode;
            if (BaseView* view = prepareScreen(mode)) {
                m_currentView = view;
                view->openAsModal();
            }
            if (reset && m_currentView)
                m_currentView->showInitialPage();
        }
    }
    m_keyInputDisabled = false;
    feedWatchdog(QString());
}

BaseView* FrontPanelManager::prepareScreen(MODE mode)
{
    switch (mode) {
    case MODE_METER:
        return screenOf<MeterScreen>(*this);
    case MODE_POWER:
        return screenOf<PowerScreen>(*this);
    case MODE_MEMORY:
        return screenOf<MemoryScreen>(*this);
    case MODE_MEMORY_SETTINGS: {
        MemoryScreen* memory = screenOf<MemoryScreen>(*this);
        memory->setSettingsSequence(true);
        return memory;
    }
    case MODE_TOUCH_CALIBRATION: {
        MemoryScreen* memory = screenOf<MemoryScreen>(*this);
        memory->setTouchCalibrationPage(true);
        return memory;
    }
    case MODE_MEASUREMENT_SETUP: {
        MeasurementSetupScreen* setup = screenOf<MeasurementSetupScreen>(*this);
        setup->initializeConfiguration();
        return setup;
    }
    case MODE_CONNECTION_VERIFICATION: {
        ConnectionScreen* connection = screenOf<ConnectionScreen>(*this);
        connection->resetToFirstPage();
        return connection;
    }
    case MODE_LOGGER_SETUP_NEW: {
        LoggerSetupScreen* setup = screenOf<LoggerSetupScreen>(*this);
        setup->createFromSession();
        return setup;
    }
    case MODE_LOGGER_SETUP_EDIT: {
        LoggerSetupScreen* setup = screenOf<LoggerSetupScreen>(*this);
        setup->editSession();
        return setup;
    }
    case MODE_LOGGER_VIEW:
        return screenOf<LoggerViewScreen>(*this);
    case MODE_LOGGER_VIEW_DETAILS: {
        LoggerViewScreen* view = screenOf<LoggerViewScreen>(*this);
        view->showSessionDetails();
        return view;
    }
    case MODE_USB_PLUGIN:
        return screenOf<UsbPluginScreen>(*this);
    case MODE_INFO_MESSAGE: {
        if (m_pendingMessages.isEmpty())
            return nullptr;
        InfoView* box = screenOf<InfoView>(*this);
        box->showQueuedMessage(m_pendingMessages.takeFirst());
        return box;
    }
    case MODE_UI_LOCK:
        return screenOf<UiLockScreen>(*this);
    default:
        return nullptr;
    }
}

bool FrontPanelManager::prepareInstrumentModeChange(MODE mode)
{
    if (mode == MODE_LOGGER) {
        session::LoggingSession session;
        sessionSnapshot(session);
        const bool running = session.isPendingOrActive() && FileDataStorage::sessionExists(session.getName());
        requestInstrumentMode(running ? MODE_LOGGER_VIEW : MODE_LOGGER_SETUP_NEW);
        return false;
    }
    if (isOverlay(mode) && !isOverlay(m_mode))
        m_previousMode = m_mode;
    if (mode == m_mode)
        return true;
    if (m_windowStack.isEmpty()) {
        // A message box opens over the screen, which stays visible; every
        // other switch closes the old screen.
        if (m_currentView && mode != MODE_INFO_MESSAGE) {
            m_currentView->close();
            repaintNow();
        }
        return true;
    }
    if (isOverlay(mode)) {
        if (!isOverlay(m_mode))
            m_windowStack.append(m_currentView);
        return true;
    }
    if (isOverlay(m_mode)) {
        if (m_currentView)
            m_currentView->close();
        m_currentView = m_windowStack.takeLast();
        if (m_currentView)
            m_currentView->openAsModal();
        requestInstrumentMode(mode);
        return false;
    }
    NLOG_INFO(nivra::loggers::NIVRA_UI, "Suspicious change of modes while something is on the window stack."
                                            << "\n  windows on stack: " << m_windowStack.size() << "\n  old mode: "
                                            << static_cast<int>(m_mode) << "\n  new mode: " << static_cast<int>(mode));
    return false;
}

void FrontPanelManager::repaintNow()
{
    update();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 50);
}

int FrontPanelManager::execModalView(BaseView* view)
{
    m_modalResultPending = true;
    if (m_currentView) {
        m_windowStack.append(m_currentView);
        m_currentView->setVisible(false);
        repaintNow();
    }
    m_currentView = view;
    view->delayKeyInput();
    view->disableModeKeys();
    const int result = view->exec();
    if (m_windowStack.isEmpty()) {
        m_currentView = nullptr;
    } else {
        m_currentView = m_windowStack.takeLast();
        if (m_currentView)
            m_currentView->openAsModal();
    }
    return result;
}

bool FrontPanelManager::isCurrentViewOfClass(const char* className) const
{
    return !m_windowStack.isEmpty() && m_currentView && m_currentView->windowModality() != Qt::NonModal &&
           qstrcmp(m_currentView->metaObject()->className(), className) == 0;
}

void FrontPanelManager::queueInfoMessage(const InfoMessage& message)
{
    // A message that comes again while it is on display is shown anew.
    if (m_mode == MODE_INFO_MESSAGE && screenOf<InfoView>(*this)->getMessageId() == message.id &&
        m_pendingMessages.isEmpty())
        closeInfoMessage();
    m_pendingMessages.append(message);
    showPendingMessage();
}

void FrontPanelManager::clearPendingMessages()
{
    m_pendingMessages.clear();
    if (m_mode == MODE_INFO_MESSAGE)
        requestInstrumentMode(m_previousMode);
}

void FrontPanelManager::removePendingMessage(int id)
{
    QList<InfoMessage> kept;
    for (const InfoMessage& message : qAsConst(m_pendingMessages))
        if (message.id != id)
            kept.append(message);
    m_pendingMessages = kept;
    if (m_mode != MODE_INFO_MESSAGE) {
        if (isCurrentViewOfClass("nivra_ui::InfoView") && static_cast<InfoView*>(m_currentView)->getMessageId() == id)
            m_currentView->close();
        return;
    }
    if (screenOf<InfoView>(*this)->getMessageId() == id)
        closeInfoMessage();
}

bool FrontPanelManager::isInfoMessageShown(int id)
{
    if (m_mode != MODE_INFO_MESSAGE)
        return isCurrentViewOfClass("nivra_ui::InfoView") &&
               static_cast<InfoView*>(m_currentView)->getMessageId() == id;
    return screenOf<InfoView>(*this)->getMessageId() == id;
}

bool FrontPanelManager::isMessageQueued(int id) const
{
    for (const InfoMessage& message : m_pendingMessages)
        if (message.id == id)
            return true;
    return false;
}

void FrontPanelManager::showPendingMessage()
{
    if (!m_pendingMessages.isEmpty() && !isOverlay(m_mode) && !m_modalResultPending)
        requestInstrumentMode(MODE_INFO_MESSAGE);
}

void FrontPanelManager::closeInfoMessage()
{
    if (m_mode == MODE_INFO_MESSAGE)
        requestInstrumentMode(m_previousMode);
    showPendingMessage();
}

void FrontPanelManager::closeUiLockScreen()
{
    if (m_mode != MODE_UI_LOCK)
        return;
    // The logger key's choice between setup and view is made again.
    if (m_previousMode >= MODE_LOGGER_SETUP_NEW && m_previousMode <= MODE_LOGGER_VIEW_DETAILS)
        m_previousMode = MODE_LOGGER;
    doInstrumentModeChange(m_previousMode);
    showPendingMessage();
}

void FrontPanelManager::closeUsbPluginScreen()
{
    if (m_mode == MODE_USB_PLUGIN) {
        requestInstrumentMode(m_previousMode);
        showPendingMessage();
        return;
    }
    thread::LockGuard guard(UsbPluginScreen::getClassLock());
    if (UsbPluginScreen* usb = UsbPluginScreen::getInstance())
        usb->close();
}

void FrontPanelManager::acceptModalInfoMessage(int id)
{
    if (m_mode != MODE_INFO_MESSAGE && isCurrentViewOfClass("nivra_ui::InfoView") &&
        static_cast<InfoView*>(m_currentView)->getMessageId() == id)
        m_currentView->accept();
}

void FrontPanelManager::handleKeyPressEvent(QKeyEvent* event)
{
    if (!event || m_keyInputDisabled)
        return;
    switch (event->key()) {
    case Qt::Key_F5:
        NLOG_INFO(nivra::loggers::NIVRA_UI, "NIVRA_KEY_VAHZ_MODE (METER)");
        event->accept();
        requestInstrumentMode(MODE_METER);
        break;
    case Qt::Key_F6: {
        const KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
        event->accept();
        if (config.studyType == 2 && config.nominalVoltage < 10.0f) {
            NLOG_INFO(nivra::loggers::NIVRA_UI, "Mode is not supported without nominal value");
            queueCatalogueMessage(InfoView::MESSAGE_NO_POWER_VALUES_AVAILABLE);
        } else {
            NLOG_INFO(nivra::loggers::NIVRA_UI, "NIVRA_KEY_POWER_MODE");
            requestInstrumentMode(MODE_POWER);
        }
        break;
    }
    case Qt::Key_F7:
        NLOG_INFO(nivra::loggers::NIVRA_UI, "NIVRA_KEY_LOGGER_MODE");
        event->accept();
        requestInstrumentMode(MODE_LOGGER);
        break;
    case Qt::Key_F8:
        NLOG_INFO(nivra::loggers::NIVRA_UI, "NIVRA_KEY_MEMORY");
        event->accept();
        requestInstrumentMode(MODE_MEMORY);
        break;
    case Qt::Key_F9:
        event->accept();
        m_backlightTimer->start(LONG_PRESS_MS);
        nivra_system::BacklightButton::getInstance()->toggleBacklight();
        break;
    default:
        break;
    }
    // Unlike showPendingMessage, a key does not wait for a modal result.
    if (!m_pendingMessages.isEmpty() && !isOverlay(m_mode))
        requestInstrumentMode(MODE_INFO_MESSAGE);
}

void FrontPanelManager::handleKeyReleaseEvent(QKeyEvent* event)
{
    if (m_keyInputDisabled)
        return;
    m_keyInputDisabled = true;
    QTimer::singleShot(KEY_INPUT_DELAY_MS, this, &FrontPanelManager::enableKeyInput);
    if (event && event->key() == Qt::Key_F9) {
        m_backlightTimer->stop();
        event->accept();
    }
}

void FrontPanelManager::enableKeyInput()
{
    m_keyInputDisabled = false;
}

void FrontPanelManager::backlightTimerHandling()
{
    m_backlightTimer->stop();
    nivra_system::BacklightButton::getInstance()->displayBacklightOff();
}

void FrontPanelManager::wakeUpBacklight()
{
    nivra_system::BacklightButton* backlight = nivra_system::BacklightButton::getInstance();
    if (backlight->isBacklightOff())
        backlight->toggleBacklight();
}

void FrontPanelManager::startScreenShotTimer()
{
    m_screenShotTimer->start(LONG_PRESS_MS);
}

void FrontPanelManager::stopScreenShotTimer()
{
    m_screenShotTimer->stop();
}

void FrontPanelManager::powerDownInstrument()
{
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->powerDown();
}

bool FrontPanelManager::isDspConfigField8Equal3() const
{
    return model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG).topology == 3;
}

bool FrontPanelManager::isEnergyStudy() const
{
    return model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG).studyType == 1;
}

bool FrontPanelManager::isLoadStudyWithNominalVoltage() const
{
    const KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(DEFAULT_DSP_CONFIG);
    return config.studyType == 2 && config.nominalVoltage >= 10.0f;
}

void FrontPanelManager::attachView(BaseView* view)
{
    connect(this, &FrontPanelManager::statusBarUpdated, view, &BaseView::updateStatusBarAsSlot);
}

void FrontPanelManager::modalViewClosed()
{
    setModalResultPending(false);
    showPendingMessage();
}

bool FrontPanelManager::execMessage(int id, const QStringList& arguments)
{
    return InfoView::execMessage(formatInfoMessage(buildInfoMessage(static_cast<InfoView::MESSAGE>(id)), arguments));
}

void FrontPanelManager::queueMessage(int id)
{
    InfoView::queueMessage(buildInfoMessage(static_cast<InfoView::MESSAGE>(id)));
}

void FrontPanelManager::closeMessage(int id)
{
    InfoView::closeMessage(static_cast<InfoView::MESSAGE>(id));
}

void FrontPanelManager::viewShown(QWidget* view)
{
    m_shownViews.removeAll(QPointer<QWidget>(view));
    m_shownViews.append(QPointer<QWidget>(view));
}

QImage FrontPanelManager::composeScreenImage() const
{
    // Drawn from the widgets rather than read from a frame buffer: the same
    // picture on the instrument and on a platform without one.
    QImage image(SCREEN_WIDTH, SCREEN_HEIGHT, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const_cast<FrontPanelManager*>(this)->render(&painter, QPoint(), QRegion(),
                                                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QPoint origin = geometry().topLeft();
    for (const QPointer<QWidget>& view : m_shownViews) {
        if (!view || !view->isVisible() || !view->isWindow())
            continue;
        view->render(&painter, view->geometry().topLeft() - origin, QRegion(),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

bool FrontPanelManager::createScreenShotFile()
{
    return createScreenShotFile(true);
}

bool FrontPanelManager::createScreenShotFile(bool notifyUser)
{
    m_screenShotTimer->stop();
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->clearScreenShotPendingFlag();
    m_screenShotImage = composeScreenImage();
    if (!notifyUser)
        return finishScreenShotFile(false);
    // The camera shows through the dimmed screen; the picture is already
    // taken, so the feedback never reaches the file.
    m_label->setPixmap(QPixmap(QStringLiteral(":/images/cameraICON.png")));
    if (QWidget* active = QApplication::activeWindow())
        active->setWindowOpacity(0.4);
    QTimer::singleShot(CAMERA_FEEDBACK_MS, this, &FrontPanelManager::restoreBackroundImage);
    QTimer::singleShot(SCREENSHOT_WRITE_DELAY_MS, this, qOverload<>(&FrontPanelManager::finishScreenShotFile));
    return true;
}

void FrontPanelManager::restoreBackroundImage()
{
    melody::Melody().playLongBeep();
    if (QWidget* active = QApplication::activeWindow())
        active->setWindowOpacity(1.0);
    m_label->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));
}

bool FrontPanelManager::finishScreenShotFile()
{
    return finishScreenShotFile(true);
}

bool FrontPanelManager::finishScreenShotFile(bool notifyUser)
{
    const bool written = writeScreenShotFile();
    if (!written && notifyUser) {
        melody::Melody().playDoubleBeep();
        queueCatalogueMessage(InfoView::MESSAGE_SCREENSHOT_NOT_SAVED);
    }
    return written;
}

bool FrontPanelManager::writeScreenShotFile()
{
    QImage image = m_screenShotImage;
    const QString description = buildScreenShotDescription();
    if (!description.isEmpty())
        image.setText(QStringLiteral("Description"), description);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return false;
    }
    if (!FileDataStorage::isAvailableSpaceFor(static_cast<size_t>(png.size())))
        return false;
    const QString directory = nivra::sysPath(nivra::Common::SCREENSHOT_DIR);
    if (!QDir().mkpath(directory))
        return false;
    const QString name = QStringLiteral("screenshot-%1_%2")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                  QTime::currentTime().toString(QStringLiteral("hhmmss")));
    QFile file(QStringLiteral("%1%2%3").arg(directory, name, nivra::Common::SCREENSHOT_EXTENSION));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool complete = file.write(png) == png.size();
    file.close();
    return complete && file.error() == QFileDevice::NoError;
}

QString FrontPanelManager::buildScreenShotDescription() const
{
    const QStringList platform = nivra_system::VersionInfo::getPlatformVersionInfo();
    if (platform.size() <= 2)
        return QString();
    QStringList dsp;
    QString dspVersion;
    if (nivra_system::VersionInfo::readVersionInfo(QStringLiteral("dsp"), dsp) && dsp.size() >= 2)
        dspVersion = dsp.at(1);
    QString serial;
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        serial = app->getSerialNumber();
    else
        serial = formatSerialNumber(0);
    // One pass: a value holding "%1" is not filled again.
    return QStringLiteral("Device=%1\nSerial=%2\nCPU=%3\nDSP=%4\nCreationTime=%5\nUtcOffset=%6")
        .arg(QString::fromLatin1(InstrumentModelTarvo4719::getInstance()->modelName), serial, platform.at(1),
             dspVersion, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_hhmmss")),
             QString::number(getUtcOffsetMinutes()));
}

void FrontPanelManager::updateStatusBarAsSlot()
{
    updateStatusBar();
    emit statusBarUpdated();
}

void FrontPanelManager::onBatteryStatusChange()
{
    bool present = true;
    {
        thread::LockGuard guard(BatteryStatusBuffer::getClassLock());
        if (const BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance())
            present = buffer->getData().present != 0;
    }
    if (present) {
        m_batteryMessageRaised = false;
        InfoView::closeMessage(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
    } else if (!m_batteryMessageRaised) {
        // Once until a battery is seen again.
        m_batteryMessageRaised = true;
        queueCatalogueMessage(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
    }
    updateStatusBarAsSlot();
}

void FrontPanelManager::onInstrumentConfigChange()
{
    const nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>(
        nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    const bool first = m_firstInstrumentConfig;
    if (first || config.language != m_lastInstrumentConfig.language ||
        config.country != m_lastInstrumentConfig.country) {
        if (NivraCoreApplication* app = NivraCoreApplication::instance())
            app->loadTranslation(static_cast<QLocale::Language>(config.language),
                                 static_cast<QLocale::Country>(config.country));
    }
    if (first || config.colorScheme != m_lastInstrumentConfig.colorScheme)
        model::Measured::setColorScheme(config.colorScheme);
    if (first || config.phaseLabels != m_lastInstrumentConfig.phaseLabels)
        model::Measured::setPhaseLabels(config.phaseLabels);
    m_lastInstrumentConfig = config;
    m_firstInstrumentConfig = false;

    NLOG_INFO(nivra::loggers::NIVRA_UI,
              "Instrument config changed ## language : "
                  << QLocale::languageToString(static_cast<QLocale::Language>(config.language))
                  << " ## phase : " << nivra_system::phaseLabelingText(config.phaseLabels)
                  << " ## color scheme : " << nivra_system::regionText(config.colorScheme)
                  << " ## time zone : " << nivra_system::wideFieldText(config.timeZone) << " ## date format : "
                  << QStringLiteral("%1, %2").arg(nivra_system::dateFormatText(config.dateFormat),
                                                  config.clockFormat == 1 ? QStringLiteral("12 hours")
                                                                          : QStringLiteral("24 hours"))
                  << " ## time : " << QTime::currentTime().toString(Qt::TextDate)
                  << " ## currency : " << nivra_system::currencyText(config.currency) << " ##");
}

void FrontPanelManager::focusInEvent(QFocusEvent*)
{
    updateStatusBar();
}

void FrontPanelManager::onStatusTimer()
{
    if (isDateOutdated()) {
        updateStatusBar();
        emit statusBarDateTimeUpdated();
    }
    // The regular beat that tells the watchdog the event loop runs.
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle();
}

} // namespace nivra_ui
