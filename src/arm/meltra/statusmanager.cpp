#include "meltra/statusmanager.h"

#include "hal/nivra/hwabstractionlayer.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "meltra/systemclock.h"
#include "shared/common.h"
#include "shared/logging.h"
#include "shared/syspath.h"
#include "shared/systemfilehandler.h"
#include "shared/versioninfo.h"
#include "wlan/wifimanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace meltra {

namespace {

const QString TIME_FORMAT = QStringLiteral("dd-MM-yyyy hh:mm:ss.zzz");

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(TIME_FORMAT);
}

QString timeText(const KOVA_DATE_TIME& time)
{
    return timeText(toQDateTime(time));
}

// A DSP clock that reads all zeros has lost its time even though the
// record is formally valid.
bool isCorrectDspTime(const KOVA_DATE_TIME& time)
{
    return isValidKovaDateTime(time) && !(time.seconds == 0 && time.microseconds == 0);
}

// The backup time as the DSP would hold it; false when the DSP cannot hold
// it (before 2000, after 2038-01-01, or no time at all). Computed in 64 bits
// so that no time far off wraps into the valid range.
bool toDspTime(const QDateTime& time, KOVA_DATE_TIME& out, bool withMilliseconds)
{
    if (!time.isValid())
        return false;
    const qint64 msecs = time.toMSecsSinceEpoch();
    const qint64 seconds = (msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000) - qint64(KOVA_EPOCH_UNIX_SECONDS);
    if (seconds < 0 || seconds > qint64(KOVA_MAX_SECONDS))
        return false;
    out.seconds = uint32_t(seconds);
    out.microseconds = withMilliseconds ? uint32_t(msecs - (seconds + qint64(KOVA_EPOCH_UNIX_SECONDS)) * 1000) * 1000u : 0u;
    return true;
}

QString fieldText(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(qstrnlen(field, uint(size))));
}

int timingFromEnvironment(const char* name, int fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int parsed = value.toInt(&ok);
    return ok && parsed >= 0 ? parsed : fallback;
}

} // namespace

const QString StatusManager::DSP_FIRMWARE_DIR = QStringLiteral("/usr/share/priven");
const QString& StatusManager::statusConfigPath()
{
    static const QString path =
        QStringLiteral("%1/%2").arg(nivra::Common::CONFIG_DIR, nivra_system::ConfigurationHandler::FILE_NAME);
    return path;
}

StatusManager::StatusManager()
    : QObject(nullptr)
    , m_client(true)
    , m_state(STATE_NOT_STARTED)
    , m_configFilePath(statusConfigPath())
    , m_timeoutCount(0)
    , m_dspTimer(new QTimer(this))
    , m_timeSyncPending(false)
    , m_savedState(NO_SAVED_STATE)
{
    m_configuration.backupTime = QDateTime();
    nivra_system::setDefaultConfiguration(m_configuration);
    if (nivra::isOffDevice()) {
        m_timings.responseTimeoutMsec =
            timingFromEnvironment("MELTRA_DSP_RESPONSE_TIMEOUT_MSEC", m_timings.responseTimeoutMsec);
        m_timings.rebootWaitMsec = timingFromEnvironment("MELTRA_DSP_REBOOT_WAIT_MSEC", m_timings.rebootWaitMsec);
    }
    connect(&m_client, &ipc::IpcClient::responseReceived, this, &StatusManager::processIpcResponse,
            Qt::DirectConnection);
    connect(&m_client, &ipc::IpcClient::eventPublished, this, &StatusManager::processIpcEvent, Qt::DirectConnection);
    connect(m_dspTimer, &QTimer::timeout, this, &StatusManager::processDspResponseTimeout, Qt::DirectConnection);
    // A coarse timer may fire up to 5 % early, which would count a DSP that
    // answers in time as mute.
    m_dspTimer->setTimerType(Qt::PreciseTimer);
    m_dspTimer->setInterval(m_timings.responseTimeoutMsec);
}

