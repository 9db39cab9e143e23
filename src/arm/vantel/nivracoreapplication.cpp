#include "vantel/nivracoreapplication.h"

#include "hal/backlightbutton.h"
#include "hal/melody.h"
#include "history/sessionhistorybuffer.h"
#include "history/sessionoverviewbuffer.h"
#include "ipc/copystatus.h"
#include "ipc/defaultresponse.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcmsg.h"
#include "ipc/ipcserver.h"
#include "ipc/usbavailableactions.h"
#include "model/buffers/batterybacklightlink.h"
#include "model/buffers/modeldefaults.h"
#include "shared/common.h"
#include "shared/logging.h"
#include "shared/programstartup.h"
#include "shared/syspath.h"
#include "system/configurationhandler.h"
#include "system/instrumentmodel.h"
#include "vantel/eventloopwatchdog.h"
#include "vantel/firmwareupdate.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/graphicaluserinterfacelock.h"
#include "vantel/messagecatalogue.h"
#include "vantel/requestmanager.h"
#include "vantel/rootwidget.h"
#include "vantel/usbpluginscreen.h"
#include "views/guibuffers.h"
#include "views/screenof.h"

#include <QCursor>
#include <QHash>
#include <QMouseEvent>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nivra_ui {

namespace {

const char* const REMOVAL_LOCK_HOLDER = "vantel: Remove sessions";
// Seconds from 1970-01-01 to 2000-01-01, where the DSP's clock counts from.
constexpr qint64 DSP_EPOCH_OFFSET_S = 946684800;

const QHash<QRgb, int>& keyMaskColours()
{
    static const QHash<QRgb, int> colours = {
        {0xFF000064u, Qt::Key_F5},    {0xFF000078u, Qt::Key_F6}, {0xFF00008Cu, Qt::Key_F7},
        {0xFF0000A0u, Qt::Key_F8},    {0xFF0000B4u, Qt::Key_Up}, {0xFF0000C8u, Qt::Key_Down},
        {0xFF0000DCu, Qt::Key_Enter}, {0xFF640000u, Qt::Key_F1}, {0xFF780000u, Qt::Key_F2},
        {0xFF8C0000u, Qt::Key_F3},    {0xFFA00000u, Qt::Key_F4},
    };
    return colours;
}

// The connection check before meltra's first answer: sequences not
// determined, mappings as configured, no inverted polarity.
KOVA_RES_GET_CONNECTION_VERIFICATION initialConnectionVerification()
{
    KOVA_RES_GET_CONNECTION_VERIFICATION record{};
    record.voltageSequence = 3;
    record.currentSequence = 3;
    record.voltageMappingStatus = 3;
    record.voltageMapping[0] = 0;
    record.voltageMapping[1] = 1;
    record.voltageMapping[2] = 2;
    record.currentMappingStatus = 3;
    record.currentMapping[0] = 0;
    record.currentMapping[1] = 1;
    record.currentMapping[2] = 2;
    record.polarityStatus = 3;
    return record;
}

// The ring's own reset() empties it; the singleton's releases it.
void releaseLiveTrend()
{
    thread::LockGuard guard(LiveTrendBuffer::getClassLock());
    LiveTrendBuffer::BASE_InitSingleton_OF_ModelCircularBuffer::reset();
}

} // namespace

