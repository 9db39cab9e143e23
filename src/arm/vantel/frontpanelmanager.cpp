/*
 * Builds the main window and joins the parts that do the work: the mode machine switches screens,
 * the configuration watcher follows DSP and probe changes, and a helper makes screenshots. Data
 * arrives through buffer signals connected in initialize, which has to run before start chooses
 * the first screen. Keys and other callers ask for a mode, and the mode machine carries it out.
 * Messages wait in one list and are shown only when neither an overlay nor a modal view is in the
 * way, so code that ends such a state calls showPendingMessage afterwards.
 */
#include "vantel/frontpanelmanager.h"

#include "images/imageresources.h"
#include "model/buffers/buffertable.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "model/measured.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "screens/memory/memoryscreen.h"
#include "screens/usbplugin/usbpluginscreen.h"
#include "system/backlightbutton.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/infoview.h"
#include "vantel/messagecatalogue.h"
#include "vantel/nivracoreapplication.h"
#include "vantel/pointercalibration.h"
#include "views/guibuffers.h"
#include "views/screenof.h"
#include "views/viewform.h"
#include "widgets/formwidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// What the log says of a mode key, by the mode it asks for.
const char* modeKeyLogLine(InstrumentMode::MODE mode)
{
    // Only three modes have a line of their own. Any other mode that a key can ask for is logged
    // as the memory key.
    switch (mode) {
    case InstrumentMode::MODE_METER:
        return "NIVRA_KEY_VAHZ_MODE (METER)";
    case InstrumentMode::MODE_POWER:
        return "NIVRA_KEY_POWER_MODE";
    case InstrumentMode::MODE_LOGGER:
        return "NIVRA_KEY_LOGGER_MODE";
    default:
        return "NIVRA_KEY_MEMORY";
    }
}

// The rules find their widgets by object name, so a name changed in buildForm or ViewForm loses
// its style without any error. The fixed heights of 20 and 35 pixels leave the rest of the window
// to frameMain.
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

} // namespace

// Key input starts disabled and is released when the mode machine reports a finished change, so
// keys pressed before the first screen is up do nothing.
FrontPanelManager::FrontPanelManager()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , BaseUiLayout(this)
    , m_statusTimer(new QTimer(this))
    , m_keyInputDisabled(true)
    , m_backlightTimer(new QTimer(this))
    , m_modalResultPending(false)
    , m_modes(new ModeMachine(this, *this, m_pendingMessages))
    , m_screenShot(nullptr)
    , m_dspConfig(new DspConfigWatcher(m_liveEnergy, this))
    , m_firstInstrumentConfig(true)
    , m_lastInstrumentConfig()
    , m_batteryMessageRaised(false)
    , m_firstScreenTimer(new QTimer(this))
{
    // The resources must be registered before buildForm, which loads the splash picture and sets a
    // style sheet with image paths from them.
    ensureImageResources();
    m_firstScreenTimer->setSingleShot(true);
    connect(m_firstScreenTimer, &QTimer::timeout, this, &FrontPanelManager::onFirstScreenWaitOver);
    buildForm();
    // Created after buildForm because it is handed the label that buildForm makes; until here the
    // pointer is null.
    m_screenShot = new ScreenShot(this, m_label);
    connect(m_modes, &ModeMachine::changeFinished, this, &FrontPanelManager::enableKeyInput);
    // The watcher only announces that the live data is to start again. The trend buffer and the
    // energy sums are cleared in this class.
    connect(m_dspConfig, &DspConfigWatcher::liveDataRestartDue, this,
            &FrontPanelManager::resetLiveTrendBufferAndEnergy);
    connect(m_dspConfig, &DspConfigWatcher::resetLiveCharts, this, &FrontPanelManager::resetLiveCharts);
    setStatusBarLabels(m_labelLoggerStatus, m_labelDate, m_labelWirelessStatus, m_labelBatteryStatus);
}

