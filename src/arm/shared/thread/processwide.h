#pragma once

#include "nivra/logging.h"

#include <cstdlib>
#include <utility>

namespace thread {

// An object that lives as long as the process, made at its first use; the
// owner class tells apart the objects of the same type that two classes
// keep. It is never destroyed, so threads still running while the process
// exits can go on using it. A failure to make it leaves nothing to work
// with: it is logged and the process aborts.
template <class Owner, class T, class... Args>
T& processWideObject(Args&&... args)
{
    try {
        static T* const object = new T(std::forward<Args>(args)...);
        return *object;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace thread
