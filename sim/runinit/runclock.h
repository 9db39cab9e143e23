#pragma once

// The monotonic clock and the timers of the run's first process and its
// process 1.

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace runclock {

inline long nowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

inline long elapsedMs(const timespec& since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// TIMER set to go off once, AFTER_MS from now; disarmed for a negative one.
inline void arm(int timer, long afterMs)
{
    itimerspec at{};
    if (afterMs >= 0) {
        at.it_value.tv_sec = afterMs / 1000;
        at.it_value.tv_nsec = (afterMs % 1000) * 1000000 + 1;
    }
    timerfd_settime(timer, 0, &at, nullptr);
}

// What has gone off of a timer read, so that it is not seen again.
inline void drainTimer(int timer)
{
    uint64_t expirations;
    while (read(timer, &expirations, sizeof expirations) > 0) {
    }
}

} // namespace runclock
