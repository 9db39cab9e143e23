#pragma once

#include "nivra/intervalmsec.h"

#include <QObject>

class QTimer;

namespace session {

// Measures one interval that may last far longer than a single QTimer run
// (a logging session of weeks) by cutting it into child runs of at most one
// day. timeout() comes exactly once per measurement: when the interval has
// passed, or from inside stop(); never before the interval has passed on
// the monotonic clock. Used on one thread only.
class LongTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr nivra::IntervalMSec MAX_SHORT_INTERVAL_MSEC = 86400000;

    explicit LongTimer(QObject* parent = nullptr);

    // (Re)starts the measurement. A negative interval ends at once, as a
    // planned end already passed does.
    void start(nivra::IntervalMSec interval);
    void stop();
    bool isActive() const { return m_running; }

    nivra::IntervalMSec getInterval() const { return m_interval; }
    // The child timer's current run in milliseconds (tests).
    int getShortInterval() const;

signals:
    void timeout();

public slots:
    void onShortTimerTimeout();

private:
    nivra::IntervalMSec m_interval;
    nivra::IntervalMSec m_remaining;
    bool m_running;
    // Monotonic milliseconds at the last start.
    qint64 m_startedAt;
    QTimer* m_timer;
};

} // namespace session
