#include "vantel/frontpanelmanager.h"

#include "images/imageresources.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/guibuffers.h"
#include "vantel/nivracoreapplication.h"
#include "history/sessionoverviewbuffer.h"
#include "model/buffers/buffertable.h"
#include "model/measured.h"
#include "shared/logging.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

void sessionSnapshot(session::LoggingSession& copy)
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    if (const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        copy.copyFrom(buffer->getData());
}

} // namespace

FrontPanelManager::FrontPanelManager()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , BaseUiLayout(this)
    , m_statusTimer(new QTimer(this))
    , m_modalResultPending(false)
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

FrontPanelManager::~FrontPanelManager() = default;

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
    m_labelLoggerStatus = makeLabel(m_frameTop, "labelLoggerStatus");
    m_labelTitle = makeLabel(m_frameTop, "labelTitle");
    m_labelMidTitle = makeLabel(m_frameTop, "labelMidTitle");
    m_labelDate = makeLabel(m_frameTop, "labelDate");
    m_labelWirelessStatus = makeLabel(m_frameTop, "labelWirelessStatus");
    m_labelBatteryStatus = makeLabel(m_frameTop, "labelBatteryStatus");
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
    m_label = makeLabel(m_frameMain, "label");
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
    if (DspConfigBuffer* dsp = DspConfigBuffer::getInstance())
        connect(dsp, &model::ModelBufferBase::updated, this, &FrontPanelManager::onDspConfigChange);
    if (ProbeConfigBuffer* probes = ProbeConfigBuffer::getInstance())
        connect(probes, &model::ModelBufferBase::updated, this, &FrontPanelManager::onProbeConfigChange);
    if (model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance())
        connect(overview, &model::SessionOverviewBuffer::recalculated, this,
                &FrontPanelManager::onRecalculatedSessionOverviewReady, Qt::QueuedConnection);
    if (InstrumentConfigBuffer* instrument = InstrumentConfigBuffer::getInstance())
        connect(instrument, &model::ModelBufferBase::updated, this, &FrontPanelManager::onInstrumentConfigChange);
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
    m_queuedMessages.clear();
}

void FrontPanelManager::queueMessage(int message)
{
    if (!m_queuedMessages.contains(message))
        m_queuedMessages.append(message);
}

void FrontPanelManager::closeMessage(int message)
{
    m_queuedMessages.removeAll(message);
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
        queueMessage(MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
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
            queueMessage(MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED);
        } else {
            closeMessage(MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED);
            if (different) {
                if (app)
                    app->stopLoggingSession(QStringLiteral("disconnected probe(s)"));
                queueMessage(MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION);
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        m_lastProbeStates[i] = probes.probe[i].status;
    if (!checkCurrentRanges())
        closeMessage(MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
}

void FrontPanelManager::resetLiveTrendBufferAndEnergy()
{
    thread::LockGuard guard(LiveTrendBuffer::getClassLock());
    if (LiveTrendBuffer* trend = LiveTrendBuffer::getInstance())
        trend->reset();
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

void FrontPanelManager::handleKeyPressEvent(QKeyEvent*)
{
    // The front-panel keys of the modes come with the screens.
}

void FrontPanelManager::handleKeyReleaseEvent(QKeyEvent*)
{
}

void FrontPanelManager::showPendingMessage()
{
    // Messages wait in a queue that the message boxes bring.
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
        closeMessage(MESSAGE_BATTERY_NOT_DETECTED);
    } else if (!m_batteryMessageRaised) {
        // Once until a battery is seen again.
        m_batteryMessageRaised = true;
        queueMessage(MESSAGE_BATTERY_NOT_DETECTED);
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
