#include "ipc/refusalrun.h"

namespace ipc {

RefusalRun::Line RefusalRun::refuse(qint64 now, int intervalMsec)
{
    ++m_unreported;
    if (!m_refusing) {
        m_refusing = true;
        // Refused again right after a count: the same flood goes on and is
        // counted on, its next count due an interval after the last.
        if (countedRecently(now, intervalMsec))
            return Line::None;
        m_reportedAt = now;
        return Line::Opening;
    }
    return now - m_reportedAt >= intervalMsec ? Line::Count : Line::None;
}

// A party that only got a place free is still in its run, so that a flood
// that goes on costs no line per message let through. One faster than the
// service catches up whenever the service has worked off its whole share;
// within an interval after a count that is the flood going on, not its end.
RefusalRun::Line RefusalRun::caughtUp(qint64 now, int intervalMsec)
{
    if (!m_refusing || countedRecently(now, intervalMsec))
        return Line::None;
    m_refusing = false;
    return Line::Count;
}

int RefusalRun::takeCount(qint64 now)
{
    const int count = m_unreported;
    if (count > 0)
        m_countedAt = now;
    m_unreported = 0;
    m_reportedAt = now;
    return count;
}

bool RefusalRun::countedRecently(qint64 now, int intervalMsec) const
{
    return m_countedAt >= 0 && now - m_countedAt < intervalMsec;
}

} // namespace ipc
