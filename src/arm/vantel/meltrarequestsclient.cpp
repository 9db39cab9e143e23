/*
 * Turns the screens' requests into IPC messages; a true result means that a request was posted,
 * not that the service carried it out. Starting or stopping a session also changes the local
 * session buffer first and asks for the real status after a delay. Removing sessions is a small
 * state machine: the lock field of m_removalLock marks a removal in progress, and the answer, the
 * timeout or a failed send ends it. A sent instrument configuration is remembered until the buffer
 * shows it.
 */
#include "vantel/meltrarequestsclient.h"

#include "ipc/devicelockserver.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmsg.h"
#include "melody/melody.h"
#include "nivra/logging.h"
#include "session/loggingsession.h"
#include "views/guibuffers.h"

#include <cstring>

namespace nivra_ui {

namespace {

const char* const REMOVAL_LOCK_HOLDER = "vantel: Remove sessions";
// A refused release after meltra answered, and after it did not.
const char* const REMOVAL_UNLOCK_REFUSED = "Failed to unlock device after session(s) removal.";
const char* const FAILED_REMOVAL_UNLOCK_REFUSED = "Failed to unlock device after failed session(s) removal.";
// Seconds from 1970-01-01 to 2000-01-01, where the DSP's clock counts from.
constexpr qint64 DSP_EPOCH_OFFSET_S = 946684800;

} // namespace

// The lock record is filled in before any request can use it. The timer is single-shot, so one
// removal times out at most once.
MeltraRequestsClient::MeltraRequestsClient(ipc::IpcClient& client, ipc::DeviceLockServer& lockServer)
    : m_client(client), m_lockServer(lockServer), m_removalLock()
{
    resetRemovalLock();
    m_removalTimer.setSingleShot(true);
    m_removalTimer.setInterval(REMOVAL_TIMEOUT_MS);
    connect(&m_removalTimer, &QTimer::timeout, this, &MeltraRequestsClient::removeSessionsTimeout);
}

// The server writes its answer into the caller's record, so the record can differ afterwards even
// when the lock is refused.
bool MeltraRequestsClient::lockDevice(ipc::LOCK_DEVICE& record)
{
    m_lockServer.lockDevice(record);
    return record.result != 0;
}

void MeltraRequestsClient::sessionsRemoved()
{
    // Stopped first so that the timeout cannot release the lock a second time. An answer that
    // comes after the timeout finds no removal in progress and releases nothing.
    m_removalTimer.stop();
    if (isRemovingSessions())
        releaseRemovalLock(REMOVAL_UNLOCK_REFUSED);
}

void MeltraRequestsClient::resetRemovalLock()
{
    std::memset(&m_removalLock, 0, sizeof(m_removalLock));
    // Copying at most HOLDER_SIZE - 1 characters into the zeroed record leaves the last byte as
    // terminator. The zeroed lock field also makes isRemovingSessions() false.
    std::strncpy(m_removalLock.holder, REMOVAL_LOCK_HOLDER, ipc::LOCK_DEVICE::HOLDER_SIZE - 1);
    m_removalLock.type = ipc::LOCK_TYPE_WITHOUT_SCREEN;
}

void MeltraRequestsClient::releaseRemovalLock(const char* refusal)
{
    // The same call locks and unlocks; 0 in this field asks for the release. A refusal is logged,
    // but the removal still counts as over, so a later one can be tried.
    m_removalLock.lock = 0;
    if (!lockDevice(m_removalLock))
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN, refusal);
    // The server writes its holder into a refused record; start afresh.
    resetRemovalLock();
}

void MeltraRequestsClient::removeSessionsTimeout()
{
    NLOG_WARN(nivra::loggers::NIVRA_UI, "Response for removeSessions() didn't come, forcibly unlocking device lock.");
    releaseRemovalLock(FAILED_REMOVAL_UNLOCK_REFUSED);
}

bool MeltraRequestsClient::setDspConfig(const kova::KOVA_DSP_CONFIG& config)
{
    return m_client.postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config);
}

bool MeltraRequestsClient::setAndSynchronizeDateTime(const QDateTime& utc)
{
    NLOG_INFO(nivra::loggers::VANTEL, "UTC date and time changed to " << utc.toString(Qt::TextDate));
    kova::KOVA_DATE_TIME time{};
    // The DSP counts from 2000, so 2000-01-02 00:00:00 UTC, 946771200 Unix seconds, is sent as
    // 86400. The unsigned 32-bit field covers times from 2000 into 2136; fractions of a second are
    // dropped.
    time.seconds = static_cast<uint32_t>(utc.toSecsSinceEpoch() - DSP_EPOCH_OFFSET_S);
    time.microseconds = 0;
    return m_client.postRequest(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, time);
}

