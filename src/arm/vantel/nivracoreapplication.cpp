/*
 * Runs the instrument's graphical user interface as a Qt application and links it to the other
 * processes. The constructor creates the watchdog and the front panel; run() shows the windows,
 * calls initialize() to bind the IPC server, connect four clients and create the shared buffers,
 * then loads the translation and enters the event loop. Events arrive in processIpcEvent() and
 * responses in processIpcResponse(), which turn them into message boxes, mode requests or
 * follow-up requests. Input passes through eventFilter() to m_input. The destructor releases the
 * services in a fixed order.
 */
#include "vantel/nivracoreapplication.h"

#include "ipc/copystatus.h"
#include "ipc/defaultresponse.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcmsg.h"
#include "ipc/ipcserver.h"
#include "ipc/usbavailableactions.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "screens/usbplugin/usbpluginscreen.h"
#include "system/backlightbutton.h"
#include "system/instrumentmodel.h"
#include "system/programstartup.h"
#include "system/unixsignalhandler.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/graphicaluserinterfacelock.h"
#include "vantel/meltrarequestsclient.h"
#include "vantel/messagecatalogue.h"
#include "vantel/pointercalibration.h"
#include "vantel/requestmanager.h"
#include "vantel/rootwidget.h"
#include "vantel/stovikrequestsclient.h"
#include "vantel/voltisrequestsclient.h"
#include "views/guibuffers.h"
#include "views/screenof.h"

#include <QCursor>
#include <QMouseEvent>
#include <QScreen>

#include <cstdlib>
#include <cstring>

