/*
 * Brings the DSP up step by step, keeps the system clock and the stored configuration in line with
 * it, and recovers it when it stops answering. Each step posts one request and starts the response
 * timer; the answer comes back through processIpcResponse, which picks the handler by the current
 * state, and that handler enters the next state before it sends the next request. A timeout
 * repeats the request of the current state until the limit is passed, then leads to flashing or to
 * the not-responding state. Methods call each other with m_lock held, so the lock has to be
 * recursive.
 */
#include "meltra/statusmanager.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "meltra/dsprecovery.h"
#include "meltra/dsptime.h"
#include "meltra/instrumentdefaults.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/versioninfo.h"

#include <QMutexLocker>
#include <QTimer>

#include <cstdlib>
#include <ctime>

namespace meltra {

namespace {

// Reads a fixed-size character field that may lack a terminator: the length ends at the first zero
// byte or at size, whichever comes first. A field of 8 bytes holding "1.2" and zeros gives 3
// characters, a completely filled one gives all 8.
QString fieldText(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(qstrnlen(field, uint(size))));
}

// An unset variable gives an empty value, which does not parse, so the fallback is used; the same
// goes for text and negative numbers. "250" gives 250, and "0" is accepted as 0.
int timingFromEnvironment(const char* name, int fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int parsed = value.toInt(&ok);
    return ok && parsed >= 0 ? parsed : fallback;
}

} // namespace

const QString& StatusManager::statusConfigPath()
{
    return StatusConfigFile::defaultPath();
}

