/*
 * Passes each lock call through m_lockable to the object's own m_mutex, which is constructed
 * before the pointer to it is set.
 */
#include "thread/monitor.h"

namespace thread {

Monitor::Monitor(bool flag)
    : Lockable(flag)
    , m_mutex(flag)
    , m_lockable(&m_mutex)
{
}

Monitor::~Monitor() = default;

bool Monitor::lock()
{
    return m_lockable->lock();
}

bool Monitor::tryLock()
{
    return m_lockable->tryLock();
}

bool Monitor::unlock()
{
    return m_lockable->unlock();
}

} // namespace thread