NivraCoreApplication::NivraCoreApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_meltraClient(true)
    , m_voltisClient(true)
    , m_stovikClient(true)
    , m_briskoClient(true)
    , m_serialNumber(0)
    , m_f12ShortPress(true)
    , m_lastBatteryLowMessage(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
    , m_batteryLowPeriodS(BATTERY_LOW_MESSAGE_PERIOD_S)
    , m_vncX(0)
    , m_vncY(0)
    , m_uiLock(new GraphicalUserInterfaceLock)
    , m_lockServer(m_uiLock)
    , m_removalLock()
{
    {
        thread::LockGuard guard(EventLoopWatchdog::getClassLock());
        EventLoopWatchdog::createInstance()->setMemoryLimit(EventLoopWatchdog::guiMemoryLimit());
    }
    {
        thread::LockGuard guard(FrontPanelManager::getClassLock());
        FrontPanelManager::createInstance();
    }

    const QString keyMask = qEnvironmentVariable("QT_VNC_SCREEN_KEY_MASK");
    if (!keyMask.isEmpty()) {
        m_keyMaskFileName = keyMask;
        NLOG_INFO(nivra::loggers::VANTEL, "VNC server key mask is in image file: " << keyMask);
        m_keyMask.load(keyMask);
    }

    const QByteArray position = qgetenv("QT_VNC_SCREEN_POSITION");
    if (!position.isEmpty()) {
        // A value that is not two integers leaves the inner screen at the
        // picture's corner rather than at half-parsed coordinates.
        int x = 0;
        int y = 0;
        char rest = 0;
        if (std::sscanf(position.constData(), "%d,%d%c", &x, &y, &rest) == 2) {
            m_vncX = x;
            m_vncY = y;
        }
        NLOG_INFO(nivra::loggers::VANTEL, "VNC server inner screen has position: " << m_vncX << "," << m_vncY);
    }

    resetRemovalLock();
    m_removalTimer.setSingleShot(true);
    m_removalTimer.setInterval(REMOVAL_TIMEOUT_MS);
    connect(&m_removalTimer, &QTimer::timeout, this, &NivraCoreApplication::removeSessionsTimeout);
    connect(this, &NivraCoreApplication::queueClosingOfUsbPluginScreen, this,
            &NivraCoreApplication::invokeClosingOfUsbPluginScreen, Qt::QueuedConnection);
}

NivraCoreApplication::~NivraCoreApplication()
{
    try {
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
    nivra_system::releaseService<ipc::IpcServer>();
    m_rootWidget.reset();
}

NivraCoreApplication* NivraCoreApplication::instance()
{
    return qobject_cast<NivraCoreApplication*>(QCoreApplication::instance());
}

int NivraCoreApplication::run()
{
    showRootWidget();
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->move(m_keyMaskFileName.isEmpty() ? QPoint(0, 0) : getVncPosition());
    window->show();
    QCursor::setPos(0, 0);

    QCoreApplication::processEvents();
    initialize();
    QCoreApplication::processEvents();

    const nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>();
    loadTranslation(static_cast<QLocale::Language>(config.language), static_cast<QLocale::Country>(config.country));

    window->start();
    installEventFilter(this);
    return exec();
}

void NivraCoreApplication::showRootWidget()
{
    // Qt 5 has no window server whose background could be painted; a
    // frameless window below every view takes its place.
    m_rootWidget.reset(new RootWidget(m_keyMask));
    QScreen* screen = QGuiApplication::primaryScreen();
    m_rootWidget->setGeometry(screen ? screen->geometry() : QRect(0, 0, FrontPanelManager::SCREEN_WIDTH,
                                                                  FrontPanelManager::SCREEN_HEIGHT));
    m_rootWidget->show();
}

void NivraCoreApplication::initialize()
{
    ipc::registerMetaTypes();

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
    connect(&m_meltraClient, &ipc::IpcClient::eventPublished, this, &NivraCoreApplication::processIpcEvent);
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_DISK_FULL, ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING,
                            ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID, ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED,
                            ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED})
        m_meltraClient.subscribe(id);
    connect(&m_meltraClient, &ipc::IpcClient::responseReceived, this, &NivraCoreApplication::processIpcResponse);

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

    createModelBuffers();

    FrontPanelManager::getInstance()->initialize();

    if (!m_meltraClient.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO))
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Falied to post a request to get device info");
}