StatusManager::~StatusManager()
{
    try {
        saveTimeBackup();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void StatusManager::setTimings(const Timings& timings)
{
    QMutexLocker locker(&m_lock);
    m_timings = timings;
    m_dspTimer->setInterval(timings.responseTimeoutMsec);
}

void StatusManager::logWrongState(const char* attempt)
{
    NLOG_ERROR(nivra::loggers::STATUS_MANAGER, attempt << m_state << ".");
}

void StatusManager::initialize()
{
    if (m_state != STATE_NOT_STARTED) {
        logWrongState("Attempt to initialize in wrong state: ");
        return;
    }
    m_client.connectToServer(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER,
                             ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STATUS_MANAGER).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_client.subscribe(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
    m_client.subscribe(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);
}

void StatusManager::start()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_NOT_STARTED) {
        logWrongState("Attempt to start in wrong state: ");
        return;
    }
    loadConfiguration(m_configFilePath);
    m_state = STATE_GET_DSP_STATUS;
    sendGetDspStatusRequest();
    // Whatever the file held, the DSP starts without live, trend and demand
    // traffic of an earlier session.
    KOVA_DSP_CONFIG& config = m_configuration.dspConfig;
    config.liveInterval = DEFAULT_DSP_CONFIG.liveInterval;
    config.trendInterval = DEFAULT_DSP_CONFIG.trendInterval;
    config.demandInterval = DEFAULT_DSP_CONFIG.demandInterval;
    for (int i = 0; i < 3; ++i)
        config.rangeSelection[i] = DEFAULT_DSP_CONFIG.rangeSelection[i];
}

bool StatusManager::isDspInitialized()
{
    QMutexLocker locker(&m_lock);
    return m_state == STATE_DSP_INITIALIZED;
}

int StatusManager::getState()
{
    QMutexLocker locker(&m_lock);
    return m_state;
}

int StatusManager::getTimeoutCount()
{
    QMutexLocker locker(&m_lock);
    return m_timeoutCount;
}

nivra_system::CONFIGURATION StatusManager::getConfiguration()
{
    QMutexLocker locker(&m_lock);
    return m_configuration;
}

// ---------------------------------------------------------------------------
// The start-up sequence

void StatusManager::sendGetDspStatusRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_GET_DSP_STATUS) {
        logWrongState("Attempt to query DSP status in wrong state: ");
        return;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Querying DSP status.");
    m_client.postRequest(ipc::IPC_MSG_GET_DSP_STATUS);
    startDspTimer();
}

void StatusManager::processGetDspStatusResponse(const KOVA_DSP_STATUS& status)
{
    QMutexLocker locker(&m_lock);
    const QString version = fieldText(status.version, sizeof(status.version));
    const QString buildDate = fieldText(status.buildDate, sizeof(status.buildDate));
    const QString gitDetail = fieldText(status.revision, sizeof(status.revision));
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "DSP git detail : " << gitDetail);
    nivra_system::VersionInfo::createVersionFile(QStringLiteral("dsp"), QStringLiteral("DSP Firmware"), version,
                                                 buildDate, gitDetail);
    m_state = STATE_GET_DSP_DATE_TIME;
    sendGetDateTimeRequest();
}

void StatusManager::sendGetDateTimeRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_GET_DSP_DATE_TIME) {
        logWrongState("Attempt to query DSP date/time in wrong state: ");
        return;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Querying DSP date/time.");
    m_client.postRequest(ipc::IPC_MSG_GET_DSP_DATE_AND_TIME);
    startDspTimer();
}

void StatusManager::sendGetDeviceInfoRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_GET_DEVICE_INFO && m_state != STATE_RESET_TO_FACTORY) {
        logWrongState("Attempt to retrieve device info in wrong state: ");
        return;
    }
    m_client.postRequest(ipc::IPC_MSG_GET_DEVICE_INFO);
    startDspTimer();
}