FrontPanelManager::~FrontPanelManager()
{
    try {
        // The screens go while the main window they call is still whole.
        delete m_modes;
        m_modes = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

// Stacks three bands without gaps: the status bar, the main area with the splash picture, and the
// row of soft keys.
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

    // The form object is local and ends with this method, so the labels it created are copied into
    // the members here.
    ViewForm statusBar;
    m_frameTop = statusBar.buildStatusBar(central);
    m_labelLoggerStatus = statusBar.labelLoggerStatus;
    m_labelTitle = statusBar.labelTitle;
    m_labelMidTitle = statusBar.labelMidTitle;
    m_labelDate = statusBar.labelDate;
    m_labelWirelessStatus = statusBar.labelWirelessStatus;
    m_labelBatteryStatus = statusBar.labelBatteryStatus;
    column->addWidget(m_frameTop);

    m_frameMain = new QFrame(central);
    m_frameMain->setObjectName(QStringLiteral("frameMain"));
    auto* main = new QVBoxLayout(m_frameMain);
    main->setContentsMargins(0, 0, 0, 0);
    m_label = namedLabel(m_frameMain, QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));
    main->addWidget(m_label);
    // The stretch factor gives this band all the height that the two fixed bars leave over.
    column->addWidget(m_frameMain, 1);

    m_frameBottom = new QFrame(central);
    m_frameBottom->setObjectName(QStringLiteral("frameBottom"));
    auto* bottom = new QHBoxLayout(m_frameBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(ViewForm::SOFT_KEY_SPACING);
    // The object names run from buttonF1 to buttonF4, one above the index. Without focus, the
    // buttons do not take key events away from the window.
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(m_frameBottom);
        m_buttons[i]->setObjectName(QStringLiteral("buttonF%1").arg(i + 1));
        m_buttons[i]->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(m_buttons[i]);
    }
    column->addWidget(m_frameBottom);
    setCentralWidget(central);
}

// Connects the buffers to their handlers. A buffer that does not exist is left out, so its handler
// is then never called by a signal.
void FrontPanelManager::initialize()
{
    initStatusBar();
    QApplication::setDoubleClickInterval(1000);
    // Qt needs these types registered under the names used in the signatures before it can carry
    // them through queued connections.
    qRegisterMetaType<BaseView::VIEW_RESULT>("BaseView::VIEW_RESULT");
    qRegisterMetaType<QByteArray*>("QByteArray*");
    qRegisterMetaType<FrontPanelManager::MODE>("FrontPanelManager::MODE");
    connect(m_backlightTimer, &QTimer::timeout, this, &FrontPanelManager::backlightTimerHandling);
    if (DspConfigBuffer* dsp = DspConfigBuffer::getInstance())
        connect(dsp, &model::ModelBufferBase::updated, this, &FrontPanelManager::onDspConfigChange);
    if (ProbeConfigBuffer* probes = ProbeConfigBuffer::getInstance())
        connect(probes, &model::ModelBufferBase::updated, this, &FrontPanelManager::onProbeConfigChange);
    // Queued, because the handler takes the class lock of this buffer itself. It runs later from
    // the event loop and not inside the call that emits the signal.
    if (model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance())
        connect(overview, &model::SessionOverviewBuffer::recalculated, this,
                &FrontPanelManager::onRecalculatedSessionOverviewReady, Qt::QueuedConnection);
    if (InstrumentConfigBuffer* instrument = InstrumentConfigBuffer::getInstance())
        connect(instrument, &model::ModelBufferBase::updated, this, &FrontPanelManager::onInstrumentConfigChange);
    nivra_system::BacklightButton::getInstance()->displayBacklightInit();
    if (LiveReadingsBuffer* live = LiveReadingsBuffer::getInstance())
        connect(live, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateLiveEnergyData);
    // Both handlers are called once by hand after they are connected: a buffer may have been
    // filled earlier, and that update would otherwise go unnoticed.
    onDspConfigChange();
    onInstrumentConfigChange();
    connect(m_statusTimer, &QTimer::timeout, this, &FrontPanelManager::onStatusTimer);
    // From here on this timer keeps the clock current and gives the watchdog its regular toggle.
    m_statusTimer->start(STATUS_PERIOD_MS);
    if (BatteryStatusBuffer* battery = BatteryStatusBuffer::getInstance())
        connect(battery, &model::ModelBufferBase::updated, this, &FrontPanelManager::onBatteryStatusChange);
    if (NetworkInterfaceBuffer* network = NetworkInterfaceBuffer::getInstance())
        connect(network, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateStatusBarAsSlot);
    // Noted before the session signal is connected, so that the first update refreshes the status
    // bar only if the icon has really changed.
    m_loggerIconShown = loggerIconName();
    if (LoggingSessionBuffer* session = LoggingSessionBuffer::getInstance())
        connect(session, &model::ModelBufferBase::updated, this, &FrontPanelManager::updateLoggerStatusOnStatusBar);
}

