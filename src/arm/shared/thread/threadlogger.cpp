#include "thread/threadlogger.h"

#include "shared/logging.h"
#include "thread/mutex.h"

#include <cstdlib>

namespace thread {

ThreadLogger::~ThreadLogger() = default;

Lockable& ThreadLogger::getClassLock()
{
    try {
        static Mutex* const lock = new Mutex(false);
        return *lock;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

ThreadLogger::THREAD_MAP& ThreadLogger::getThreadByScope()
{
    try {
        static THREAD_MAP* const threads = new THREAD_MAP;
        return *threads;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace thread