namespace nivra_ui {

// m_lastBatteryLowMessage starts at the epoch, so that the first low battery event is past the
// waiting period. The request clients are built from the IPC clients and the lock server, and the
// lock server from the lock screen, so each has to be constructed after what it is given.
NivraCoreApplication::NivraCoreApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_meltraClient(true)
    , m_voltisClient(true)
    , m_stovikClient(true)
    , m_briskoClient(true)
    , m_serialNumber(0)
    , m_lastBatteryLowMessage(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
    , m_batteryLowPeriodS(BATTERY_LOW_MESSAGE_PERIOD_S)
    , m_uiLock(new GraphicalUserInterfaceLock)
    , m_lockServer(m_uiLock)
    , m_meltraRequests(new MeltraRequestsClient(m_meltraClient, m_lockServer))
    , m_voltisRequests(new VoltisRequestsClient(m_voltisClient, *m_meltraRequests))
    , m_stovikRequests(new StovikRequestsClient(m_stovikClient))
{
    {
        thread::LockGuard guard(EventLoopWatchdog::getClassLock());
        EventLoopWatchdog::createInstance()->setMemoryLimit(EventLoopWatchdog::guiMemoryLimit());
    }
    {
        // Created before run(), since showWindows(), initialize() and the IPC handlers use the
        // instance without a null check.
        thread::LockGuard guard(FrontPanelManager::getClassLock());
        FrontPanelManager::createInstance();
    }

    m_input.loadFromEnvironment();

    // Queued, so that the USB screen closes after the handler that emitted the signal has
    // returned, not in the middle of it.
    connect(this, &NivraCoreApplication::queueClosingOfUsbPluginScreen, this,
            &NivraCoreApplication::invokeClosingOfUsbPluginScreen, Qt::QueuedConnection);
}

NivraCoreApplication::~NivraCoreApplication()
{
    try {
        // Goes first, and the pointer is cleared because unlockUserInterface() and
        // fileCopyProgress() test it before use. An exception in this step is logged and ends the
        // process.
        delete m_uiLock;
        m_uiLock = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    try {
        removeEventFilter(this);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    nivra_system::releaseService<EventLoopWatchdog>();
    nivra_system::releaseService<FrontPanelManager>();
    try {
        m_buffers.release();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    // Released while logging still runs: the queue writes the refusals it
    // still counts when it goes, and a process-wide instance left to the
    // end of the program would go after the log file has closed.
    nivra_system::releaseService<RequestManager>();
    nivra_system::releaseService<ipc::IpcServer>();
    m_rootWidget.reset();
}

NivraCoreApplication* NivraCoreApplication::instance()
{
    return qobject_cast<NivraCoreApplication*>(QCoreApplication::instance());
}

int NivraCoreApplication::run()
{
    // The windows are shown and their pending events handled first, so that something is on the
    // screen while initialize() sets up IPC.
    showWindows();
    FrontPanelManager* window = FrontPanelManager::getInstance();

    QCoreApplication::processEvents();
    initialize();
    QCoreApplication::processEvents();

    // Read after initialize(), which creates the buffers, and before window->start(), so that the
    // translator is in place when the front panel starts.
    const nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>();
    loadTranslation(static_cast<QLocale::Language>(config.language), static_cast<QLocale::Country>(config.country));

    window->start();
    // A filter on the application object sees the events of every object in the GUI thread, so
    // input goes through eventFilter() from here on, but not during the set-up above.
    installEventFilter(this);
    // A stop read by the start's own event processing ends the run here.
    return nivra_system::UnixSignalHandler::exec();
}

void NivraCoreApplication::showWindows()
{
    showRootWidget();
    FrontPanelManager* window = FrontPanelManager::getInstance();
    // With a key mask the front panel is drawn around the views, so the window moves to its place
    // inside that picture; without one it sits in the corner.
    window->move(getKeyMaskFileName().isEmpty() ? QPoint(0, 0) : getVncPosition());
    window->show();
    QCursor::setPos(0, 0);
}

void NivraCoreApplication::showRootWidget()
{
    // Qt 5 has no window server whose background could be painted; a
    // frameless window below every view takes its place.
    m_rootWidget.reset(new RootWidget(m_input.keyMask()));
    // With the front panel drawn around it, the background is the whole
    // screen. Without, it only has to lie below the views: a larger screen
    // (a PC's, the offscreen one's 800x600) would only make its backing
    // store larger.
    const QRect inner(0, 0, FrontPanelManager::SCREEN_WIDTH, FrontPanelManager::SCREEN_HEIGHT);
    QScreen* screen = QGuiApplication::primaryScreen();
    m_rootWidget->setGeometry(screen && !m_input.keyMask().isNull() ? screen->geometry() : inner);
    m_rootWidget->show();
}

void NivraCoreApplication::initialize()
{
    // Registered before any signal carries an IPC message, since queued delivery needs to know the
    // types.
    ipc::registerMetaTypes();

    // This process is a server as well as a client: others send their requests to the endpoint
    // bound here, and the clients named below each get a response endpoint of their own.
    ipc::IpcServer* server = ipc::IpcServer::createInstance();
    server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                          ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
    {
        thread::LockGuard guard(RequestManager::getClassLock());
        RequestManager::createInstance();
    }
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE,
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL).c_str());
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO,
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL).c_str());
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_STOVIK,
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_TO_VANTEL).c_str());
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY,
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL).c_str());

    m_meltraClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                                   ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    // For each of the four clients the event handler is connected before the first subscribe(), so
    // that no published event arrives without a receiver.
    connect(&m_meltraClient, &ipc::IpcClient::eventPublished, this, &NivraCoreApplication::processIpcEvent);
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_DISK_FULL, ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING,
                            ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID, ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED,
                            ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED})
        m_meltraClient.subscribe(id);
    connect(&m_meltraClient, &ipc::IpcClient::responseReceived, this, &NivraCoreApplication::processIpcResponse);

    // Just the events of this client are routed here; its responses are not connected to
    // processIpcResponse().
    m_voltisClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                                   ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VOLTIS).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_VOLTIS).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VOLTIS).c_str());
    connect(&m_voltisClient, &ipc::IpcClient::eventPublished, this, &NivraCoreApplication::processIpcEvent);
    for (ipc::IPC_MSG id :
         {ipc::IPC_MSG_EVENT_BATTERY_LOW, ipc::IPC_MSG_EVENT_POWER_DOWN, ipc::IPC_MSG_EVENT_WANT_POWER_DOWN})
        m_voltisClient.subscribe(id);

    m_stovikClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                                   ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_STOVIK).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK).c_str());
    connect(&m_stovikClient, &ipc::IpcClient::eventPublished, this, &NivraCoreApplication::processIpcEvent);
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED, ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS,
                            ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE})
        m_stovikClient.subscribe(id);
    connect(&m_stovikClient, &ipc::IpcClient::responseReceived, this, &NivraCoreApplication::processIpcResponse);
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, ipc::IPC_MSG_COPY_EVERYTHING,
                            ipc::IPC_MSG_COPY_INTERNAL_DATA, ipc::IPC_MSG_COPY_SESSIONS, ipc::IPC_MSG_GET_FW_INFO,
                            ipc::IPC_MSG_INSTALL_FW})
        m_stovikClient.subscribe(id);

    m_briskoClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                                   ipc::localEndpoint(ipc::ENDPOINT_REQUEST_BRISKO).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_BRISKO).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENT_BRISKO).c_str());
    connect(&m_briskoClient, &ipc::IpcClient::eventPublished, this, &NivraCoreApplication::processIpcEvent);
    m_briskoClient.subscribe(ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS);
    connect(&m_briskoClient, &ipc::IpcClient::responseReceived, this, &NivraCoreApplication::processIpcResponse);
    m_briskoClient.subscribe(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS);

    // Qt calls slots in the order of their connection. As the buffers are created after the
    // connections above, processIpcEvent() sees an event before a buffer that listens to the same
    // client.
    m_buffers.create(m_meltraClient, m_voltisClient, m_briskoClient);

    FrontPanelManager::getInstance()->initialize();

    // Posted last, when the handler for the response is connected. Until the answer comes
    // m_serialNumber is 0.
    if (!m_meltraClient.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO))
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Falied to post a request to get device info");
}

