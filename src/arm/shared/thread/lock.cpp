/*
 * Guards one process-wide number of seconds with the class lock; a stored 0 is read as 365 days,
 * 31,536,000 seconds.
 */
#include "thread/lock.h"

#include "nivra/logging.h"
#include "thread/lockguard.h"
#include "thread/mutex.h"
#include "thread/processwide.h"

#include <cstdlib>

namespace thread {

int Lock::s_classValue = std::getenv("GDB") ? 0 : Lock::DEFAULT_VALUE;

Lockable& Lock::getClassLock()
{
    return processWideObject<Lock, Mutex>(false);
}

int Lock::setClassValue(int value)
{
    LockGuard guard(getClassLock());
    // The raw stored value is returned, so a 0 can be put back unchanged later.
    const int previous = s_classValue;
    s_classValue = value;
    return previous;
}

int Lock::getClassValue()
{
    LockGuard guard(getClassLock());
    return s_classValue == 0 ? UNLIMITED_SECONDS : s_classValue;
}

} // namespace thread