void FrontPanelManager::start()
{
    // Without the configuration file the buffer holds the defaults, whose
    // set-up byte is 0; yet meltra, making the file on a first start, marks
    // the set-up done. Which screen comes first is then meltra's to say,
    // whichever of the two programs started first. A meltra that does not
    // answer must not leave the user before a splash whose keys do
    // nothing: past the bound the defaults choose, as with a file.
    NivraCoreApplication* app = NivraCoreApplication::instance();
    InstrumentConfigBuffer* buffer = InstrumentConfigBuffer::getInstance();
    // All conditions must hold for a wait. With a stored file, with a configuration that has
    // already arrived, or without an application object, the first screen opens immediately.
    if (app && buffer && !app->hasStoredConfiguration() && !model::BufferTable::hasArrived<InstrumentConfigBuffer>()) {
        NLOG_INFO(nivra::loggers::VANTEL, "Waiting for meltra's instrument configuration to choose the first screen.");
        // Drops the connection of an earlier call, so that starting twice does not leave two of
        // them. On a connection never made this does nothing.
        disconnect(m_firstScreenWait);
        m_firstScreenWait =
            connect(buffer, &model::ModelBufferBase::updated, this, &FrontPanelManager::openFirstScreen);
        // The update and this timer compete, and openFirstScreen switches off the one that did not
        // come first.
        m_firstScreenTimer->start(firstScreenWaitMs());
    } else {
        openFirstScreen();
    }
    // Postponed until the event loop runs, so the views are told of the status bar after the
    // current call has ended.
    QTimer::singleShot(0, this, &FrontPanelManager::updateStatusBarAsSlot);
}

// Off the instrument the bound can be set through the environment. A negative value or one that is
// not a number is ignored; 0 lets the timer run out on the next pass of the event loop.
int FrontPanelManager::firstScreenWaitMs()
{
    if (nivra::isOffDevice()) {
        bool ok = false;
        const int milliseconds = qEnvironmentVariableIntValue("VANTEL_FIRST_SCREEN_WAIT_MSEC", &ok);
        if (ok && milliseconds >= 0)
            return milliseconds;
    }
    return FIRST_SCREEN_WAIT_MS;
}

void FrontPanelManager::onFirstScreenWaitOver()
{
    NLOG_WARN(nivra::loggers::VANTEL, "meltra sent no instrument configuration within "
                                          << m_firstScreenTimer->interval()
                                          << " ms: the first screen follows the configuration the GUI holds.");
    openFirstScreen();
}

// Reached from start directly, from the first configuration update or from the timer. Ending both
// waits first makes sure that a later update does not take the user back to the first screen.
void FrontPanelManager::openFirstScreen()
{
    disconnect(m_firstScreenWait);
    m_firstScreenTimer->stop();
    nivra_system::INSTRUMENT_CONFIG instrument = model::BufferTable::snapshot<InstrumentConfigBuffer>();
    // Until the user has chosen a language the settings come first.
    requestInstrumentMode(instrument.languageSelected != 0 ? MODE_METER : MODE_MEMORY_SETTINGS);
    if (instrument.resetPhaseMapping != 0) {
        // The user switched off: the next start begins with the default
        // phase mapping and polarity.
        kova::KOVA_DSP_CONFIG dsp = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
        // meltra gets a DSP request only if the mapping really differed from the default.
        if (restoreDefaultMapping(dsp)) {
            NLOG_INFO(nivra::loggers::VANTEL, "Phase mapping/polarity was reset to default mapping/polarity.");
            if (NivraCoreApplication* app = NivraCoreApplication::instance())
                app->meltraRequests().setDspConfig(dsp);
        }
        // The flag is cleared and sent back, even if the mapping was already the default;
        // otherwise each following start would reset the mapping again.
        instrument.resetPhaseMapping = 0;
        if (NivraCoreApplication* app = NivraCoreApplication::instance())
            app->meltraRequests().setInstrumentConfig(instrument);
    }
}

// Forgets both the remembered DSP and probe states and the waiting messages, which were raised by
// comparing with those states.
void FrontPanelManager::resetConfigurationState()
{
    m_dspConfig->reset();
    clearPendingMessages();
}

