/*
 * Keeps the device lock, with its holder as a text, and tells the user interface when it is taken
 * or released. lockDevice decides on a request and writes the answer into the same record. Each
 * granted lock starts m_timer, and forciblyUnlock frees the lock if the holder neither renews nor
 * releases it in time. The timer needs the event loop of the thread this object lives in.
 */
#include "ipc/devicelockserver.h"

#include "nivra/logging.h"

#include <algorithm>
#include <cstring>

namespace ipc {

DeviceLockServer::DeviceLockServer(IUserInterfaceLock* ui)
    : m_locked(false)
    , m_ui(ui)
    , m_forcedUnlockTimeoutMs(DEFAULT_FORCED_UNLOCK_TIMEOUT_MS)
{
    connect(&m_timer, &QTimer::timeout, this, &DeviceLockServer::forciblyUnlock);
}

DeviceLockServer::~DeviceLockServer()
{
    m_ui = nullptr;
    m_timer.stop();
}

// The holder of a request is only read up to the end of its field, so a
// record without a terminator cannot lead the server past it.
static QString holderOf(const ipc::LOCK_DEVICE& record)
{
    const void* end = std::memchr(record.holder, '\0', sizeof(record.holder));
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - record.holder)
                           : static_cast<int>(sizeof(record.holder));
    return QString::fromLatin1(record.holder, length);
}

void DeviceLockServer::writeCurrentHolder(ipc::LOCK_DEVICE& record) const
{
    const QByteArray text = m_holder.toUtf8();
    // Clears the requester's text first, so that nothing of a longer name remains behind a shorter
    // holder; the last byte stays zero as terminator.
    std::memset(record.holder, 0, sizeof(record.holder));
    std::memcpy(record.holder, text.constData(),
                std::min(static_cast<size_t>(text.size()), sizeof(record.holder) - 1));
}

void DeviceLockServer::lockDevice(ipc::LOCK_DEVICE& record)
{
    // A query changes neither the lock nor the timer, so asking does not prolong a lock.
    if (record.queryOnly) {
        record.lock = m_locked ? 1 : 0;
        writeCurrentHolder(record);
        record.result = 1;
    } else if (!m_holder.isEmpty() && m_holder != holderOf(record)) {
        // Refused: the requester learns the present holder, and that holder's timer runs on
        // untouched.
        record.lock = m_locked ? 1 : 0;
        writeCurrentHolder(record);
        record.result = 0;
    } else {
        m_locked = record.lock != 0;
        record.lock = m_locked ? 1 : 0;
        if (m_locked) {
            m_holder = holderOf(record);
            // Starting a running timer begins its interval anew, so a holder renews the lock by
            // asking for it again. The user interface is told of each renewal too.
            m_timer.start(m_forcedUnlockTimeoutMs);
        } else {
            m_holder.clear();
            m_timer.stop();
        }
        record.result = 1;
        if (m_ui) {
            if (m_locked)
                m_ui->uiLock(static_cast<ipc::LOCK_TYPE>(record.type));
            else
                m_ui->uiUnlock();
        }
    }
    NLOG_INFO(nivra::loggers::DEVICE_LOCK_SERVER, "LOCK_DEVICE Response"
                                                      << ", lock type: " << record.type
                                                      << ", lock holder: " << holderOf(record)
                                                      << ", lock status: " << static_cast<int>(record.lock)
                                                      << ", lock result: " << static_cast<int>(record.result));
}

void DeviceLockServer::forciblyUnlock()
{
    // A QTimer repeats unless told otherwise; stopping it makes this a single event for each lock.
    m_timer.stop();
    if (!m_locked) {
        NLOG_WARN(nivra::loggers::DEVICE_LOCK_SERVER, "Forcibly unlocking unlocked lock?!");
        return;
    }
    NLOG_INFO(nivra::loggers::DEVICE_LOCK_SERVER, "Unlocking device lock forcibly from \"" << m_holder << "\" holder.");
    m_holder.clear();
    m_locked = false;
    if (m_ui)
        m_ui->uiUnlock();
}

} // namespace ipc