bool NivraCoreApplication::loadTranslation(QLocale::Language language, QLocale::Country country)
{
    // The old translator is taken out first in every case, so that a return to US English or a
    // failed load shows the source texts rather than the former language.
    removeTranslator(&m_translator);
    // US English is the language of the source texts and needs no file. Other countries with
    // English, such as en-GB, go through the file search.
    if (language == QLocale::English && country == QLocale::UnitedStates) {
        NLOG_INFO(nivra::loggers::VANTEL, "Using default \"en-US\" locale.");
        return true;
    }
    NLOG_INFO(nivra::loggers::VANTEL, "Creating locale for language " << QLocale::languageToString(language)
                                                                      << " and country "
                                                                      << QLocale::countryToString(country));
    // For German and Germany this looks for vantel_de-DE.qm in /usr/share/vantel/translations, as
    // mapped by sysPath().
    const QString fileName = translationFileName(language, country);
    const QString directory = translationDirectory();
    if (m_translator.load(fileName, nivra::sysPath(directory))) {
        installTranslator(&m_translator);
        NLOG_INFO(nivra::loggers::VANTEL, "Using \"" << localeTag(language, country) << "\" locale.");
        return true;
    }
    NLOG_ERROR(nivra::loggers::VANTEL, "Failed to load translation file " << fileName << " from " << directory);
    return false;
}

QString NivraCoreApplication::localeTag(QLocale::Language language, QLocale::Country country)
{
    // Qt's own BCP 47 name drops the country of a language's main country
    // ("de", not "de-DE"), but the translation files carry it always.
    const QLocale::Script script = language == QLocale::Chinese ? QLocale::SimplifiedHanScript : QLocale::AnyScript;
    // name() gives language and country joined by an underscore, without the script. For German
    // and Germany "de_DE" becomes "de-DE"; for Chinese and China "zh_CN" is split into zh and CN,
    // Hans goes between them, and the result is "zh-Hans-CN".
    QStringList parts = QLocale(language, script, country).name().split(QLatin1Char('_'));
    if (language == QLocale::Chinese)
        parts.insert(1, QStringLiteral("Hans"));
    return parts.join(QLatin1Char('-'));
}

QString NivraCoreApplication::translationFileName(QLocale::Language language, QLocale::Country country)
{
    return QStringLiteral("%1_%2.qm").arg(QStringLiteral("vantel"), localeTag(language, country));
}

QString NivraCoreApplication::translationDirectory()
{
    return QStringLiteral("/usr/share/%1/translations").arg(QStringLiteral("vantel"));
}