void StatusManager::processGetDeviceInfoRequest(const KOVA_RES_GET_DEVICE_INFO& info)
{
    QMutexLocker locker(&m_lock);
    const QString serialNumber = QStringLiteral("%1").arg(info.serialNumber, 9, 10, QLatin1Char('0'));
    setUpDefaultWiFi(serialNumber, m_state == STATE_RESET_TO_FACTORY);
    if (m_state == STATE_RESET_TO_FACTORY) {
        m_state = m_savedState;
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Status Manager - reset to factory done.");
    } else if (m_state == STATE_GET_DEVICE_INFO) {
        m_state = STATE_SET_DSP_CONFIG;
        sendSetDspConfigRequest();
    }
}

void StatusManager::setUpDefaultWiFi(const QString& serialNumber, bool overwrite)
{
    WiFiManager wifi(nivra::Common::NETWORK_INTERFACE_NAME_WLAN);
    WiFiSetupData data;
    wifi.getDefaultSetupData(serialNumber, data);
    wifi.setUpWiFi(data, overwrite);
}

void StatusManager::sendSetDspConfigRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_SET_DSP_CONFIG) {
        logWrongState("Attempt to send DSP config in wrong state: ");
        return;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Setting DSP configuration.");
    m_client.postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, m_configuration.dspConfig);
    startDspTimer();
}

void StatusManager::processSetDspConfigResponse(const KOVA_DSP_CONFIG& config)
{
    QMutexLocker locker(&m_lock);
    m_state = STATE_DSP_INITIALIZED;
    NLOG_INFO(nivra::loggers::STATUS_MANAGER,
              "DSP configuration was set. Actual live data interval: " << int(config.liveInterval) * 200 << " msec.");
    m_configuration.dspConfig = config;
    nivra_system::setConfigurationTimestamp(m_configuration);
    saveConfiguration(m_configFilePath);
    emit dspWasInitialized();
}

template <class Record>
bool StatusManager::dispatch(const ipc::IpcMessage& message, ipc::IPC_MSG expected,
                             void (StatusManager::*handler)(const Record&))
{
    Record record;
    if (message.getId() != expected || !message.readRecord(record))
        return false;
    stopDspTimer();
    (this->*handler)(record);
    return true;
}

void StatusManager::processIpcResponse(ipc::IpcMessage message)
{
    QMutexLocker locker(&m_lock);
    bool accepted = false;
    switch (m_state) {
    case STATE_GET_DSP_STATUS:
        accepted = dispatch(message, ipc::IPC_MSG_GET_DSP_STATUS, &StatusManager::processGetDspStatusResponse);
        break;
    case STATE_GET_DSP_DATE_TIME:
        accepted = dispatch(message, ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, &StatusManager::processGetDateTimeResponse);
        break;
    case STATE_SET_DSP_DATE_TIME:
    case STATE_DSP_INITIALIZED:
    case STATE_DSP_RECOVERING:
    case STATE_DSP_NOT_RESPONDING:
        accepted = dispatch(message, ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, &StatusManager::processSetDateTimeResponse);
        break;
    case STATE_GET_DEVICE_INFO:
    case STATE_RESET_TO_FACTORY:
        accepted = dispatch(message, ipc::IPC_MSG_GET_DEVICE_INFO, &StatusManager::processGetDeviceInfoRequest);
        break;
    case STATE_SET_DSP_CONFIG:
        accepted = dispatch(message, ipc::IPC_MSG_SET_DSP_CONFIG, &StatusManager::processSetDspConfigResponse);
        break;
    default:
        break;
    }
    // A stray answer (late, repeated, or of another kind) leaves the timer
    // watching the request still in flight, so the sequence cannot stall.
    if (!accepted)
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Answer " << ipc::toString(message.getId()) << " of "
                                                            << message.getPayload().size() << " bytes dropped in state "
                                                            << m_state << ".");
}

void StatusManager::startDspTimer()
{
    QMutexLocker locker(&m_lock);
    m_dspTimer->start();
}

void StatusManager::stopDspTimer()
{
    QMutexLocker locker(&m_lock);
    m_dspTimer->stop();
}

// ---------------------------------------------------------------------------
// Status configuration file

