#pragma once

#include "ipc/lockdevice.h"
#include "shared/repeatedlog.h"

#include <QString>

namespace ipc {

class IpcClientTimeoutHandler;

enum LOCK_RESULT {
    LOCK_RESULT_FAILED = 0,       // no answer could be exchanged
    LOCK_RESULT_LOCKED_BY_ME = 1, // the given owner holds the lock
    LOCK_RESULT_LOCKED_BY_OTHER = 2,
    LOCK_RESULT_UNLOCKED = 3,
};

// The client end of the device lock that the user interface keeps: asks
// whether the device is locked, takes the lock under an owner text, renews
// and releases it. Each operation but getLockOwner is one patient request,
// so it may block for the handler's whole wait. The server alone knows who
// holds the lock; this object keeps only the last answer.
//
// Used by one thread at a time.
class DeviceLockClient
{
public:
    // The owner of the question of isLocked().
    static constexpr const char* QUERY_OWNER = "Query";

    // `timeoutHandler` (towards the user interface) is not owned.
    explicit DeviceLockClient(ipc::IpcClientTimeoutHandler* timeoutHandler);

    // Takes or renews the lock.
    LOCK_RESULT lock(ipc::LOCK_TYPE type, const QString& owner);
    LOCK_RESULT unlock(const QString& owner);
    bool isLockedBy(const QString& owner);
    bool isLocked();
    // The holder of the last answer: who refused us.
    void getLockOwner(QString& owner) const;
    // A client that every PC connection's end makes release the lock: a
    // connect/close flood would repeat the same answer line for each, so
    // an answer repeated within an interval is counted instead of written.
    void countRepeatedAnswers(bool counted);

    // Sends the request prepared in the record under `owner` (cut to 63
    // bytes of UTF-8) and decides on the answer.
    LOCK_RESULT executeLockAction(const QString& owner);
    // One exchange of the record; on failure it still holds the request.
    bool transferLockData();

private:
    QString holderText() const;
    void logAnswer(const QString& line);

    ipc::IpcClientTimeoutHandler* m_timeoutHandler;
    ipc::LOCK_DEVICE m_lockRecord;
    bool m_countRepeats = false;
    // The owner whose request was last left unanswered by the stop.
    QString m_ownerLeftAtStop;
    shared::RepeatedLog m_answers;
};

} // namespace ipc