void NivraCoreApplication::createModelBuffers()
{
    QString directory = nivra::Common::CONFIG_DIR;
    while (directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const QString path = QStringLiteral("%1/%2").arg(directory, nivra_system::ConfigurationHandler::FILE_NAME);
    NLOG_INFO(nivra::loggers::VANTEL, "Loading global configuration from file \"" << path << "\".");
    nivra_system::CONFIGURATION configuration;
    nivra_system::setDefaultConfiguration(configuration);
    if (!nivra_system::ConfigurationHandler::loadConfiguration(path, configuration)) {
        NLOG_WARN(nivra::loggers::VANTEL, "Could not load the global configuration file \"" << path << "\".");
        NLOG_WARN(nivra::loggers::VANTEL, "Setting default configuration values.");
        nivra_system::setDefaultConfiguration(configuration);
    }

    nivra_system::BATTERY_STATUS battery{};
    battery.capacityPercent = 100;
    battery.chargeState = 2;

    m_buffers.useClient(&m_meltraClient)
        .add<DspConfigBuffer>(configuration.dspConfig, ipc::IPC_MSG_GET_DSP_CONFIG, {ipc::IPC_MSG_GET_DSP_CONFIG},
                              {ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED})
        .add<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG, ipc::IPC_MSG_GET_DSP_PROBE_INFO,
                                {ipc::IPC_MSG_GET_DSP_PROBE_INFO}, {ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED})
        .add<LiveReadingsBuffer>(DEFAULT_METERS_ENERGY, ipc::IPC_MSG_GET_MEASUREMENT, {ipc::IPC_MSG_GET_MEASUREMENT},
                                 {ipc::IPC_MSG_EVENT_LIVE_DATA})
        .addCustom(
            [](ipc::IpcClient* client) {
                LiveTrendBuffer* trend = nullptr;
                {
                    thread::LockGuard guard(LiveTrendBuffer::getClassLock());
                    trend = LiveTrendBuffer::createInstance();
                    trend->setCapacity(LIVE_TREND_CAPACITY);
                }
                trend->initialize(0, {ipc::IPC_MSG_EVENT_LIVE_DATA}, client);
            },
            &releaseLiveTrend)
        .add<LoggingSessionBuffer>(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, {ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS},
                                   {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED,
                                    ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED,
                                    ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED})
        .addCustom(
            [](ipc::IpcClient*) {
                thread::LockGuard guard(model::SessionHistoryBuffer::getClassLock());
                model::SessionHistoryBuffer::createInstance()->clear();
            },
            &model::BufferTable::releaseBuffer<model::SessionHistoryBuffer>)
        .addCustom(
            [](ipc::IpcClient*) {
                thread::LockGuard guard(model::SessionOverviewBuffer::getClassLock());
                model::SessionOverviewBuffer::createInstance()->clear();
            },
            &model::BufferTable::releaseBuffer<model::SessionOverviewBuffer>)
        .useClient(&m_voltisClient)
        .add<BatteryStatusBuffer>(battery, ipc::IPC_MSG_GET_BATTERY_STATUS, {ipc::IPC_MSG_GET_BATTERY_STATUS},
                                  {ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED})
        .useClient(&m_meltraClient)
        .add<InstrumentConfigBuffer>(configuration.instrumentConfig, ipc::IPC_MSG_GET_INSTRUMENT_CONFIG,
                                     {ipc::IPC_MSG_GET_INSTRUMENT_CONFIG},
                                     {ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED})
        .add<ConnectionVerificationBuffer>(initialConnectionVerification(), ipc::IPC_MSG_NONE,
                                           {ipc::IPC_MSG_GET_CONNECTION_VERIFICATION}, {})
        .useClient(&m_briskoClient)
        .add<NetworkInterfaceBuffer>(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS,
                                     {ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS},
                                     {ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS});
    m_buffers.bind(nullptr);
    // The display dims on battery and wakes to the power source it is on.
    model::BatteryBacklightLink::attach(*nivra_system::BacklightButton::getInstance());
}