void StatusManager::loadConfiguration(QString file)
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_NOT_STARTED) {
        logWrongState("Attempt to load status manager config in wrong state: ");
        return;
    }
    const bool exists = QFileInfo::exists(nivra::sysPath(file));
    if (exists && nivra_system::ConfigurationHandler::loadConfiguration(file, m_configuration)) {
        KOVA_DATE_TIME backup;
        if (!toDspTime(m_configuration.backupTime, backup, true)) {
            NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                      "Invalid date/time (UTC) found in backup: " << timeText(m_configuration.backupTime));
            m_configuration.backupTime = toQDateTime(DEFAULT_NIVRA_DATE_TIME);
            NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                      "Using default date/time (UTC): " << timeText(m_configuration.backupTime));
        }
        return;
    }
    NLOG_WARN(nivra::loggers::STATUS_MANAGER,
              "Could not load the configuration file \"" << file << "\" for the status manager.");
    NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Setting default status manager configuration values.");
    nivra_system::setDefaultConfiguration(m_configuration);
    if (!exists)
        m_configuration.instrumentConfig.languageSelected = 1;
    saveConfiguration(file);
}

void StatusManager::saveConfiguration(QString file)
{
    QMutexLocker locker(&m_lock);
    // The handler replaces the file atomically: a failed write leaves the
    // previous file whole.
    if (!nivra_system::ConfigurationHandler::saveConfiguration(file, m_configuration))
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER,
                   "Could not create the configuration file \"" << file << "\" for the status manager.");
}

void StatusManager::saveTimeBackup()
{
    QMutexLocker locker(&m_lock);
    nivra_system::setConfigurationTimestamp(m_configuration);
    saveConfiguration(m_configFilePath);
}

void StatusManager::processIpcEvent(ipc::IpcMessage message)
{
    QMutexLocker locker(&m_lock);
    switch (message.getId()) {
    case ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED: {
        KOVA_DSP_CONFIG config;
        if (!message.readRecord(config)) {
            NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                      "DSP configuration event of " << message.getPayload().size() << " bytes ignored.");
            return;
        }
        m_configuration.dspConfig = config;
        nivra_system::setConfigurationTimestamp(m_configuration);
        saveConfiguration(m_configFilePath);
        break;
    }
    case ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED:
        // The GUI replaced the time-zone link before announcing the change.
        ::tzset();
        break;
    default:
        break;
    }
}

void StatusManager::getInstrumentConfig(nivra_system::INSTRUMENT_CONFIG& out)
{
    QMutexLocker locker(&m_lock);
    out = m_configuration.instrumentConfig;
}

void StatusManager::setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config)
{
    QMutexLocker locker(&m_lock);
    m_configuration.instrumentConfig = config;
    saveConfiguration(m_configFilePath);
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEvent(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, m_configuration.instrumentConfig);
}

// ---------------------------------------------------------------------------
// Clock

KOVA_DATE_TIME StatusManager::backupTime() const
{
    KOVA_DATE_TIME time = DEFAULT_NIVRA_DATE_TIME;
    if (!toDspTime(m_configuration.backupTime, time, true))
        fromQDateTime(time, m_configuration.backupTime);
    return time;
}

void StatusManager::processGetDateTimeResponse(const KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    if (!isCorrectDspTime(dateTime)) {
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "DSP date/time is not correct, it is now: " << timeText(dateTime));
        QTimer::singleShot(m_timings.invalidTimeNotificationDelayMsec, this, &StatusManager::notifyDspTimeIsInvalid);
        m_state = STATE_SET_DSP_DATE_TIME;
        sendSetDateTimeRequest();
        return;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "DSP date/time is correct, it is now: " << timeText(dateTime));
    synchronizeSystemTime(dateTime);
    m_state = STATE_GET_DEVICE_INFO;
    sendGetDeviceInfoRequest();
}

void StatusManager::sendSetDateTimeRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_SET_DSP_DATE_TIME && m_state != STATE_DSP_INITIALIZED
        && m_state != STATE_DSP_NOT_RESPONDING) {
        logWrongState("Attempt to set DSP date/time in wrong state: ");
        return;
    }
    KOVA_DATE_TIME time;
    if (!toDspTime(m_configuration.backupTime, time, false)) {
        NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                  "Invalid date/time (UTC) in backup: " << timeText(m_configuration.backupTime));
        time = DEFAULT_NIVRA_DATE_TIME;
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Using default date/time (UTC): " << timeText(time));
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Setting DSP date/time to (UTC) " << timeText(time));
    m_client.postRequest(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, time);
    startDspTimer();
}