QString NivraCoreApplication::getSerialNumber() const
{
    return nivra_system::formatSerialNumber(static_cast<int32_t>(m_serialNumber));
}

bool NivraCoreApplication::lockDevice(ipc::LOCK_DEVICE& record)
{
    m_lockServer.lockDevice(record);
    return record.result != 0;
}

void NivraCoreApplication::unlockUserInterface()
{
    if (m_uiLock)
        m_uiLock->uiUnlock();
}

bool NivraCoreApplication::fileCopyProgress(const ipc::FILE_COPY_PROGRESS& record)
{
    if (!m_uiLock)
        return false;
    // Each progress report also brings back whether the copy has been cancelled, so the caller can
    // learn of it without a separate query. Without a lock screen the answer is false.
    m_uiLock->showFileCopyProgress(record);
    return m_uiLock->isFileCopyCancelled();
}

QString NivraCoreApplication::fwStatusToString(int status)
{
    // Each text is a literal inside tr() so that the translation tools can extract it. The numbers
    // have to agree with the FW_STATUS values that the handlers pass in; a number outside 0 to 12
    // yields the last text.
    switch (status) {
    case 0: return tr("OK");
    case 1: return tr("Busy");
    case 2: return tr("Generic Error");
    case 3: return tr("Unable to mount");
    case 4: return tr("Version not found");
    case 5: return tr("Unpacking failed");
    case 6: return tr("Preupdate check failed");
    case 7: return tr("Unable to unmount");
    case 8: return tr("Unable to prepare update package");
    case 9: return tr("Update was started");
    case 10: return tr("No firmware was found");
    case 11: return tr("No Tarvo4719 directory was found");
    case 12: return tr("Software bug");
    default: return tr("Unknown FW status.");
    }
}

QString NivraCoreApplication::copyStatusToString(int status)
{
    // A separate scale from the firmware one, so the two functions are not interchangeable: 3 is a
    // failed unmount here but a failed mount there.
    switch (status) {
    case 0: return tr("OK");
    case 1: return tr("Canceled");
    case 2: return tr("Unable to mount");
    case 3: return tr("Unmount failed");
    case 4: return tr("File copying failed");
    case 5: return tr("Device locking failed");
    case 6: return tr("Device unlocking failed");
    case 7: return tr("Directory creation failed");
    case 8: return tr("Data transfer failed");
    case 9: return tr("Header adjustment failed");
    case 10: return tr("Failed to rename to time-stamped file name");
    case 11: return tr("Software bug");
    default: return tr("Unknown copy status");
    }
}

int NivraCoreApplication::keyAtMaskPosition(int x, int y) const
{
    return m_input.keyAtMaskPosition(x, y);
}

bool NivraCoreApplication::translateMaskPress(const QMouseEvent* event)
{
    return m_input.translateMaskPress(event);
}

bool NivraCoreApplication::translatePressOn(const QObject* receiver, const QMouseEvent* event)
{
    return m_input.translatePressOn(receiver, event);
}

namespace {

void feedWatchdog(const QString& label)
{
    // Holds the class lock over lookup and call, and does nothing when there is no watchdog. Both
    // IPC handlers call it with a label on entry and an empty label on exit.
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle(label);
}

// A payload shorter than its record is not read: a peer that speaks
// another layout must not be taken at its word.
template <class Record> bool readPayload(const ipc::IpcMessage& message, Record& record)
{
    // A longer payload is accepted and its tail ignored: for a 40-byte record, 48 bytes fill it
    // and 39 are refused. A refusal leaves `record` untouched, so callers keep their zeroed value.
    // memcpy avoids reading through a pointer that may not be aligned for Record.
    if (message.getPayload().size() >= static_cast<int>(sizeof(Record))) {
        std::memcpy(&record, message.getPayload().constData(), sizeof(Record));
        return true;
    }
    NLOG_WARN(nivra::loggers::VANTEL, "Ignoring " << ipc::toString(message.getId()) << " of "
                                                  << message.getPayload().size() << " bytes, expected "
                                                  << sizeof(Record) << " bytes.");
    return false;
}

// A text that fills its field has no terminating zero.
template <std::size_t N> QString fieldText(const char (&field)[N])
{
    // qstrnlen() stops at N at the latest: a char[4] holding 1.23 without a zero gives four
    // characters, and one holding 1 and then zeros gives one. N comes from the array type, so a
    // bare pointer does not compile.
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, N)));
}

