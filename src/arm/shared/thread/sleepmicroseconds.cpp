/*
 * Sleeps by nanosleep() and goes on with the unslept rest whenever a signal interrupts it.
 */
#include "thread/sleepmicroseconds.h"

#include <cerrno>

namespace thread {

timespec toSleepTime(unsigned microseconds)
{
    timespec time;
    // 2,500,000 becomes 2 s and 500,000,000 ns; the remainder keeps tv_nsec below one second.
    time.tv_sec = static_cast<time_t>(microseconds / 1000000U);
    time.tv_nsec = static_cast<long>(microseconds % 1000000U) * 1000L;
    return time;
}

int sleepMicroseconds(unsigned microseconds)
{
    timespec request = toSleepTime(microseconds);
    timespec remaining;
    while (::nanosleep(&request, &remaining) != 0) {
        if (errno != EINTR)
            return -1;
        request = remaining;
    }
    return 0;
}

} // namespace thread