StatusManager::StatusManager()
    : QObject(nullptr)
    , m_client(true)
    , m_state(STATE_NOT_STARTED)
    , m_clock(m_file)
    , m_timeoutCount(0)
    , m_dspTimer(new QTimer(this))
    , m_savedState(NO_SAVED_STATE)
{
    // The environment can change the timings off the device only. This has to precede the
    // setInterval call below, which takes its value from m_timings.
    if (nivra::isOffDevice()) {
        m_timings.responseTimeoutMsec =
            timingFromEnvironment("MELTRA_DSP_RESPONSE_TIMEOUT_MSEC", m_timings.responseTimeoutMsec);
        m_timings.rebootWaitMsec = timingFromEnvironment("MELTRA_DSP_REBOOT_WAIT_MSEC", m_timings.rebootWaitMsec);
    }
    // With direct connections the handlers run inside the emitting call, not later from the event
    // queue.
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
    // An exception that left the destructor would end the program without a log entry, so it is
    // caught, logged and followed by an abort. The final stamp gives the next start a backup time
    // close to the moment of shutdown.
    try {
        QMutexLocker locker(&m_lock);
        m_file.stampAndSave();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void StatusManager::setTimings(const Timings& timings)
{
    QMutexLocker locker(&m_lock);
    m_timings = timings;
    // Qt restarts a running timer when its interval changes, so a request already in flight gets
    // the full new timeout from this moment.
    m_dspTimer->setInterval(timings.responseTimeoutMsec);
}

// Takes an int so that a raw state number can be passed as well; a number outside the enumeration
// gives "UNKNOWN".
const char* StatusManager::stateName(int state)
{
    switch (state) {
    case STATE_NOT_STARTED:
        return "NOT_STARTED";
    case STATE_GET_DSP_STATUS:
        return "GET_DSP_STATUS";
    case STATE_GET_DSP_DATE_TIME:
        return "GET_DSP_DATE_TIME";
    case STATE_SET_DSP_DATE_TIME:
        return "SET_DSP_DATE_TIME";
    case STATE_GET_DEVICE_INFO:
        return "GET_DEVICE_INFO";
    case STATE_SET_DSP_CONFIG:
        return "SET_DSP_CONFIG";
    case STATE_DSP_INITIALIZED:
        return "DSP_INITIALIZED";
    case STATE_DSP_RECOVERING:
        return "DSP_RECOVERING";
    case STATE_DSP_NOT_RESPONDING:
        return "DSP_NOT_RESPONDING";
    case STATE_RESET_TO_FACTORY:
        return "RESET_TO_FACTORY";
    default:
        return "UNKNOWN";
    }
}

// Only records and logs the change; it sends nothing. Callers enter the state first and send
// afterwards, because the send methods refuse to work in a state that does not fit. Entering the
// current state again is not logged.
void StatusManager::enterState(State next)
{
    QMutexLocker locker(&m_lock);
    if (next == m_state)
        return;
    NLOG_INFO(nivra::loggers::STATUS_MANAGER,
              "Status manager state: " << stateName(m_state) << " -> " << stateName(next));
    m_state = next;
}

// The state number is appended directly to the text, so attempt has to end with its own separator,
// such as ": ".
void StatusManager::logWrongState(const char* attempt)
{
    NLOG_ERROR(nivra::loggers::STATUS_MANAGER, attempt << int(m_state) << ".");
}

// Connects the client but leaves the state at STATE_NOT_STARTED, which start requires. It has to
// run before start, whose first request goes out through this connection.
void StatusManager::initialize()
{
    if (m_state != STATE_NOT_STARTED) {
        logWrongState("Attempt to initialize in wrong state: ");
        return;
    }
    // The endpoint strings are temporaries that live until the end of this statement, so the
    // pointers from c_str are valid during the call only.
    m_client.connectToServer(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER,
                             ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STATUS_MANAGER).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_client.subscribe(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
    m_client.subscribe(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);
}

// Also called again after a flash, once the state was put back to STATE_NOT_STARTED. The file is
// then read anew, and changes that were made in memory only are replaced by its contents.
void StatusManager::start()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_NOT_STARTED) {
        logWrongState("Attempt to start in wrong state: ");
        return;
    }
    m_file.load();
    enterState(STATE_GET_DSP_STATUS);
    sendGetDspStatusRequest();
    // Whatever the file held, the DSP starts without live, trend and demand
    // traffic of an earlier session.
    kova::KOVA_DSP_CONFIG& config = m_file.configuration().dspConfig;
    // Changes the configuration in memory without saving it. The values take effect later in the
    // sequence, when sendSetDspConfigRequest sends this configuration to the DSP.
    config.liveInterval = kova::DEFAULT_DSP_CONFIG.liveInterval;
    config.trendInterval = kova::DEFAULT_DSP_CONFIG.trendInterval;
    config.demandInterval = kova::DEFAULT_DSP_CONFIG.demandInterval;
    for (int i = 0; i < 3; ++i)
        config.rangeSelection[i] = kova::DEFAULT_DSP_CONFIG.rangeSelection[i];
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

// Returns a copy made under the lock, so the caller can read it without holding the lock and does
// not see later changes.
nivra_system::CONFIGURATION StatusManager::getConfiguration()
{
    QMutexLocker locker(&m_lock);
    return m_file.configuration();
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

// Needs no state check of its own, since processIpcResponse calls it in STATE_GET_DSP_STATUS only.
// The version details go to the version file before the sequence moves on to the clock.
void StatusManager::processGetDspStatusResponse(const kova::KOVA_DSP_STATUS& status)
{
    QMutexLocker locker(&m_lock);
    const QString version = fieldText(status.version, sizeof(status.version));
    const QString buildDate = fieldText(status.buildDate, sizeof(status.buildDate));
    const QString gitDetail = fieldText(status.revision, sizeof(status.revision));
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "DSP git detail : " << gitDetail);
    nivra_system::VersionInfo::createVersionFile(QStringLiteral("dsp"), QStringLiteral("DSP Firmware"), version,
                                                 buildDate, gitDetail);
    enterState(STATE_GET_DSP_DATE_TIME);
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

void StatusManager::processGetDateTimeResponse(const kova::KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    // Two ways lead to the device information. An accepted DSP time sets the system clock
    // directly; a rejected one makes a detour through STATE_SET_DSP_DATE_TIME, where the DSP is
    // given a time from this side first.
    if (!m_clock.acceptDspTime(dateTime)) {
        // The notification is delayed and runs from the event loop, so the sequence goes on
        // without waiting for it.
        QTimer::singleShot(m_timings.invalidTimeNotificationDelayMsec, this, &StatusManager::notifyDspTimeIsInvalid);
        enterState(STATE_SET_DSP_DATE_TIME);
        sendSetDateTimeRequest();
        return;
    }
    synchronizeSystemTime(dateTime);
    enterState(STATE_GET_DEVICE_INFO);
    sendGetDeviceInfoRequest();
}

void StatusManager::sendSetDateTimeRequest()
{
    QMutexLocker locker(&m_lock);
    // Besides the start-up step, this also serves a time change after initialization, so the
    // request can be sent without leaving STATE_DSP_INITIALIZED.
    if (m_state != STATE_SET_DSP_DATE_TIME && m_state != STATE_DSP_INITIALIZED && m_state != STATE_DSP_NOT_RESPONDING) {
        logWrongState("Attempt to set DSP date/time in wrong state: ");
        return;
    }
    const kova::KOVA_DATE_TIME time = m_clock.timeForDsp();
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Setting DSP date/time to (UTC) " << DspTime::text(time));
    m_client.postRequest(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, time);
    startDspTimer();
}

void StatusManager::processSetDateTimeResponse(const kova::KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    // If the answer is not accepted, the system clock stays untouched, but the start-up sequence
    // still continues below.
    if (m_clock.acceptSetTimeAnswer(dateTime))
        synchronizeSystemTime(dateTime);
    // Only the start-up step moves on. After a time change in STATE_DSP_INITIALIZED the state
    // stays as it is, or the whole configuration would be sent again.
    if (m_state == STATE_SET_DSP_DATE_TIME) {
        enterState(STATE_GET_DEVICE_INFO);
        sendGetDeviceInfoRequest();
    }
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

void StatusManager::processGetDeviceInfoRequest(const kova::KOVA_RES_GET_DEVICE_INFO& info)
{
    QMutexLocker locker(&m_lock);
    // Pads the serial number with leading zeros to nine digits: 1234 becomes "000001234". A longer
    // number is not cut.
    const QString serialNumber = QStringLiteral("%1").arg(info.serialNumber, 9, 10, QLatin1Char('0'));
    InstrumentDefaults::setUpWlan(serialNumber, m_state == STATE_RESET_TO_FACTORY);
    // The same answer ends two different procedures. A factory reset returns to the state that
    // resetToFactory saved, while the start-up sequence continues with the DSP configuration.
    if (m_state == STATE_RESET_TO_FACTORY) {
        enterState(State(m_savedState));
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Status Manager - reset to factory done.");
    } else if (m_state == STATE_GET_DEVICE_INFO) {
        enterState(STATE_SET_DSP_CONFIG);
        sendSetDspConfigRequest();
    }
}

void StatusManager::sendSetDspConfigRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_SET_DSP_CONFIG) {
        logWrongState("Attempt to send DSP config in wrong state: ");
        return;
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Setting DSP configuration.");
    m_client.postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, m_file.configuration().dspConfig);
    startDspTimer();
}

// The configuration in the answer, not the one that was requested, is kept and saved. The live
// interval counts steps of 200 msec, so a value of 5 is logged as 1000 msec.
void StatusManager::processSetDspConfigResponse(const kova::KOVA_DSP_CONFIG& config)
{
    QMutexLocker locker(&m_lock);
    enterState(STATE_DSP_INITIALIZED);
    NLOG_INFO(nivra::loggers::STATUS_MANAGER,
              "DSP configuration was set. Actual live data interval: " << int(config.liveInterval) * 200 << " msec.");
    m_file.configuration().dspConfig = config;
    m_file.stampAndSave();
    // Emitted last, when state and file are already up to date. The lock is still held, so
    // directly connected slots run under it.
    emit dspWasInitialized();
}

// Passes the message on only if both its id and its record fit; otherwise it returns false and
// changes nothing.
template <class Record>
bool StatusManager::dispatch(const ipc::IpcMessage& message, ipc::IPC_MSG expected,
                             void (StatusManager::*handler)(const Record&))
{
    Record record;
    if (message.getId() != expected || !message.readRecord(record))
        return false;
    // Has to come before the handler: the handler may send the next request and start the timer
    // for it, and a later stop would leave that request unwatched.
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
    // The time can be set outside the start-up sequence too, so its answer is taken in all four
    // states, including one that arrives only after recovery began.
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
                                                            << int(m_state) << ".");
}

// Starting a running timer begins its interval anew, so there is one timeout for the latest
// request, not one for each. Qt requires a timer to be started and stopped in the thread it
// belongs to.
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
// Configuration

void StatusManager::processIpcEvent(ipc::IpcMessage message)
{
    QMutexLocker locker(&m_lock);
    switch (message.getId()) {
    case ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED: {
        kova::KOVA_DSP_CONFIG config;
        if (!message.readRecord(config)) {
            NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                      "DSP configuration event of " << message.getPayload().size() << " bytes ignored.");
            return;
        }
        // Keeps changes that other programs made to the DSP configuration, so they survive a
        // restart. A record that cannot be read returns earlier and leaves the stored
        // configuration as it was.
        m_file.configuration().dspConfig = config;
        m_file.stampAndSave();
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
    out = m_file.configuration().instrumentConfig;
}

// Saves without a new stamp, so the backup time in the file stays the same. The event follows the
// save; without a server the configuration is stored but not announced.
void StatusManager::setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config)
{
    QMutexLocker locker(&m_lock);
    m_file.configuration().instrumentConfig = config;
    m_file.save();
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEvent(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, m_file.configuration().instrumentConfig);
}

// ---------------------------------------------------------------------------
// Clock

void StatusManager::synchronizeSystemTime(const kova::KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    // The event goes out only when the clock reports that it synchronized the system time, so
    // listeners hear nothing otherwise.
    if (m_clock.synchronizeSystemTime(dateTime))
        publishSimpleEvent(ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED);
}

// Normally the DSP gets the new time first and the system clock follows with its answer. While the
// DSP is recovering or not responding there is no answer to wait for, so the system clock is set
// at once. In a state that does not allow the request, sendSetDateTimeRequest logs an error and
// sends nothing.
void StatusManager::setAndSynchronizeDateTime(const kova::KOVA_DATE_TIME& dateTime)
{
    QMutexLocker locker(&m_lock);
    m_clock.takeNewTime(dateTime);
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
    // The count runs over all requests since it was last cleared, not for each request separately.
    // With a limit of n, timeouts 1 to n are handled here and timeout n + 1 goes on to the
    // recovery below.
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
            // In these three states no start-up request is repeated. The timer was watching a time
            // change, so a synchronization that is still pending is finished from the backup time
            // instead.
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
        if (timeStep && m_clock.isSyncPending())
            synchronizeSystemTime(m_clock.backupTime());
        return;
    }

    if (!m_file.configuration().dspRecoveryFlag) {
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER,
                   "Can not finish the initialization sequence, time will be synchronized from time backup "
                   "in configuration file.");
        // The state has to be entered first: it makes setAndSynchronizeDateTime set the system
        // clock without asking the DSP, and reflashDspFirmware skips the flashing in any other
        // state.
        enterState(STATE_DSP_RECOVERING);
        m_timeoutCount = 0;
        setAndSynchronizeDateTime(m_clock.backupTime());
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "DSP does not respond. Will try to flash it.");
        reflashDspFirmware();
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Initiating startup DSP/ARM sequence again.");
        // start refuses any state but STATE_NOT_STARTED, so the state is put back before the
        // sequence begins again.
        enterState(STATE_NOT_STARTED);
        start();
        return;
    }

    // Logged on the first entry only; the event below is published each time the limit is passed.
    if (m_state != STATE_DSP_NOT_RESPONDING)
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER, "Can not finish the initialization sequence, DSP does not respond.");
    enterState(STATE_DSP_NOT_RESPONDING);
    publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    // Clearing the count gives the next requests a full set of attempts. The state entered above
    // then makes the following call set the system clock directly from the backup time.
    m_timeoutCount = 0;
    setAndSynchronizeDateTime(m_clock.backupTime());
}

