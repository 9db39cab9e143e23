/*
 * Answers time queries from a replacement function if one is set and from the system otherwise;
 * the pointers are atomic, so they can be exchanged while another thread reads the time.
 */
#include "session/sessionclock.h"

#include <atomic>
#include <chrono>

namespace session {

namespace {
std::atomic<NowFunction> g_now{nullptr};
std::atomic<MonotonicFunction> g_monotonic{nullptr};
} // namespace

QDateTime currentUtc()
{
    // Loaded once, so the null test and the call see the same pointer.
    const NowFunction now = g_now.load();
    return now ? now().toUTC() : QDateTime::currentDateTimeUtc();
}

qint64 currentMSecsSinceEpoch()
{
    return currentUtc().toMSecsSinceEpoch();
}

void setNowFunction(NowFunction now)
{
    g_now.store(now);
}

qint64 monotonicMSecs()
{
    const MonotonicFunction monotonic = g_monotonic.load();
    if (monotonic)
        return monotonic();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void setMonotonicFunction(MonotonicFunction monotonic)
{
    g_monotonic.store(monotonic);
}

} // namespace session