UsbPluginScreen* usbPluginScreen()
{
    return screenOf<UsbPluginScreen>(*FrontPanelManager::getInstance());
}

} // namespace

void NivraCoreApplication::processIpcEvent(ipc::IpcMessage message)
{
    // Cases leave by break, not return, so that the closing feedWatchdog() call is reached. The
    // same holds for processIpcResponse().
    feedWatchdog(QStringLiteral("IPC event %1").arg(QString::fromLatin1(ipc::toString(message.getId()))));
    FrontPanelManager* window = FrontPanelManager::getInstance();
    switch (message.getId()) {
    case ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING:
        NLOG_WARN(nivra::loggers::VANTEL, "Received DSP NOT RESPONDING event.");
        InfoView::queueMessage(InfoView::MESSAGE_INTERNAL_ERROR);
        break;
    case ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID:
        NLOG_WARN(nivra::loggers::VANTEL, "Received DSP DATE/TIME IS INVALID event.");
        InfoView::queueMessage(InfoView::MESSAGE_DSP_DATE_TIME_IS_INVALID);
        break;
    case ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED:
        if (!m_meltraClient.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO))
            NLOG_ERROR(nivra::loggers::VANTEL, "Falied to post a request to get device info");
        break;
    case ipc::IPC_MSG_EVENT_BATTERY_LOW: {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Strictly more than the period must have passed. The time is taken even if the box is
        // still open and no new one is queued, so the next one is a full period away unless a
        // battery status resets the time.
        if (m_lastBatteryLowMessage.secsTo(now) > m_batteryLowPeriodS) {
            m_lastBatteryLowMessage = now;
            if (!window->isInfoMessageShown(InfoView::MESSAGE_BATTERY_LOW))
                InfoView::queueMessage(InfoView::MESSAGE_BATTERY_LOW);
        }
        break;
    }
    case ipc::IPC_MSG_EVENT_POWER_DOWN:
        NLOG_INFO(nivra::loggers::VANTEL, "Shuting down the system...");
        break;
    case ipc::IPC_MSG_EVENT_WANT_POWER_DOWN:
        InfoView::queueMessage(InfoView::MESSAGE_POWER_OFF_DURING_ACTIVE_LOGGING_SESSION);
        break;
    case ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED: {
        // The event's own record: the battery buffer takes it only after
        // this handler.
        nivra_system::BATTERY_STATUS status = model::BufferTable::snapshot<BatteryStatusBuffer>();
        if (message.getPayload().size() >= static_cast<int>(sizeof status))
            std::memcpy(&status, message.getPayload().constData(), sizeof status);
        if (status.chargeState != 1) {
            InfoView::closeMessage(InfoView::MESSAGE_BATTERY_LOW);
            // Back at the epoch, the time lets the next low battery event through at once instead
            // of waiting out the rest of the period.
            m_lastBatteryLowMessage = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        }
        break;
    }
    case ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED:
        // While another program holds the device its lock screen stays.
        if (!m_lockServer.isLocked()) {
            // The page is set before the mode is requested, so that the screen is prepared when it
            // opens. The actions to offer come with IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, an event
            // of its own.
            usbPluginScreen()->showAnalyzing();
            window->wakeUpBacklight();
            window->requestInstrumentMode(FrontPanelManager::MODE_USB_PLUGIN);
        }
        break;
    case ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS:
        if (!m_lockServer.isLocked())
            handleUsbAvailableActions(message);
        break;
    case ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE:
        InfoView::queueMessage(InfoView::MESSAGE_USB_STORAGE_NOT_MOUNTABLE);
        break;
    case ipc::IPC_MSG_EVENT_DISK_FULL:
        NLOG_WARN(nivra::loggers::VANTEL, "Received DISK FULL event.");
        InfoView::queueMessage(InfoView::MESSAGE_DISK_FULL_SESSION_STOPPED);
        break;
    case ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED:
        // Waits three seconds. With `window` as context the timer does nothing if the front panel
        // is destroyed before it fires.
        QTimer::singleShot(3000, window, &FrontPanelManager::resetLiveTrendBufferAndEnergy);
        break;
    default:
        break;
    }
    feedWatchdog(QString());
}