bool NivraCoreApplication::loadTranslation(QLocale::Language language, QLocale::Country country)
{
    removeTranslator(&m_translator);
    if (language == QLocale::English && country == QLocale::UnitedStates) {
        NLOG_INFO(nivra::loggers::VANTEL, "Using default \"en-US\" locale.");
        return true;
    }
    NLOG_INFO(nivra::loggers::VANTEL, "Creating locale for language " << QLocale::languageToString(language)
                                                                      << " and country "
                                                                      << QLocale::countryToString(country));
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
    return formatSerialNumber(static_cast<int32_t>(m_serialNumber));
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
    m_uiLock->showFileCopyProgress(record);
    return m_uiLock->isFileCopyCancelled();
}

QString NivraCoreApplication::fwStatusToString(int status)
{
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
    if (m_keyMaskFileName.isEmpty() || !m_keyMask.valid(x, y))
        return Qt::Key_unknown;
    return keyMaskColours().value(m_keyMask.pixel(x, y), Qt::Key_unknown);
}

bool NivraCoreApplication::translateMaskPress(const QMouseEvent* event)
{
    if (!event)
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const QPoint position = event->pos();
    if (QRect(0, 0, FrontPanelManager::getInstance()->width(), FrontPanelManager::getInstance()->height())
            .contains(position))
        return false;
    const int key = keyAtMaskPosition(position.x() + m_vncX, position.y() + m_vncY);
    QWidget* target = focusWidget() ? focusWidget() : activeWindow();
    if (key == Qt::Key_unknown || !target)
        return false;
    postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::MetaModifier, QString(), false, 1));
    postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::MetaModifier, QString(), false, 1));
    return true;
}

namespace {

void feedWatchdog(const QString& label)
{
    thread::LockGuard guard(EventLoopWatchdog::getClassLock());
    if (EventLoopWatchdog* watchdog = EventLoopWatchdog::getInstance())
        watchdog->toggle(label);
}

void queueCatalogueMessage(InfoView::MESSAGE id)
{
    InfoView::queueMessage(buildInfoMessage(id));
}

// A payload shorter than its record is not read: a peer that speaks
// another layout must not be taken at its word.
template <class Record> bool readPayload(const ipc::IpcMessage& message, Record& record)
{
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
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, N)));
}

UsbPluginScreen* usbPluginScreen()
{
    return screenOf<UsbPluginScreen>(*FrontPanelManager::getInstance());
}

} // namespace

void NivraCoreApplication::processIpcEvent(ipc::IpcMessage message)
{
    feedWatchdog(QStringLiteral("IPC event %1").arg(QString::fromLatin1(ipc::toString(message.getId()))));
    FrontPanelManager* window = FrontPanelManager::getInstance();
    switch (message.getId()) {
    case ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING:
        NLOG_WARN(nivra::loggers::VANTEL, "Received DSP NOT RESPONDING event.");
        queueCatalogueMessage(InfoView::MESSAGE_INTERNAL_ERROR);
        break;
    case ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID:
        NLOG_WARN(nivra::loggers::VANTEL, "Received DSP DATE/TIME IS INVALID event.");
        queueCatalogueMessage(InfoView::MESSAGE_DSP_DATE_TIME_IS_INVALID);
        break;
    case ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED:
        if (!m_meltraClient.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO))
            NLOG_ERROR(nivra::loggers::VANTEL, "Falied to post a request to get device info");
        break;
    case ipc::IPC_MSG_EVENT_BATTERY_LOW: {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (m_lastBatteryLowMessage.secsTo(now) > m_batteryLowPeriodS) {
            m_lastBatteryLowMessage = now;
            if (!window->isInfoMessageShown(InfoView::MESSAGE_BATTERY_LOW))
                queueCatalogueMessage(InfoView::MESSAGE_BATTERY_LOW);
        }
        break;
    }
    case ipc::IPC_MSG_EVENT_POWER_DOWN:
        NLOG_INFO(nivra::loggers::VANTEL, "Shuting down the system...");
        break;
    case ipc::IPC_MSG_EVENT_WANT_POWER_DOWN:
        queueCatalogueMessage(InfoView::MESSAGE_POWER_OFF_DURING_ACTIVE_LOGGING_SESSION);
        break;
    case ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED: {
        // The event's own record: the battery buffer takes it only after
        // this handler.
        nivra_system::BATTERY_STATUS status = model::BufferTable::snapshot<BatteryStatusBuffer>();
        if (message.getPayload().size() >= static_cast<int>(sizeof status))
            std::memcpy(&status, message.getPayload().constData(), sizeof status);
        if (status.chargeState != 1) {
            InfoView::closeMessage(InfoView::MESSAGE_BATTERY_LOW);
            m_lastBatteryLowMessage = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        }
        break;
    }
    case ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED:
        // While another program holds the device its lock screen stays.
        if (!m_lockServer.isLocked()) {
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
        queueCatalogueMessage(InfoView::MESSAGE_USB_STORAGE_NOT_MOUNTABLE);
        break;
    case ipc::IPC_MSG_EVENT_DISK_FULL:
        NLOG_WARN(nivra::loggers::VANTEL, "Received DISK FULL event.");
        queueCatalogueMessage(InfoView::MESSAGE_DISK_FULL_SESSION_STOPPED);
        break;
    case ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED:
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
        emit queueClosingOfUsbPluginScreen();
        queueCatalogueMessage(InfoView::MESSAGE_NO_USB_ACTION_AVAILABLE);
    }
}

