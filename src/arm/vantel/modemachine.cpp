/*
 * Switches the instrument's screens and tracks which view is on top. requestMode() emits one of
 * two signals that both end in change(), which asks prepareChange() whether the switch may happen,
 * lets prepareScreen() fetch and set up the screen, and opens it. execModalView() runs a blocking
 * view in its own event loop and parks the view below on m_windowStack; whether that stack is
 * empty decides if a request runs directly or queued and which changes are allowed. The view
 * pointers are borrowed, so releaseScreens() drops them before it resets the screen singletons.
 */
#include "vantel/modemachine.h"

#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboardview.h"
#include "nivra/logging.h"
#include "screens/connection/connectionscreen.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "screens/measurementsetup/measurementsetupscreen.h"
#include "screens/memory/memoryscreen.h"
#include "screens/meter/meterscreen.h"
#include "screens/power/powerscreen.h"
#include "screens/uilock/uilockscreen.h"
#include "screens/usbplugin/usbpluginscreen.h"
#include "session/filedatastorage.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/infoview.h"
#include "views/guibuffers.h"
#include "views/screenof.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

namespace nivra_ui {

namespace {

// Logs an exception and swallows it, so a screen that fails to go does not keep releaseScreens()
// from releasing the ones after it.
template <class T> void releaseScreen()
{
    try {
        thread::LockGuard guard(T::getClassLock());
        T::reset();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void feedWatchdog(const QString& label)
{
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle(label);
}

bool isLoggingSessionRunning()
{
    // The session is copied under the lock and looked up in the file storage after the lock is
    // released, so that lookup does not hold up other users of the buffer. Without a buffer the
    // session keeps its default-constructed state.
    session::LoggingSession session;
    {
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        if (const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
            session.copyFrom(buffer->getData());
    }
    return session.isPendingOrActive() && session::FileDataStorage::sessionExists(session.getName());
}

} // namespace

ModeMachine::ModeMachine(QWidget* window, ViewHost& host, QList<InfoMessage>& pendingMessages)
    : m_window(window)
    , m_host(host)
    , m_pendingMessages(pendingMessages)
    , m_mode(MODE_NONE)
    , m_previousMode(MODE_NONE)
    , m_currentView(nullptr)
{
    // A queued connection stores its arguments by meta type, so the type has to be registered
    // under the name the signals spell out before requestedSafe can be delivered.
    qRegisterMetaType<InstrumentMode::MODE>("nivra_ui::InstrumentMode::MODE");
    connect(this, &ModeMachine::requestedSafe, this, &ModeMachine::change, Qt::QueuedConnection);
    connect(this, &ModeMachine::requestedQuickly, this, &ModeMachine::change, Qt::AutoConnection);
}

ModeMachine::~ModeMachine()
{
    try {
        releaseScreens();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void ModeMachine::releaseScreens()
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

InfoView* ModeMachine::messageBox()
{
    return screenOf<InfoView>(m_host);
}

void ModeMachine::requestMode(MODE mode)
{
    if (m_windowStack.isEmpty())
        emit requestedQuickly(mode);
    else
        emit requestedSafe(mode);
}

void ModeMachine::change(InstrumentMode::MODE mode)
{
    feedWatchdog(QStringLiteral("instrument mode switch to: %1").arg(static_cast<int>(mode)));
    // Editing and details continue where they were; so does a screen that
    // comes back from a USB or message overlay.
    const bool reset = mode != MODE_LOGGER_SETUP_EDIT && mode != MODE_LOGGER_VIEW_DETAILS &&
                       m_mode != MODE_USB_PLUGIN && m_mode != MODE_INFO_MESSAGE;
    // prepareChange() may ask for another mode itself. With an empty stack that request runs as a
    // nested change() before this one goes on, so a single request for the logger mode emits
    // changeFinished twice.
    if (prepareChange(mode)) {
        if (mode == m_mode) {
            if (reset && m_currentView)
                m_currentView->showInitialPage();
            else if (mode == MODE_LOGGER_SETUP_EDIT)
                screenOf<LoggerSetupScreen>(m_host)->editSession();
        } else {
            NLOG_INFO(nivra::loggers::NIVRA_UI, "Instrument mode: " << modeName(m_mode) << " -> " << modeName(mode));
            m_mode = mode;
            if (BaseView* view = prepareScreen(mode)) {
                m_currentView = view;
                view->openAsModal();
            }
            // `reset` was worked out from the old mode, before m_mode changed: meter to memory
            // starts on the initial page, while USB to memory leaves the page alone.
            if (reset && m_currentView)
                m_currentView->showInitialPage();
        }
    }
    emit changeFinished();
    feedWatchdog(QString());
}

BaseView* ModeMachine::prepareScreen(MODE mode)
{
    switch (mode) {
    case MODE_METER:
        return screenOf<MeterScreen>(m_host);
    case MODE_POWER:
        return screenOf<PowerScreen>(m_host);
    case MODE_MEMORY:
        return screenOf<MemoryScreen>(m_host);
    case MODE_MEMORY_SETTINGS: {
        MemoryScreen* memory = screenOf<MemoryScreen>(m_host);
        memory->setSettingsSequence(true);
        return memory;
    }
    case MODE_TOUCH_CALIBRATION: {
        MemoryScreen* memory = screenOf<MemoryScreen>(m_host);
        memory->setTouchCalibrationPage(true);
        return memory;
    }
    case MODE_MEASUREMENT_SETUP: {
        MeasurementSetupScreen* setup = screenOf<MeasurementSetupScreen>(m_host);
        setup->initializeConfiguration();
        return setup;
    }
    case MODE_CONNECTION_VERIFICATION: {
        ConnectionScreen* connection = screenOf<ConnectionScreen>(m_host);
        connection->resetToFirstPage();
        return connection;
    }
    case MODE_LOGGER_SETUP_NEW: {
        LoggerSetupScreen* setup = screenOf<LoggerSetupScreen>(m_host);
        setup->createFromSession();
        return setup;
    }
    case MODE_LOGGER_SETUP_EDIT: {
        LoggerSetupScreen* setup = screenOf<LoggerSetupScreen>(m_host);
        setup->editSession();
        return setup;
    }
    case MODE_LOGGER_VIEW:
        return screenOf<LoggerViewScreen>(m_host);
    case MODE_LOGGER_VIEW_DETAILS: {
        LoggerViewScreen* view = screenOf<LoggerViewScreen>(m_host);
        view->showSessionDetails();
        return view;
    }
    case MODE_USB_PLUGIN:
        return screenOf<UsbPluginScreen>(m_host);
    case MODE_INFO_MESSAGE: {
        if (m_pendingMessages.isEmpty())
            return nullptr;
        InfoView* box = screenOf<InfoView>(m_host);
        box->showQueuedMessage(m_pendingMessages.takeFirst());
        return box;
    }
    case MODE_UI_LOCK:
        return screenOf<UiLockScreen>(m_host);
    default:
        return nullptr;
    }
}

bool ModeMachine::prepareChange(MODE mode)
{
    if (mode == MODE_LOGGER) {
        // m_mode never becomes MODE_LOGGER, since this branch asks for a real screen mode instead
        // and returns false.
        requestMode(isLoggingSessionRunning() ? MODE_LOGGER_VIEW : MODE_LOGGER_SETUP_NEW);
        return false;
    }
    // Only the step from a screen to an overlay records the previous mode: after meter, USB,
    // message it is still the meter, not USB.
    if (isOverlay(mode) && !isOverlay(m_mode))
        m_previousMode = m_mode;
    if (mode == m_mode)
        return true;
    if (m_windowStack.isEmpty()) {
        // A message box opens over the screen, which stays visible; every
        // other switch closes the old screen.
        if (m_currentView && mode != MODE_INFO_MESSAGE) {
            focusMainWindow();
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
    // m_mode stays at the overlay here, so the repeated request comes back to this branch until
    // the stack is empty. With the stack [meter, dialog] below USB, a request for memory first
    // restores the dialog and leaves [meter], then restores the meter and leaves [], and the third
    // pass switches to memory as usual.
    if (isOverlay(m_mode)) {
        if (m_currentView)
            m_currentView->close();
        m_currentView = m_windowStack.takeLast();
        if (m_currentView)
            m_currentView->openAsModal();
        requestMode(mode);
        return false;
    }
    NLOG_INFO(nivra::loggers::NIVRA_UI, "Suspicious change of modes while something is on the window stack."
                                            << "\n  windows on stack: " << m_windowStack.size() << "\n  old mode: "
                                            << static_cast<int>(m_mode) << "\n  new mode: " << static_cast<int>(mode));
    return false;
}

void ModeMachine::focusMainWindow()
{
    // The repaint that follows a closed screen lets queued requests of other
    // programs through: an emulated key needs a focus widget until the next
    // screen holds the focus.
    if (!m_window)
        return;
    QApplication::setActiveWindow(m_window);
    m_window->setFocus(Qt::OtherFocusReason);
}

void ModeMachine::repaintNow()
{
    if (m_window)
        m_window->update();
    // User input and socket events are held back for a later pass, so no key or touch acts between
    // two screens. Processing ends when nothing is pending or after 50 ms.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 50);
}

int ModeMachine::execModalView(BaseView* view)
{
    if (m_currentView) {
        // Pushed before exec(), so that requests made while the blocking view runs see a non-empty
        // stack and are queued.
        m_windowStack.append(m_currentView);
        focusMainWindow();
        m_currentView->setVisible(false);
        repaintNow();
    }
    m_currentView = view;
    view->delayKeyInput();
    view->disableModeKeys();
    const int result = view->exec();
    // Undoes the push above: with the meter shown, the stack is [meter] during exec() and empty
    // afterwards, with the meter current and open again. `view` is not deleted here.
    if (m_windowStack.isEmpty()) {
        m_currentView = nullptr;
    } else {
        m_currentView = m_windowStack.takeLast();
        if (m_currentView)
            m_currentView->openAsModal();
    }
    return result;
}

bool ModeMachine::isCurrentViewOfClass(const char* className) const
{
    // The stack check makes this false for a screen opened while no blocking view runs. The name
    // is compared exactly, in the form the meta-object gives it, with its namespace; the name of a
    // base class does not match.
    return !m_windowStack.isEmpty() && m_currentView && m_currentView->windowModality() != Qt::NonModal &&
           qstrcmp(m_currentView->metaObject()->className(), className) == 0;
}

} // namespace nivra_ui