void StatusManager::reflashDspFirmware()
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_DSP_RECOVERING)
        NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Wrong status manager state, skipping priven step.");
    else
        DspRecovery::reflash(m_timings.resetPulseUsec, m_timings.rebootWaitMsec);
    m_file.configuration().dspRecoveryFlag = true;
}

// Resets the DSP without flashing it and begins at the status query. As it does not go through
// start, the file is not read again and the configuration in memory is kept, including its
// intervals.
void StatusManager::restartDspFirmwareAndInitialize()
{
    NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Performing DSP reset and startup sequence restart!");
    {
        QMutexLocker locker(&m_lock);
        DspRecovery::reset(m_timings.resetPulseUsec, m_timings.rebootWaitMsec);
    }
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Initiating startup DSP/ARM sequence again.");
    QMutexLocker locker(&m_lock);
    enterState(STATE_GET_DSP_STATUS);
    sendGetDspStatusRequest();
}

// Only the first half of the reset happens here: defaults are saved and announced, and user files
// are removed. The rest needs the serial number, so processGetDeviceInfoRequest finishes the reset
// when the answer arrives.
void StatusManager::resetToFactory()
{
    QMutexLocker locker(&m_lock);
    m_file.restoreDefaults();
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEvent(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, m_file.configuration().instrumentConfig);
    InstrumentDefaults::removeUserFiles();
    // Has to be saved before enterState overwrites it; processGetDeviceInfoRequest returns to this
    // state.
    m_savedState = m_state;
    enterState(STATE_RESET_TO_FACTORY);
    sendGetDeviceInfoRequest();
    NLOG_INFO(nivra::loggers::STATUS_MANAGER, "Status Manager - reset to factory in progress...");
}

} // namespace meltra
