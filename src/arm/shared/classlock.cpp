/*
 * Creates the recursive mutexes that serve as class locks.
 */
#include "shared/classlock.h"

#include "nivra/logging.h"
#include "thread/mutex.h"

#include <cstdlib>
#include <new>

namespace shared {

thread::Lockable* createClassLock() noexcept
{
    try {
        return new thread::Mutex(true);
    } catch (...) {
        // An exception from the logging is swallowed here so that abort() is still reached.
        try {
            NLOG_UNEXPECTED_EXCEPTION();
        } catch (...) {
        }
        std::abort();
    }
}

} // namespace shared