void StatusManager::processSetDateTimeResponse(const KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    if (!isCorrectDspTime(dateTime)) {
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "We set the DSP time and it sent back incorrect timestamp (sec : "
                                                       << dateTime.seconds << ", usec: " << dateTime.microseconds
                                                       << "). "
                                                       << "Keeping the current ARM system time.");
    } else {
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "DSP date/time was set to "
                                                      << timeText(dateTime) << ", current ARM date/time is (UTC) "
                                                      << timeText(QDateTime::currentDateTimeUtc()));
        synchronizeSystemTime(dateTime);
    }
    if (m_state == STATE_SET_DSP_DATE_TIME) {
        m_state = STATE_GET_DEVICE_INFO;
        sendGetDeviceInfoRequest();
    }
}

void StatusManager::synchronizeSystemTime(const KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    m_timeSyncPending = false;
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Synchronizing ARM date/time to (UTC) " << timeText(dateTime));
    timeval wanted;
    wanted.tv_sec = time_t(toUnixTime(dateTime));
    wanted.tv_usec = suseconds_t(dateTime.microseconds);
    // A clock that was not set is not a good time to keep as backup, and
    // nobody may be told it was synchronised.
    if (!SystemClock::setTime(wanted)) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Could not set the system time.");
        return;
    }
    timeval now;
    if (!SystemClock::getTime(now)) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Could not verify the system time.");
        return;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER,
              "Actual ARM date/time (UTC) is now " << timeText(QDateTime::currentDateTimeUtc()));
    saveTimeBackup();
    publishSimpleEvent(ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED);
}

void StatusManager::setAndSynchronizeDateTime(const KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    m_configuration.backupTime = toQDateTime(dateTime);
    m_timeSyncPending = true;
    if (m_state == STATE_DSP_RECOVERING || m_state == STATE_DSP_NOT_RESPONDING)
        synchronizeSystemTime(dateTime);
    else
        sendSetDateTimeRequest();
}

void StatusManager::notifyDspTimeIsInvalid()
{
    QMutexLocker locker(&m_lock);
    publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID);
}

void StatusManager::publishSimpleEvent(ipc::IPC_MSG id)
{
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishSimpleEvent(id);
    else
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "No messaging server to publish " << ipc::toString(id) << ".");
}

// ---------------------------------------------------------------------------
// Recovery and factory reset

void StatusManager::processDspResponseTimeout()
{
    QMutexLocker locker(&m_lock);
    stopDspTimer();
    ++m_timeoutCount;
    if (m_timeoutCount <= MAX_DSP_RESPONSE_TIMEOUTS) {
        bool timeStep = false;
        switch (m_state) {
        case STATE_NOT_STARTED:
            NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "Not expected: response timeout in a start state.");
            break;
        case STATE_GET_DSP_STATUS:
            sendGetDspStatusRequest();
            break;
        case STATE_GET_DSP_DATE_TIME:
            sendGetDateTimeRequest();
            break;
        case STATE_SET_DSP_DATE_TIME:
            sendSetDateTimeRequest();
            break;
        case STATE_GET_DEVICE_INFO:
        case STATE_RESET_TO_FACTORY:
            sendGetDeviceInfoRequest();
            break;
        case STATE_SET_DSP_CONFIG:
            sendSetDspConfigRequest();
            break;
        case STATE_DSP_INITIALIZED:
            NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "DSP was initialized but now it does not respond.");
            timeStep = true;
            break;
        case STATE_DSP_RECOVERING:
            NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "DSP is being recovered and it does not respond yet.");
            timeStep = true;
            break;
        case STATE_DSP_NOT_RESPONDING:
            NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "DSP was not initialized and it still does not respond.");
            timeStep = true;
            break;
        default:
            break;
        }
        if (timeStep && m_timeSyncPending)
            synchronizeSystemTime(backupTime());
        return;
    }

    if (!m_configuration.dspRecoveryFlag) {
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER,
                   "Can not finish the initialization sequence, time will be synchronized from time backup "
                   "in configuration file.");
        m_state = STATE_DSP_RECOVERING;
        m_timeoutCount = 0;
        setAndSynchronizeDateTime(backupTime());
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "DSP does not respond. Will try to flash it.");
        reflashDspFirmware();
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Initiating startup DSP/ARM sequence again.");
        m_state = STATE_NOT_STARTED;
        start();
        return;
    }

    if (m_state != STATE_DSP_NOT_RESPONDING)
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Can not finish the initialization sequence, DSP does not respond.");
    m_state = STATE_DSP_NOT_RESPONDING;
    publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    m_timeoutCount = 0;
    setAndSynchronizeDateTime(backupTime());
}

