/*
 * Adds, subtracts and compares time stamps of seconds and microseconds, and derives durations,
 * ratios and the earlier or later of two valid times from them. Sums and differences carry between
 * the two fields so that microseconds end up in 0 to 999999. The duration helpers build on the
 * subtraction and so inherit its floor at zero.
 */
#include "session/kovadatetimearithmetic.h"

namespace {
constexpr uint32_t USECS_PER_SEC = 1000000u;
}

namespace kova {

KOVA_DATE_TIME operator+(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    KOVA_DATE_TIME r = a;
    r += b;
    return r;
}

KOVA_DATE_TIME& operator+=(KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    a.seconds += b.seconds;
    // Added in 64 bits so that the sum cannot wrap before the carry: {1, 700000} + {2, 600000}
    // gives 1300000 microseconds and ends as {4, 300000}.
    uint64_t us = uint64_t(a.microseconds) + b.microseconds;
    while (us > USECS_PER_SEC - 1) {
        us -= USECS_PER_SEC;
        ++a.seconds;
    }
    a.microseconds = static_cast<uint32_t>(us);
    return a;
}

KOVA_DATE_TIME operator-(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    int64_t s = int64_t(a.seconds) - int64_t(b.seconds);
    int64_t us = int64_t(a.microseconds) - int64_t(b.microseconds);
    while (us > int64_t(USECS_PER_SEC) - 1) {
        us -= USECS_PER_SEC;
        ++s;
    }
    // Borrows from the seconds: {5, 200000} - {3, 500000} starts as 2 s and -300000 us and becomes
    // {1, 700000}.
    while (us < 0) {
        us += USECS_PER_SEC;
        --s;
    }
    // Must follow the borrow, which can itself make the seconds negative: {3, 0} - {3, 1} reaches
    // -1 s here and gives {0, 0}.
    if (s < 0)
        return KOVA_DATE_TIME{0u, 0u};
    return KOVA_DATE_TIME{static_cast<uint32_t>(s), static_cast<uint32_t>(us)};
}

bool operator!=(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    return !(a == b);
}

} // namespace kova

namespace session {

bool isLaterThan(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b)
{
    return b < a;
}

double secondsBetweenDouble(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b)
{
    const kova::KOVA_DATE_TIME d = a - b;
    return double(d.seconds) + double(d.microseconds) / 1000000.0;
}

float durationRatio(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b)
{
    const float fa = static_cast<float>(double(a.seconds) + double(a.microseconds) / 1000000.0);
    const float fb = static_cast<float>(double(b.seconds) + double(b.microseconds) / 1000000.0);
    return fa / fb;
}

float intervalCount(uint32_t interval, const kova::KOVA_DATE_TIME& begin, const kova::KOVA_DATE_TIME& end)
{
    // The count keeps its fraction: 450 s at an interval of 300 gives 1.5. An end before the begin
    // gives 0 for a nonzero interval.
    return static_cast<float>(secondsBetweenDouble(end, begin)) / static_cast<float>(interval);
}

kova::KOVA_DATE_TIME earliestValidTime(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b)
{
    // Validity is checked first because a plain minimum would prefer an unset time, which sorts
    // before the valid ones.
    const bool va = isLaterThan(a, kova::DEFAULT_NIVRA_DATE_TIME);
    const bool vb = isLaterThan(b, kova::DEFAULT_NIVRA_DATE_TIME);
    if (va && vb)
        return a < b ? a : b;
    if (va)
        return a;
    if (vb)
        return b;
    return kova::DEFAULT_NIVRA_DATE_TIME;
}

kova::KOVA_DATE_TIME latestValidTime(const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b)
{
    const bool va = isLaterThan(a, kova::DEFAULT_NIVRA_DATE_TIME);
    const bool vb = isLaterThan(b, kova::DEFAULT_NIVRA_DATE_TIME);
    if (va && vb)
        return b < a ? a : (a == b ? a : b);
    if (va)
        return a;
    if (vb)
        return b;
    return kova::DEFAULT_NIVRA_DATE_TIME;
}

} // namespace session