// The buffer is marked first so that the screens react without waiting for the service. The
// message carries the caller's session, not the buffer's copy after prepareForStart().
bool MeltraRequestsClient::startLoggingSession(const session::LoggingSession& session)
{
    {
        thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
        if (LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance()) {
            buffer->getData().copyFrom(session);
            buffer->getData().prepareForStart();
            buffer->localChange = true;
            buffer->localChangeMessage = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;
            // Emitted with the class lock held, so directly connected slots run under it.
            emit buffer->updated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
        }
    }
    NLOG_INFO(nivra::loggers::VANTEL, "Sending a request to start the session " << session.getName() << ".");
    ipc::IpcMessage message(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(session);
    const bool posted = m_client.sendRequestAsZmqMessage(message);
    // Scheduled even when posting failed, so the status is asked for in either case.
    QTimer::singleShot(START_STATUS_DELAY_MS, this, &MeltraRequestsClient::requestLoggingSessionStatus);
    return posted;
}

void MeltraRequestsClient::requestLoggingSessionStatus()
{
    if (!m_client.postRequest(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS))
        NLOG_ERROR(nivra::loggers::VANTEL, "Falied to post a request to get session status");
}

// The reason goes to the log only; the request itself carries no payload.
bool MeltraRequestsClient::stopLoggingSession(QString reason)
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
    const bool posted = m_client.postRequest(ipc::IPC_MSG_STOP_LOGGING_SESSION);
    QTimer::singleShot(STOP_STATUS_DELAY_MS, this, &MeltraRequestsClient::requestLoggingSessionStatus);
    return posted;
}

bool MeltraRequestsClient::modifySessionFields(const session::SESSION_MODIFICATION_DATA& data)
{
    ipc::IpcMessage message(ipc::IPC_MSG_MODIFY_SESSION_FIELDS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(data);
    return m_client.sendRequestAsZmqMessage(message);
}

bool MeltraRequestsClient::modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data)
{
    ipc::IpcMessage message(ipc::IPC_MSG_MODIFY_SESSION_OVERVIEW, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(data);
    return m_client.sendRequestAsZmqMessage(message);
}

bool MeltraRequestsClient::setSessionConfig(const session::LoggingSession& session)
{
    ipc::IpcMessage message(ipc::IPC_MSG_SET_SESSION_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(session);
    return m_client.sendRequestAsZmqMessage(message);
}

bool MeltraRequestsClient::removeSessions(const QStringList& names)
{
    if (isRemovingSessions()) {
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Asynchronous removeSessions() was alread invoked, cannot invoke new one "
                                             "without receiving response from Meltra first!");
        return false;
    }
    // Setting the field both asks for the lock and marks the removal as running, which is why each
    // failure below has to clear the record again.
    m_removalLock.lock = 1;
    if (!lockDevice(m_removalLock)) {
        NLOG_WARN(nivra::loggers::MEMORY_SCREEN, "Failed to lock device in order to remove session(s).");
        melody::Melody().playDoubleBeep();
        resetRemovalLock();
        return false;
    }
    ipc::IpcMessage message(ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    message.appendSerialized(names);
    if (m_client.sendRequestAsZmqMessage(message)) {
        // Started only once the request is out; from here sessionsRemoved() or the timeout gives
        // the lock back.
        m_removalTimer.start();
        return true;
    }
    NLOG_WARN(nivra::loggers::MEMORY_SCREEN, "Failed to send request to remove session(s).");
    releaseRemovalLock(FAILED_REMOVAL_UNLOCK_REFUSED);
    return false;
}

bool MeltraRequestsClient::setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config)
{
    if (!m_client.postRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, config))
        return false;
    // Remembered only after a successful post, so a failed one leaves the earlier state alone.
    // Starting the timer again gives each new configuration its full waiting time.
    m_sentInstrumentConfig = config;
    m_sentInstrumentConfigAge.start();
    return true;
}

// Lets a page build its next change on what was just sent, so that a second quick change does not
// undo the first. At 9999 ms without a report the sent configuration is still returned, at 10000
// ms the buffered one.
nivra_system::INSTRUMENT_CONFIG MeltraRequestsClient::instrumentConfigToChange() const
{
    const nivra_system::INSTRUMENT_CONFIG buffered = MeltraRequests::instrumentConfigToChange();
    if (!m_sentInstrumentConfigAge.isValid())
        return buffered;
    // Once reported back (or given up on), later changes by other programs
    // reach the pages through the buffer again.
    if (std::memcmp(&buffered, &m_sentInstrumentConfig, sizeof buffered) == 0 ||
        m_sentInstrumentConfigAge.elapsed() >= UNREPORTED_CONFIG_MS) {
        // An invalid timer means nothing is awaited; it is mutable because this const method ends
        // the wait.
        m_sentInstrumentConfigAge.invalidate();
        return buffered;
    }
    return m_sentInstrumentConfig;
}

bool MeltraRequestsClient::resetToFactoryDSPandARM()
{
    const bool posted = m_client.postRequest(ipc::IPC_MSG_RESET_TO_FACTORY);
    if (posted)
        NLOG_INFO(nivra::loggers::VANTEL, "Reset Instrument request sent successfully !");
    else
        NLOG_INFO(nivra::loggers::VANTEL, "Reset Instrument request sent failed !");
    return posted;
}

bool MeltraRequestsClient::requestConnectionVerification(const char* argument)
{
    ipc::IpcMessage message(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    // Takes exactly four bytes, so the argument must point to at least four readable ones; no
    // terminator is looked for.
    message.payload().append(argument, 4);
    return m_client.sendRequestAsZmqMessage(message);
}

} // namespace nivra_ui