void StatusManager::reflashDspFirmware()
{
    QMutexLocker locker(&m_lock);
    const QDir directory(nivra::sysPath(DSP_FIRMWARE_DIR));
    const QFileInfoList images = directory.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    if (m_state != STATE_DSP_RECOVERING) {
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Wrong status manager state, skipping priven step.");
    } else if (images.isEmpty()) {
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "No DSP firmware image found in \""
                                                       << QFileInfo(DSP_FIRMWARE_DIR).fileName()
                                                       << "\". Can not re-flash DSP firmware to recover !!!");
    } else {
        if (images.size() > 1)
            NLOG_ERROR(nivra::loggers::STATUS_MANAGER,
                       "More than one DSP firmware binary found - " << images.size() << " files");
        const QString image = images.first().absoluteFilePath();
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Flashing DSP firmware from file " << image);
        hal::HwAbstractionLayer* hardware = hal::HwAbstractionLayer::getInstance();
        if (!hardware->erasePriven())
            NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "Can not erase DSP firmware !!! Continuing without erase.");
        if (!hardware->updatePriven(image)) {
            NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Could not flash DSP firmware !!! Oh, my poor.");
        } else {
            if (!hardware->checkPriven(image))
                NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "DSP firmware flash check failed !!!");
            resetDspFirmware();
        }
    }
    m_configuration.dspRecoveryFlag = true;
}

void StatusManager::resetDspFirmware()
{
    QMutexLocker locker(&m_lock);
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Reseting DSP firmware.");
    hal::HwAbstractionLayer* hardware = hal::HwAbstractionLayer::getInstance();
    hardware->setDspResetLine(0);
    ::usleep(useconds_t(m_timings.resetPulseUsec));
    hardware->setDspResetLine(1);
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Waiting for DSP firmware reboot.");
    // The event loop waits with us: nothing may talk to a booting DSP.
    QThread::msleep(ulong(m_timings.rebootWaitMsec));
}

void StatusManager::restartDspFirmwareAndInitialize()
{
    NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Performing DSP reset and startup sequence restart!");
    resetDspFirmware();
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Initiating startup DSP/ARM sequence again.");
    QMutexLocker locker(&m_lock);
    m_state = STATE_GET_DSP_STATUS;
    sendGetDspStatusRequest();
}

void StatusManager::resetToFactory()
{
    QMutexLocker locker(&m_lock);
    nivra_system::setDefaultConfiguration(m_configuration);
    saveConfiguration(m_configFilePath);
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEvent(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, m_configuration.instrumentConfig);
    nivra_system::SystemFileHandler::deleteDirectoryFiles(nivra::sysPath(nivra::Common::SCREENSHOT_DIR));
    QFile::remove(nivra::sysPath(nivra::Common::CONFIG_DIR + QStringLiteral("localtime")));
    QFile::remove(nivra::sysPath(nivra::Common::CONFIG_DIR + QStringLiteral("file_index_counter.txt")));
    m_savedState = m_state;
    m_state = STATE_RESET_TO_FACTORY;
    sendGetDeviceInfoRequest();
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Status Manager - reset to factory in progress...");
}

} // namespace meltra