void NivraCoreApplication::handleUsbAvailableActions(const ipc::IpcMessage& message)
{
    ipc::USB_AVAILABLE_ACTIONS actions{};
    if (!readPayload(message, actions))
        return;
    const int status = actions.fwInfo.status;
    // A storage device without firmware or without the model's directory is no failure, as it may
    // still serve for copying. Any other status is reported, and the method then goes on to offer
    // what is available.
    if (status != ipc::FW_STATUS_OK && status != ipc::FW_STATUS_NO_FIRMWARE_FOUND &&
        status != ipc::FW_STATUS_NO_MODEL_DIRECTORY) {
        NLOG_ERROR(nivra::loggers::VANTEL, "FW status when at least one action is available: " << status);
        InfoView::execMessage(
            formatInfoMessage(buildInfoMessage(InfoView::MESSAGE_FIRMWARE_UPDATE_FAILURE), {fwStatusToString(status)}));
    }
    FrontPanelManager* window = FrontPanelManager::getInstance();
    if (actions.copyAvailable || actions.sessionsAvailable || actions.screenshotsAvailable ||
        actions.newFirmwareFound) {
        UsbPluginScreen* usb = usbPluginScreen();
        usb->setAvailableActions(actions);
        usb->setFirmwarePackage(fieldText(actions.fwInfo.currentVersion), fieldText(actions.fwInfo.newVersion));
        window->wakeUpBacklight();
        window->requestInstrumentMode(FrontPanelManager::MODE_USB_PLUGIN);
    } else {
        // The closing runs queued, so the message below is already in the queue when the USB
        // screen closes.
        emit queueClosingOfUsbPluginScreen();
        InfoView::queueMessage(InfoView::MESSAGE_NO_USB_ACTION_AVAILABLE);
    }
}

void NivraCoreApplication::handleFirmwareInfo(const ipc::IpcMessage& message)
{
    ipc::FW_INFO info{};
    if (!readPayload(message, info))
        return;
    // Both versions go straight on to the update. Unlike in handleUsbAvailableActions(), any
    // status but OK counts as a failure here, also the one for no firmware found.
    if (info.status == ipc::FW_STATUS_OK) {
        m_stovikRequests->doFirmwareUpdate(fieldText(info.currentVersion), fieldText(info.newVersion));
        return;
    }
    NLOG_ERROR(nivra::loggers::VANTEL, "Got bad status from Stovik, status: " << static_cast<int>(info.status));
    InfoView::execMessage(formatInfoMessage(buildInfoMessage(InfoView::MESSAGE_FIRMWARE_UPDATE_FAILURE),
                                            {fwStatusToString(info.status)}));
    emit queueClosingOfUsbPluginScreen();
}

