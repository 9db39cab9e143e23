#include "session/longtimer.h"

#include "nivra/logging.h"
#include "session/sessionclock.h"

#include <QTimer>

namespace session {

LongTimer::LongTimer(QObject* parent)
    : QObject(parent), m_interval(0), m_remaining(0), m_running(false), m_startedAt(0), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(false);
    // A coarse timer may end a run by up to 5 % early: over a day that is
    // more than an hour, and a session would close before its last record.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LongTimer::onShortTimerTimeout);
}

void LongTimer::start(nivra::IntervalMSec interval)
{
    m_timer->stop();
    // A child timer cannot run a negative interval, so such a measurement
    // would never end: it ends at once instead.
    if (interval < 0)
        interval = 0;
    m_interval = interval;
    m_remaining = interval;
    m_running = true;
    m_startedAt = monotonicMSecs();
    NLOG_INFO(nivra::loggers::LONG_TIMER, "Started long timer with interval " << interval << " msec.");
    onShortTimerTimeout();
}

void LongTimer::onShortTimerTimeout()
{
    if (m_remaining == 0) {
        // The runs may still add up to less than the interval (a run that
        // ended early): the rest is run before the measurement ends.
        const nivra::IntervalMSec left = m_running ? m_interval - (monotonicMSecs() - m_startedAt) : 0;
        if (left > 0) {
            m_timer->start(int(qMin(left, MAX_SHORT_INTERVAL_MSEC)));
            return;
        }
        stop();
        return;
    }
    if (m_remaining <= MAX_SHORT_INTERVAL_MSEC) {
        m_timer->start(int(m_remaining));
        m_remaining = 0;
        return;
    }
    m_remaining -= MAX_SHORT_INTERVAL_MSEC;
    if (!m_timer->isActive())
        m_timer->start(int(MAX_SHORT_INTERVAL_MSEC));
}

void LongTimer::stop()
{
    m_timer->stop();
    NLOG_INFO(nivra::loggers::LONG_TIMER, "Long timer with interval " << m_interval << " msec was stopped.");
    m_interval = 0;
    m_remaining = 0;
    m_running = false;
    emit timeout();
}

int LongTimer::getShortInterval() const
{
    return m_timer->interval();
}

} // namespace session