void NivraCoreApplication::handleFirmwareInfo(const ipc::IpcMessage& message)
{
    ipc::FW_INFO info{};
    if (!readPayload(message, info))
        return;
    if (info.status == ipc::FW_STATUS_OK) {
        doFirmwareUpdate(fieldText(info.currentVersion), fieldText(info.newVersion));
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
        KOVA_RES_GET_DEVICE_INFO info{};
        if (readPayload(message, info))
            m_serialNumber = info.serialNumber;
        break;
    }
    case ipc::IPC_MSG_REMOVE_SESSIONS:
        m_removalTimer.stop();
        if (isRemovingSessions())
            releaseRemovalLock();
        emit removeSessionsFinished();
        break;
    case ipc::IPC_MSG_GET_FW_INFO:
        handleFirmwareInfo(message);
        break;
    case ipc::IPC_MSG_INSTALL_FW: {
        ipc::DEFAULT_RESPONSE response{};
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
        if (status == ipc::COPY_STATUS_OK || status == ipc::COPY_STATUS_DEVICE_LOCK_FAILED)
            break;
        if (status == ipc::COPY_STATUS_MOUNT_FAILED) {
            queueCatalogueMessage(InfoView::MESSAGE_USB_STORAGE_NOT_MOUNTABLE);
            break;
        }
        queueCatalogueMessage(InfoView::MESSAGE_USB_STORAGE_COPYING_FAILURE);
        NLOG_ERROR(nivra::loggers::VANTEL,
                   "Copying of data failed with error code: " << copyStatusToString(status) << "(" << status << ")");
        break;
    }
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

void NivraCoreApplication::resetRemovalLock()
{
    std::memset(&m_removalLock, 0, sizeof(m_removalLock));
    std::strncpy(m_removalLock.holder, REMOVAL_LOCK_HOLDER, ipc::LOCK_DEVICE::HOLDER_SIZE - 1);
    m_removalLock.type = ipc::LOCK_TYPE_WITHOUT_SCREEN;
}

void NivraCoreApplication::releaseRemovalLock()
{
    m_removalLock.lock = 0;
    if (!lockDevice(m_removalLock))
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN, "Failed to unlock device after failed session(s) removal.");
    // The server writes its holder into a refused record; start afresh.
    resetRemovalLock();
}