void NivraCoreApplication::processIpcResponse(ipc::IpcMessage message)
{
    feedWatchdog(QStringLiteral("IPC response %1").arg(QString::fromLatin1(ipc::toString(message.getId()))));
    const ipc::IPC_MSG id = message.getId();
    switch (id) {
    case ipc::IPC_MSG_GET_DEVICE_INFO: {
        kova::KOVA_RES_GET_DEVICE_INFO info{};
        if (readPayload(message, info))
            m_serialNumber = info.serialNumber;
        break;
    }
    case ipc::IPC_MSG_REMOVE_SESSIONS:
        m_meltraRequests->sessionsRemoved();
        emit removeSessionsFinished();
        break;
    case ipc::IPC_MSG_GET_FW_INFO:
        handleFirmwareInfo(message);
        break;
    case ipc::IPC_MSG_INSTALL_FW: {
        ipc::DEFAULT_RESPONSE response{};
        // The order of the two tests matters: the status is read only once the payload has filled
        // the record. A started update ends here with no new message, and the box about the
        // preparation is left as it is.
        if (!readPayload(message, response) || response.status == ipc::FW_STATUS_UPDATE_STARTED)
            break;
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to install firmware, status: " << response.status);
        InfoView::closeMessage(InfoView::MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE);
        InfoView::queueMessage(formatInfoMessage(buildInfoMessage(InfoView::MESSAGE_FIRMWARE_UPDATE_FAILURE),
                                                 {fwStatusToString(response.status)}));
        break;
    }
    case ipc::IPC_MSG_COPY_SESSIONS:
    case ipc::IPC_MSG_COPY_ALL_SCREENSHOTS:
    case ipc::IPC_MSG_COPY_EVERYTHING:
    case ipc::IPC_MSG_COPY_INTERNAL_DATA: {
        ipc::DEFAULT_RESPONSE response{};
        if (!readPayload(message, response))
            break;
        const int status = response.status;
        // A failed device lock is handled like success at this point: no message and no log entry.
        if (status == ipc::COPY_STATUS_OK || status == ipc::COPY_STATUS_DEVICE_LOCK_FAILED)
            break;
        // A device that cannot be mounted gets the same message as
        // IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE; the remaining failures share one general text,
        // and the log holds the exact status.
        if (status == ipc::COPY_STATUS_MOUNT_FAILED) {
            InfoView::queueMessage(InfoView::MESSAGE_USB_STORAGE_NOT_MOUNTABLE);
            break;
        }
        InfoView::queueMessage(InfoView::MESSAGE_USB_STORAGE_COPYING_FAILURE);
        NLOG_ERROR(nivra::loggers::VANTEL,
                   "Copying of data failed with error code: " << copyStatusToString(status) << "(" << status << ")");
        break;
    }
    // Listed by name so that a response of these kinds leaves an error in the log, while ids this
    // switch does not name are ignored silently by the default case.
    case ipc::IPC_MSG_NONE:
    case ipc::IPC_MSG_GET_BATTERY_STATUS:
    case ipc::IPC_MSG_EMULATE_KEY:
    case ipc::IPC_MSG_EMULATE_TOUCH:
    case ipc::IPC_MSG_EMULATE_MESSAGE_BOX:
    case ipc::IPC_MSG_GET_SCREEN_SHOT:
    case ipc::IPC_MSG_MAKE_SCREEN_SHOT:
    case ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION:
    case ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA:
    case ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION:
    case ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY:
    case ipc::IPC_MSG_UNLOCK_USER_INTERFACE:
    case ipc::IPC_MSG_LOCK_DEVICE:
    case ipc::IPC_MSG_DO_POWER_DOWN:
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "IPC message " << ipc::toString(id) << " should not be handled here.");
        break;
    default:
        break;
    }
    feedWatchdog(QString());
}

MeltraRequests& NivraCoreApplication::meltraRequests()
{
    return *m_meltraRequests;
}

VoltisRequests& NivraCoreApplication::voltisRequests()
{
    return *m_voltisRequests;
}

StovikRequests& NivraCoreApplication::stovikRequests()
{
    return *m_stovikRequests;
}

const ipc::LOCK_DEVICE& NivraCoreApplication::getRemovalLockRecord() const
{
    return m_meltraRequests->removalLockRecord();
}

void NivraCoreApplication::invokeClosingOfUsbPluginScreen()
{
    // The call arrives from the event queue, so the front panel is looked up anew and may be gone
    // by then.
    if (FrontPanelManager* window = FrontPanelManager::getInstance())
        window->closeUsbPluginScreen();
}

bool NivraCoreApplication::eventFilter(QObject* watched, QEvent* event)
{
    // spontaneous() is true for events from the window system, so mouse events the program sends
    // itself skip the calibration. When redirect() returns true the event stops here, and the
    // original receiver does not get it.
    if (event->spontaneous() && dynamic_cast<QMouseEvent*>(event) &&
        PointerCalibration::instance().redirect(watched, event, FrontPanelManager::getInstance()))
        return true;
    // An empty optional leaves the decision to the base class. A value is final either way: false
    // lets the event through without asking the base class.
    if (const std::optional<bool> stops = m_input.filter(watched, event))
        return *stops;
    return QApplication::eventFilter(watched, event);
}

} // namespace nivra_ui
