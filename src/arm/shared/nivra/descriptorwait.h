#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>

namespace nivra {

// Waits up to `ms` (0: not at all) for `fd` to become readable; true once it
// is. A stop descriptor is asked this way. A negative `fd` never becomes
// readable: the wait is then a plain pause.
inline bool readableWithin(int fd, int ms)
{
    struct pollfd entry = {fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0 && (entry.revents & POLLIN);
}

enum class Readiness
{
    Ready,
    TimedOut,
    Stopped,
    Failed,
};

// Waits until `fd` is ready for `events`, the stop descriptor `stopFd`
// (negative: none) is readable, or `limitMs` counted by `since` is over. A
// hang-up or error on `fd` counts as ready: the next read or write on it
// reports that.
inline Readiness readyWithin(int fd, short events, int stopFd, const QElapsedTimer& since, qint64 limitMs)
{
    for (;;) {
        const qint64 left = limitMs - since.elapsed();
        if (left <= 0)
            return Readiness::TimedOut;
        // poll() skips a negative descriptor.
        pollfd watched[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(watched, 2, int(std::min<qint64>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return Readiness::Failed;
        if (ready > 0)
            return watched[1].revents != 0 ? Readiness::Stopped : Readiness::Ready;
    }
}

} // namespace nivra