void NivraCoreApplication::removeSessionsTimeout()
{
    NLOG_WARN(nivra::loggers::NIVRA_UI, "Response for removeSessions() didn't come, forcibly unlocking device lock.");
    releaseRemovalLock();
}

bool NivraCoreApplication::setDspConfig(const KOVA_DSP_CONFIG& config)
{
    return m_meltraClient.postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config);
}

bool NivraCoreApplication::setAndSynchronizeDateTime(const QDateTime& utc)
{
    NLOG_INFO(nivra::loggers::VANTEL, "UTC date and time changed to " << utc.toString(Qt::TextDate));
    KOVA_DATE_TIME time{};
    time.seconds = static_cast<uint32_t>(utc.toSecsSinceEpoch() - DSP_EPOCH_OFFSET_S);
    time.microseconds = 0;
    return m_meltraClient.postRequest(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, time);
}

bool NivraCoreApplication::startLoggingSession(const session::LoggingSession& session)
{
    {
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance()) {
            buffer->getData().copyFrom(session);
            buffer->getData().prepareForStart();
            buffer->localChange = true;
            buffer->localChangeMessage = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;
            emit buffer->updated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
        }
    }
    NLOG_INFO(nivra::loggers::VANTEL, "Sending a request to start the session " << session.getName() << ".");
    ipc::IpcMessage message(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(session);
    const bool posted = m_meltraClient.sendRequestAsZmqMessage(message);
    QTimer::singleShot(START_STATUS_DELAY_MS, this, &NivraCoreApplication::requestLoggingSessionStatus);
    return posted;
}

void NivraCoreApplication::requestLoggingSessionStatus()
{
    if (!m_meltraClient.postRequest(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS))
        NLOG_ERROR(nivra::loggers::VANTEL, "Falied to post a request to get session status");
}

bool NivraCoreApplication::stopLoggingSession(QString reason)
{
    NLOG_INFO(nivra::loggers::VANTEL, "Senging request to stop the session, reason: " << reason);
    {
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance()) {
            buffer->getData().markDone();
            buffer->localChange = true;
            buffer->localChangeMessage = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;
            emit buffer->updated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
        }
    }
    const bool posted = m_meltraClient.postRequest(ipc::IPC_MSG_STOP_LOGGING_SESSION);
    QTimer::singleShot(STOP_STATUS_DELAY_MS, this, &NivraCoreApplication::requestLoggingSessionStatus);
    return posted;
}

bool NivraCoreApplication::modifySessionFields(const session::SESSION_MODIFICATION_DATA& data)
{
    ipc::IpcMessage message(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(data);
    return m_meltraClient.sendRequestAsZmqMessage(message);
}

bool NivraCoreApplication::modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data)
{
    ipc::IpcMessage message(ipc::IPC_MSG_MODIFY_SESSION_OVERVIEW, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(data);
    return m_meltraClient.sendRequestAsZmqMessage(message);
}

bool NivraCoreApplication::setSessionConfig(const session::LoggingSession& session)
{
    ipc::IpcMessage message(ipc::IPC_MSG_SET_SESSION_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(session);
    return m_meltraClient.sendRequestAsZmqMessage(message);
}

bool NivraCoreApplication::removeSessions(const QStringList& names)
{
    if (isRemovingSessions()) {
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Asynchronous removeSessions() was alread invoked, cannot invoke new one "
                                             "without receiving response from Meltra first!");
        return false;
    }
    m_removalLock.lock = 1;
    if (!lockDevice(m_removalLock)) {
        NLOG_WARN(nivra::loggers::MEMORY_SCREEN, "Failed to lock device in order to remove session(s).");
        melody::Melody().playDoubleBeep();
        resetRemovalLock();
        return false;
    }
    ipc::IpcMessage message(ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(names);
    if (m_meltraClient.sendRequestAsZmqMessage(message)) {
        m_removalTimer.start();
        return true;
    }
    NLOG_WARN(nivra::loggers::MEMORY_SCREEN, "Failed to send request to remove session(s).");
    releaseRemovalLock();
    return false;
}

bool NivraCoreApplication::setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config)
{
    return m_meltraClient.postRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, config);
}

