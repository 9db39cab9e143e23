#pragma once

#include "thread/lockable.h"

namespace thread {

// One class-wide value in seconds, shared by every user in the process. It
// starts at 15, or at 0 when the process runs under a debugger (GDB set in
// the environment at start), where 0 stands for a year: stopping at a
// breakpoint must not make waits run out.
class Lock
{
public:
    static constexpr int DEFAULT_VALUE = 15;
    static constexpr int UNLIMITED_SECONDS = 365 * 24 * 60 * 60;

    static Lockable& getClassLock();
    // Stores `value` and returns the one it replaced.
    static int setClassValue(int value);
    static int getClassValue();

private:
    static int s_classValue;
};

} // namespace thread
