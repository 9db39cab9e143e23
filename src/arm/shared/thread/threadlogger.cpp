/*
 * Hands out the process-wide map of logging threads and its lock; neither accessor locks, so
 * callers hold the lock while using the map.
 */
#include "thread/threadlogger.h"

#include "nivra/logging.h"
#include "thread/mutex.h"
#include "thread/processwide.h"

#include <cstdlib>

namespace thread {

ThreadLogger::~ThreadLogger() = default;

Lockable& ThreadLogger::getClassLock()
{
    return processWideObject<ThreadLogger, Mutex>(false);
}

ThreadLogger::THREAD_MAP& ThreadLogger::getThreadByScope()
{
    return processWideObject<ThreadLogger, THREAD_MAP>();
}

} // namespace thread
