#include "thread/threadlogger.h"

#include "shared/logging.h"
#include "thread/processwide.h"
#include "thread/mutex.h"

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