void FrontPanelManager::onDspConfigChange()
{
    m_dspConfig->onDspConfigChange();
}

void FrontPanelManager::onProbeConfigChange()
{
    m_dspConfig->onProbeConfigChange();
}

void FrontPanelManager::resetLiveTrendBufferAndEnergy()
{
    {
        // The lock is held for the trend buffer alone and is released before the energy sums are
        // reset.
        thread::LockGuard guard(LiveTrendBuffer::getClassLock());
        if (LiveTrendBuffer* trend = LiveTrendBuffer::getInstance())
            trend->reset();
    }
    m_liveEnergy.reset();
}

void FrontPanelManager::updateLiveEnergyData()
{
    m_liveEnergy.update();
}

// Copies the recalculated overview under the buffer's lock and sends it after the lock is
// released. Data that is not ready, a missing application object and a request that fails all end
// in the same log line.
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
    if (!ready || !app || !app->meltraRequests().modifySessionOverview(data))
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not send a request to change the session overview.");
}

void FrontPanelManager::requestInstrumentMode(MODE mode)
{
    m_modes->requestMode(mode);
}

void FrontPanelManager::doInstrumentModeChange(FrontPanelManager::MODE mode)
{
    m_modes->change(mode);
}

bool FrontPanelManager::prepareInstrumentModeChange(MODE mode)
{
    return m_modes->prepareChange(mode);
}

int FrontPanelManager::execModalView(BaseView* view)
{
    // Set before the view opens, so that messages arriving meanwhile stay in the list.
    // modalViewClosed clears it and shows what has gathered.
    m_modalResultPending = true;
    return m_modes->execModalView(view);
}

bool FrontPanelManager::isCurrentViewOfClass(const char* className) const
{
    return m_modes->isCurrentViewOfClass(className);
}

// Adds the message at the end and shows it as soon as the mode allows. If the same id is on
// display and nothing else waits, the shown one is closed first. With others waiting, the repeated
// message simply joins the list.
void FrontPanelManager::queueInfoMessage(const InfoMessage& message)
{
    // A message that comes again while it is on display is shown anew.
    if (getMode() == MODE_INFO_MESSAGE && m_modes->messageBox()->getMessageId() == message.id &&
        m_pendingMessages.isEmpty())
        closeInfoMessage();
    m_pendingMessages.append(message);
    showPendingMessage();
}

void FrontPanelManager::clearPendingMessages()
{
    // Emptied before the mode changes, so that leaving the message mode finds nothing more to
    // show.
    m_pendingMessages.clear();
    if (getMode() == MODE_INFO_MESSAGE)
        requestInstrumentMode(getPreviousMode());
}

// Removes a message wherever it may be: from the waiting list, from a modal box, or from the
// message screen. All waiting entries with the id go, not just the first.
void FrontPanelManager::removePendingMessage(int id)
{
    QList<InfoMessage> kept;
    for (const InfoMessage& message : qAsConst(m_pendingMessages))
        if (message.id != id)
            kept.append(message);
    // The shortened list must be in place before closeInfoMessage, which goes on to the next
    // waiting message and could otherwise bring up the one being removed.
    m_pendingMessages = kept;
    if (getMode() != MODE_INFO_MESSAGE) {
        // The class check comes first because the cast below is unchecked. The name includes the
        // namespace, as Qt's meta-object reports it.
        if (isCurrentViewOfClass("nivra_ui::InfoView") &&
            static_cast<InfoView*>(getCurrentView())->getMessageId() == id)
            getCurrentView()->close();
        return;
    }
    if (m_modes->messageBox()->getMessageId() == id)
        closeInfoMessage();
}

// A message can be on display in two ways: as the message screen, which has its own mode, or as a
// modal box over another mode. The mode decides which of the two is asked for its id.
bool FrontPanelManager::isInfoMessageShown(int id)
{
    if (getMode() != MODE_INFO_MESSAGE)
        return isCurrentViewOfClass("nivra_ui::InfoView") &&
               static_cast<InfoView*>(getCurrentView())->getMessageId() == id;
    return m_modes->messageBox()->getMessageId() == id;
}

bool FrontPanelManager::isMessageQueued(int id) const
{
    for (const InfoMessage& message : m_pendingMessages)
        if (message.id == id)
            return true;
    return false;
}

