#pragma once

#include <QtGlobal>

namespace ipc {

// What a service logs of one party's refused messages (its requests beyond
// its share, its answers beyond what it takes): the first refusal of a run
// at once, the refusals after it as a count, once per report interval and
// when the party has caught up, at most one count per interval, and what
// is still counted at the end. A flood so costs a few lines, not one per
// message. The owner writes the lines; times are milliseconds on its own
// monotonic clock.
class RefusalRun
{
public:
    enum class Line { None, Opening, Count };

    // One refusal at `now`: Opening when the owner logs it at once, Count
    // when a count is due (takeCount()).
    Line refuse(qint64 now, int intervalMsec);
    // Nothing of the party waits any more: Count when its run ends so. A
    // party that catches up within an interval after a count is still in
    // the same flood, which is counted on.
    Line caughtUp(qint64 now, int intervalMsec);
    // The refusals not written yet (0 for none), counted from here anew.
    int takeCount(qint64 now);

private:
    bool countedRecently(qint64 now, int intervalMsec) const;

    bool m_refusing = false;
    int m_unreported = 0;
    qint64 m_reportedAt = 0;
    // When the last count was written; -1 before the first.
    qint64 m_countedAt = -1;
};

} // namespace ipc
