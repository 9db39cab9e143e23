#pragma once

// The ends of a process that is started again when it ends, counted over
// a window of time that moves on: an end older than the window no longer
// counts, so that a process that ends now and then over days is started
// again each time, and one that keeps ending is not.

#include <cstddef>
#include <deque>

class RecentEnds
{
public:
    explicit RecentEnds(long windowMs) : windowMs(windowMs) {}
    // An end at AT_MS (on a monotonic clock): how many ends, this one
    // included, fall within the window that ends with it.
    size_t add(long atMs);

private:
    const long windowMs;
    std::deque<long> ends;
};
