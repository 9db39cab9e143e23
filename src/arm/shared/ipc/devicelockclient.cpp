/*
 * Asks the user interface for the device lock and turns its answer into a LOCK_RESULT. Each
 * operation sets the flags of the one m_lockRecord, then executeLockAction adds the owner and
 * transferLockData exchanges the record. The answer overwrites the request in the same record, so
 * the result is read from there, and getLockOwner later reports the holder it names without asking
 * again.
 */
#include "ipc/devicelockclient.h"

#include "ipc/ipcclienttimeouthandler.h"
#include "nivra/logging.h"

#include <algorithm>
#include <cstring>

namespace ipc {

DeviceLockClient::DeviceLockClient(ipc::IpcClientTimeoutHandler* timeoutHandler)
    : m_timeoutHandler(timeoutHandler)
    , m_lockRecord()
    , m_answers(nivra::loggers::DEVICE_LOCK_CLIENT, nivra::LOG_LEVEL_INFO)
{
}

void DeviceLockClient::countRepeatedAnswers(bool counted)
{
    m_countRepeats = counted;
}

void DeviceLockClient::logAnswer(const QString& line)
{
    const std::string text = line.toStdString();
    if (m_countRepeats)
        m_answers.write(text, text);
    else
        NLOG_INFO(nivra::loggers::DEVICE_LOCK_CLIENT, text);
}

LOCK_RESULT DeviceLockClient::lock(ipc::LOCK_TYPE type, const QString& owner)
{
    m_lockRecord.queryOnly = 0;
    m_lockRecord.lock = 1;
    m_lockRecord.type = type;
    return executeLockAction(owner);
}

LOCK_RESULT DeviceLockClient::unlock(const QString& owner)
{
    m_lockRecord.queryOnly = 0;
    m_lockRecord.lock = 0;
    m_lockRecord.type = ipc::LOCK_TYPE_UNSPECIFIED;
    return executeLockAction(owner);
}

// False also when the exchange failed, so false does not prove that the owner lacks the lock.
bool DeviceLockClient::isLockedBy(const QString& owner)
{
    m_lockRecord.queryOnly = 1;
    m_lockRecord.lock = 0;
    m_lockRecord.type = ipc::LOCK_TYPE_UNSPECIFIED;
    return executeLockAction(owner) == LOCK_RESULT_LOCKED_BY_ME;
}

bool DeviceLockClient::isLocked()
{
    m_lockRecord.queryOnly = 1;
    m_lockRecord.lock = 0;
    m_lockRecord.type = ipc::LOCK_TYPE_UNSPECIFIED;
    const LOCK_RESULT result = executeLockAction(QString::fromLatin1(QUERY_OWNER));
    // Both results mean locked: the question goes out under QUERY_OWNER, so a real holder normally
    // shows as another one. A failed exchange gives false, as an unlocked device does.
    return result == LOCK_RESULT_LOCKED_BY_ME || result == LOCK_RESULT_LOCKED_BY_OTHER;
}

void DeviceLockClient::getLockOwner(QString& owner) const
{
    owner = holderText();
}

QString DeviceLockClient::holderText() const
{
    const char* holder = m_lockRecord.holder;
    // strnlen stops at the end of the field, so a holder that fills it without a terminator is
    // still read within bounds.
    return QString::fromUtf8(holder, int(strnlen(holder, sizeof(m_lockRecord.holder))));
}

bool DeviceLockClient::transferLockData()
{
    if (!m_timeoutHandler->sendRequest(ipc::IPC_MSG_LOCK_DEVICE, m_lockRecord, true)) {
        // A program that stops waits no longer for the user interface,
        // which may have ended first: the caller says so.
        if (!m_timeoutHandler->waitsCut())
            NLOG_ERROR(nivra::loggers::DEVICE_LOCK_CLIENT, "Unable to transfer lock data. Bailing out.");
        return false;
    }
    // On success the server's answer replaces the request, holder included.
    if (!m_timeoutHandler->getSynchronousResponseData(m_lockRecord)) {
        NLOG_ERROR(nivra::loggers::DEVICE_LOCK_CLIENT, "Failed to retrieve synchronous response data.");
        return false;
    }
    return true;
}

LOCK_RESULT DeviceLockClient::executeLockAction(const QString& owner)
{
    const QByteArray text = owner.toUtf8();
    // The record still carries the holder of the last answer. Clearing the whole field first
    // removes its rest, and copying at most one byte less than the field keeps a terminator.
    std::memset(m_lockRecord.holder, 0, sizeof(m_lockRecord.holder));
    std::memcpy(m_lockRecord.holder, text.constData(),
                std::min(size_t(text.size()), sizeof(m_lockRecord.holder) - 1));

    if (!transferLockData()) {
        if (m_timeoutHandler->waitsCut()) {
            // A connection whose lock request the stop cut short still
            // releases the lock at its end, unanswered too: one line says it.
            if (owner != m_ownerLeftAtStop)
                NLOG_INFO(nivra::loggers::DEVICE_LOCK_CLIENT,
                          "The program stops: the device lock request of " << owner
                              << " was left without an answer from the user interface.");
            // Remembered so that a second unanswered request of the same owner stays silent, while
            // another owner's still gets its line.
            m_ownerLeftAtStop = owner;
        } else {
            NLOG_ERROR(nivra::loggers::DEVICE_LOCK_CLIENT, "Failed to send and retrieve IPC_MSG_LOCK_DEVICE message.");
        }
        return LOCK_RESULT_FAILED;
    }

    // The lock server leaves queryOnly as it was sent, so it still tells which kind of request
    // this answers. For a lock or unlock request, result 0 is a refusal and the holder field then
    // names who has the lock; otherwise the lock field tells whether the lock was taken or
    // released.
    if (m_lockRecord.queryOnly == 0) {
        if (m_lockRecord.result == 0) {
            logAnswer("LOCK Request: Locked by other: " + holderText());
            return LOCK_RESULT_LOCKED_BY_OTHER;
        }
        if (m_lockRecord.lock != 0) {
            logAnswer("LOCK Response: Locked by me: " + owner);
            return LOCK_RESULT_LOCKED_BY_ME;
        }
        logAnswer(QStringLiteral("LOCK Response: Unlocked."));
        return LOCK_RESULT_UNLOCKED;
    }
    // A query is decided by the lock and holder fields alone. Example: asked under "Query" while
    // "PC1" holds the lock, lock is 1 and the holder differs from the owner, which gives
    // LOCK_RESULT_LOCKED_BY_OTHER.
    if (m_lockRecord.lock != 0) {
        if (owner == holderText()) {
            logAnswer("LOCK Query: Locked by me: " + owner);
            return LOCK_RESULT_LOCKED_BY_ME;
        }
        logAnswer("LOCK Query: Locked by other: " + holderText());
        return LOCK_RESULT_LOCKED_BY_OTHER;
    }
    logAnswer(QStringLiteral("LOCK Query: Not locked."));
    return LOCK_RESULT_UNLOCKED;
}

} // namespace ipc
