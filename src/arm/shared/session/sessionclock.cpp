#include "session/sessionclock.h"

#include <atomic>

namespace session {

namespace {
std::atomic<NowFunction> g_now{nullptr};
}

QDateTime currentUtc()
{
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

} // namespace session