// Can be called at any time: it does nothing while the list is empty, an overlay is open or a
// modal result is still awaited. Whatever ends such a state has to call it again, or the message
// stays in the list.
void FrontPanelManager::showPendingMessage()
{
    if (!m_pendingMessages.isEmpty() && !isOverlay(getMode()) && !m_modalResultPending)
        requestInstrumentMode(MODE_INFO_MESSAGE);
}

// Goes back to the mode before the message and then looks for the next one. Outside the message
// mode only the second step has an effect.
void FrontPanelManager::closeInfoMessage()
{
    if (getMode() == MODE_INFO_MESSAGE)
        requestInstrumentMode(getPreviousMode());
    showPendingMessage();
}

void FrontPanelManager::closeUiLockScreen()
{
    if (getMode() != MODE_UI_LOCK)
        return;
    // The logger key's choice between setup and view is made again.
    if (getPreviousMode() >= MODE_LOGGER_SETUP_NEW && getPreviousMode() <= MODE_LOGGER_VIEW_DETAILS)
        m_modes->setPreviousMode(MODE_LOGGER);
    // Carries out the change directly instead of requesting it. The message check follows it,
    // since the lock screen may have held messages back.
    doInstrumentModeChange(getPreviousMode());
    showPendingMessage();
}

// The page is used only for the memory mode, where it is set after the mode has been requested.
// For other modes it is ignored.
void FrontPanelManager::openScreenPage(MODE mode, int page)
{
    requestInstrumentMode(mode);
    if (mode == MODE_MEMORY)
        screenOf<MemoryScreen>(*this)->showPage(page);
}

void FrontPanelManager::onStatusBarClockTick(QObject* context, std::function<void()> slot)
{
    // The context object limits the life of the connection: Qt drops it when the context is
    // destroyed, so the slot is not called for a screen that has gone.
    connect(this, &FrontPanelManager::statusBarDateTimeUpdated, context, std::move(slot));
}

void FrontPanelManager::onSessionRemovalFinished(QObject* context, std::function<void()> slot)
{
    // Without an application object no connection is made, and the slot is not called.
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        connect(app, &NivraCoreApplication::removeSessionsFinished, context, std::move(slot));
}

QString FrontPanelManager::serialNumber() const
{
    const NivraCoreApplication* app = NivraCoreApplication::instance();
    return app ? app->getSerialNumber() : QString();
}

// In its own mode the screen is left by going back to the previous mode, and waiting messages get
// their turn. In any other mode the screen object, if there is one, is closed directly.
void FrontPanelManager::closeUsbPluginScreen()
{
    if (getMode() == MODE_USB_PLUGIN) {
        requestInstrumentMode(getPreviousMode());
        showPendingMessage();
        return;
    }
    thread::LockGuard guard(UsbPluginScreen::getClassLock());
    if (UsbPluginScreen* usb = UsbPluginScreen::getInstance())
        usb->close();
}

// Accepts the box only if it is modal and has the given id. A message shown in the message mode,
// or a different box that has opened meanwhile, is left alone.
void FrontPanelManager::acceptModalInfoMessage(int id)
{
    if (getMode() != MODE_INFO_MESSAGE && isCurrentViewOfClass("nivra_ui::InfoView") &&
        static_cast<InfoView*>(getCurrentView())->getMessageId() == id)
        getCurrentView()->accept();
}

// Keys that stand for a mode open it, and F9 works the backlight. Other keys are not accepted
// here, but they too bring up a waiting message.
void FrontPanelManager::handleKeyPressEvent(QKeyEvent* event)
{
    if (!event || m_keyInputDisabled)
        return;
    const MODE keyMode = modeOfKey(event->key());
    if (keyMode != MODE_NONE) {
        event->accept();
        openModeOfKey(keyMode);
    } else if (event->key() == Qt::Key_F9) {
        event->accept();
        // A press toggles the backlight at once and also starts the timer. If the key is held
        // until the timer runs out, backlightTimerHandling switches the display off; an earlier
        // release stops the timer.
        m_backlightTimer->start(LONG_PRESS_MS);
        nivra_system::BacklightButton::getInstance()->toggleBacklight();
    }
    // Unlike showPendingMessage, a key does not wait for a modal result.
    if (!m_pendingMessages.isEmpty() && !isOverlay(getMode()))
        requestInstrumentMode(MODE_INFO_MESSAGE);
}

