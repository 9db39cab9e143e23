#pragma once

// How many lines one kind of thing done to the run from inside may print:
// the first few within a window of time each named, the rest only counted
// and told in one line when that window ends, so that a writer or a
// sender in a loop cannot flood the run's output.

#include <cstddef>

class LineBudget
{
public:
    LineBudget(size_t named, long windowMs) : named(named), windowMs(windowMs) {}
    // One more thing at AT_MS (on a monotonic clock), of BYTES: whether it
    // is named; one that is not is counted.
    bool take(long atMs, size_t bytes = 0);
    // When the window with things counted in it ends (ms), -1 when none
    // is counted.
    long countedUntil() const { return counted > 0 ? since + windowMs : -1; }
    // At AT_MS: once the window has ended, how many things and bytes it
    // counted unnamed (0 when none), and the next window begins with the
    // next thing.
    size_t close(long atMs, size_t* bytes = nullptr);

private:
    const size_t named;
    const long windowMs;
    bool open = false;
    long since = 0;
    size_t taken = 0;
    size_t counted = 0;
    size_t countedBytes = 0;
};