bool NivraCoreApplication::resetToFactoryDSPandARM()
{
    const bool posted = m_meltraClient.postRequest(ipc::IPC_MSG_RESET_TO_FACTORY);
    if (posted)
        NLOG_INFO(nivra::loggers::VANTEL, "Reset Instrument request sent successfully !");
    else
        NLOG_INFO(nivra::loggers::VANTEL, "Reset Instrument request sent failed !");
    return posted;
}

void NivraCoreApplication::copySelectedSessions(const QStringList& names)
{
    ipc::IpcMessage message(ipc::IPC_MSG_COPY_SESSIONS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(names);
    if (!m_stovikClient.sendRequestAsZmqMessage(message))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to post data to stovik.");
}

void NivraCoreApplication::copyAllScreens()
{
    if (!m_stovikClient.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to request copying of all screenshots.");
}

void NivraCoreApplication::copyEverything()
{
    if (!m_stovikClient.postRequest(ipc::IPC_MSG_COPY_EVERYTHING))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to request copying of all data.");
}

void NivraCoreApplication::copyInternalData()
{
    if (!m_stovikClient.postRequest(ipc::IPC_MSG_COPY_INTERNAL_DATA))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to request copying of internal data.");
}

bool NivraCoreApplication::requestConnectionVerification(const char* argument)
{
    ipc::IpcMessage message(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.payload().append(argument, 4);
    return m_meltraClient.sendRequestAsZmqMessage(message);
}

bool NivraCoreApplication::powerDown()
{
    stopLoggingSession(QStringLiteral("power down request by user"));
    nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>();
    config.resetPhaseMapping = 1;
    setInstrumentConfig(config);
    return m_voltisClient.postRequest(ipc::IPC_MSG_DO_POWER_DOWN);
}

void NivraCoreApplication::invokeFirmwareUpdate()
{
    FirmwareUpdate update;
    update.invokeUpdate(m_stovikClient);
}

void NivraCoreApplication::doFirmwareUpdate(const QString& installedVersion, const QString& newVersion)
{
    FirmwareUpdate update;
    update.doFirmwareUpdate(installedVersion, newVersion, m_stovikClient);
}

void NivraCoreApplication::invokeClosingOfUsbPluginScreen()
{
    if (FrontPanelManager* window = FrontPanelManager::getInstance())
        window->closeUsbPluginScreen();
}

bool NivraCoreApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (!event)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool dark = nivra_system::BacklightButton::getInstance()->isBacklightOff();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (translateMaskPress(mouse))
            return true;
        // Touches do nothing while the screen is dark; the key mask's
        // carry the Meta mark and pass.
        return dark && !(mouse->modifiers() & Qt::MetaModifier);
    }
    case QEvent::MouseTrackingChange:
        return dark;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool passes = !dark || (key->modifiers() & Qt::MetaModifier) || key->key() == Qt::Key_F9;
        if (key->key() == Qt::Key_F12) {
            if (widget && widget->hasFocus())
                m_f12ShortPress = true;
            if (FrontPanelManager* window = FrontPanelManager::getInstance())
                window->startScreenShotTimer();
        }
        return !passes;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool passes = !dark || (key->modifiers() & Qt::MetaModifier) || key->key() == Qt::Key_F9;
        if (key->key() == Qt::Key_F12) {
            if (widget && widget->hasFocus() && m_f12ShortPress) {
                postEvent(watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, QString(), false, 1));
                postEvent(watched,
                          new QKeyEvent(QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, QString(), false, 1));
            }
            if (FrontPanelManager* window = FrontPanelManager::getInstance())
                window->stopScreenShotTimer();
        }
        return !passes;
    }
    default:
        return QApplication::eventFilter(watched, event);
    }
}

} // namespace nivra_ui