// The power mode is refused with a message when the study is a load study and no nominal voltage
// is set. All other modes go straight to the request.
void FrontPanelManager::openModeOfKey(MODE mode)
{
    if (mode == MODE_POWER) {
        const kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
        if (kova::isLoadStudy(config) && !kova::hasNominalVoltage(config)) {
            NLOG_INFO(nivra::loggers::NIVRA_UI, "Mode is not supported without nominal value");
            InfoView::queueMessage(InfoView::MESSAGE_NO_POWER_VALUES_AVAILABLE);
            return;
        }
    }
    NLOG_INFO(nivra::loggers::NIVRA_UI, modeKeyLogLine(mode));
    requestInstrumentMode(mode);
}

void FrontPanelManager::handleKeyReleaseEvent(QKeyEvent* event)
{
    if (m_keyInputDisabled)
        return;
    // Each release that is handled blocks the keys for KEY_INPUT_DELAY_MS, so a press that follows
    // too quickly is dropped in handleKeyPressEvent.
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
    // Stopped by hand so that one long press has one effect, however long the key stays down.
    m_backlightTimer->stop();
    nivra_system::BacklightButton::getInstance()->displayBacklightOff();
}

void FrontPanelManager::wakeUpBacklight()
{
    nivra_system::BacklightButton* backlight = nivra_system::BacklightButton::getInstance();
    // The only operation used here is a toggle, so the state is checked first: a display that is
    // already lit must not be toggled.
    if (backlight->isBacklightOff())
        backlight->toggleBacklight();
}

void FrontPanelManager::startScreenShotTimer()
{
    m_screenShot->startTimer();
}

void FrontPanelManager::stopScreenShotTimer()
{
    m_screenShot->stopTimer();
}

void FrontPanelManager::powerDownInstrument()
{
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->voltisRequests().powerDown();
}

bool FrontPanelManager::isDspConfigField8Equal3() const
{
    // True for a split-phase configuration, judged by a copy of the buffer or by the default when
    // there is none.
    return kova::isSplitPhase(model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG));
}

bool FrontPanelManager::isEnergyStudy() const
{
    return kova::isEnergyStudy(model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG));
}

bool FrontPanelManager::isLoadStudyWithNominalVoltage() const
{
    return kova::isLoadStudyWithNominalVoltage(model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG));
}

// Gives a view the signals of the main window. Two different signals lead to the same status bar
// slot, one for a refresh of the whole bar and one for the clock.
void FrontPanelManager::attachView(BaseView* view)
{
    connect(this, &FrontPanelManager::statusBarUpdated, view, &BaseView::updateStatusBarAsSlot);
    // The clock moves on, and the date format, the clock format and the
    // local zone may change under it: the view shows the time the main
    // window's status bar found outdated.
    connect(this, &FrontPanelManager::statusBarDateTimeUpdated, view, &BaseView::updateStatusBarAsSlot);
    connect(this, &FrontPanelManager::resetLiveCharts, view, &BaseView::onResetCharts);
}

void FrontPanelManager::modalViewClosed()
{
    // The flag has to be cleared first, as showPendingMessage does nothing while it is set.
    setModalResultPending(false);
    showPendingMessage();
}

bool FrontPanelManager::execMessage(int id, const QStringList& arguments)
{
    // The id is converted without a check, so it must be a value of InfoView::MESSAGE. The
    // arguments fill the places in the text, and the call returns once the box has been answered.
    return InfoView::execMessage(formatInfoMessage(buildInfoMessage(static_cast<InfoView::MESSAGE>(id)), arguments));
}

void FrontPanelManager::queueMessage(int id)
{
    InfoView::queueMessage(static_cast<InfoView::MESSAGE>(id));
}

void FrontPanelManager::closeMessage(int id)
{
    InfoView::closeMessage(static_cast<InfoView::MESSAGE>(id));
}

// Gives null when there is no application object, so callers have to test the result before using
// it. The same holds for the stovik and voltis requests below.
MeltraRequests* FrontPanelManager::meltraRequests()
{
    NivraCoreApplication* app = NivraCoreApplication::instance();
    return app ? &app->meltraRequests() : nullptr;
}

StovikRequests* FrontPanelManager::stovikRequests()
{
    NivraCoreApplication* app = NivraCoreApplication::instance();
    return app ? &app->stovikRequests() : nullptr;
}

bool FrontPanelManager::lockDevice(ipc::LOCK_DEVICE& record)
{
    NivraCoreApplication* app = NivraCoreApplication::instance();
    // Without an application object the answer is false, the same as for a lock that fails.
    return app && app->lockDevice(record);
}

VoltisRequests* FrontPanelManager::voltisRequests()
{
    NivraCoreApplication* app = NivraCoreApplication::instance();
    return app ? &app->voltisRequests() : nullptr;
}

model::SessionHistoryBuffer* FrontPanelManager::sessionHistory()
{
    return model::SessionHistoryBuffer::instanceOnFirstUse();
}

TouchPanel* FrontPanelManager::touchPanel()
{
    return &PointerCalibration::instance();
}

bool FrontPanelManager::createScreenShotFile()
{
    // The form without an argument informs the user; the other one leaves that choice to the
    // caller.
    return createScreenShotFile(true);
}

bool FrontPanelManager::createScreenShotFile(bool notifyUser)
{
    return m_screenShot->create(notifyUser);
}

void FrontPanelManager::restoreBackroundImage()
{
    m_screenShot->restoreBackground();
}

bool FrontPanelManager::finishScreenShotFile()
{
    return finishScreenShotFile(true);
}

bool FrontPanelManager::finishScreenShotFile(bool notifyUser)
{
    return m_screenShot->finish(notifyUser);
}

// Refreshes the main window's own bar first and then tells the attached views to refresh theirs.
void FrontPanelManager::updateStatusBarAsSlot()
{
    updateStatusBar();
    emit statusBarUpdated();
}

void FrontPanelManager::updateLoggerStatusOnStatusBar(ipc::IPC_MSG)
{
    const QString icon = loggerIconName();
    // The session buffer also reports changes that leave the icon the same; these are stopped here
    // and cause no refresh of the bars.
    if (icon == m_loggerIconShown)
        return;
    m_loggerIconShown = icon;
    updateStatusBarAsSlot();
}

void FrontPanelManager::onBatteryStatusChange()
{
    // Assumed present until the buffer says otherwise, so that a missing buffer raises no message.
    bool present = true;
    {
        thread::LockGuard guard(BatteryStatusBuffer::getClassLock());
        if (const BatteryStatusBuffer* buffer = BatteryStatusBuffer::getInstance())
            present = buffer->getData().present != 0;
    }
    if (present) {
        // Seeing a battery arms the message again and closes one that is still open. Removing the
        // battery, putting it back and removing it again therefore gives two messages, while
        // repeated updates without a battery give one.
        m_batteryMessageRaised = false;
        InfoView::closeMessage(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
    } else if (!m_batteryMessageRaised) {
        // Once until a battery is seen again.
        m_batteryMessageRaised = true;
        InfoView::queueMessage(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
    }
    updateStatusBarAsSlot();
}

// Applies only the settings that differ from the last configuration, except on the first call,
// when all of them are applied because there is nothing to compare with.
void FrontPanelManager::onInstrumentConfigChange()
{
    const nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>(
        nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    const bool first = m_firstInstrumentConfig;
    // Language and country are checked together because both of them select the translation, so a
    // change of either loads it again.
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
    // Remembered only after the comparisons above, which need the previous values.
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

void FrontPanelManager::updateStatusBar()
{
    // A refresh for the battery, the WLAN or the logger icon brings the
    // clock up to date too; were only the status timer to report the new
    // minute, such a refresh would leave it nothing to report, and the pages
    // that follow the clock would lag by minutes where these come often.
    const bool outdated = isDateOutdated();
    // The outdated state has to be read before this call, which brings the clock up to date and so
    // removes the difference.
    BaseUiLayout::updateStatusBar();
    if (outdated)
        emit statusBarDateTimeUpdated();
}

void FrontPanelManager::onStatusTimer()
{
    // The bar is refreshed only when the displayed time is out of date, but the watchdog is
    // toggled on each tick, whatever the clock shows.
    if (isDateOutdated())
        updateStatusBar();
    // The regular beat that tells the watchdog the event loop runs.
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle();
}

} // namespace nivra_ui
