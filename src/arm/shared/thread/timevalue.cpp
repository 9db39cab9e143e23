/*
 * Keeps one timestamp per object behind its own mutex and does the timespec arithmetic for it. The
 * constructors go through init(), which fixes the clock and creates the mutex; the instance
 * methods then work on m_time under that mutex and leave clock reading, conversion and comparison
 * to static helpers that take no lock. A time of zero doubles as the unset state, so a cleared
 * value and a new one given no time both read as not set.
 */
#include "thread/timevalue.h"

namespace thread {

namespace {

// Holds the mutex for a scope, so an early return such as the one in getRemainingMicroseconds()
// unlocks too.
class Locker
{
public:
    explicit Locker(pthread_mutex_t* m) : m_m(m) { pthread_mutex_lock(m_m); }
    ~Locker() { pthread_mutex_unlock(m_m); }

private:
    pthread_mutex_t* m_m;
};

clockid_t posixClock(int32_t id)
{
    return id == TimeValue::REALTIME ? CLOCK_REALTIME : CLOCK_MONOTONIC;
}

} // namespace

void TimeValue::init(int clockId)
{
    m_time.tv_sec = 0;
    m_time.tv_nsec = 0;
    // An unknown id falls back to the monotonic clock, the same choice posixClock() makes for the
    // static calls.
    m_clockId = (clockId == REALTIME || clockId == MONOTONIC) ? clockId : MONOTONIC;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

TimeValue::TimeValue(int clockId, bool now)
{
    init(clockId);
    if (now)
        getClockTime(m_clockId, &m_time);
}

TimeValue::TimeValue(int clockId, const timespec& time)
{
    init(clockId);
    m_time = time;
}

TimeValue::TimeValue(int clockId, const timeval& time)
{
    init(clockId);
    m_time = fromTimeval(time);
}

TimeValue::TimeValue(int clockId, int32_t seconds)
{
    init(clockId);
    m_time.tv_sec = seconds;
}

TimeValue::~TimeValue()
{
    pthread_mutex_destroy(&m_mutex);
}

void TimeValue::clear()
{
    Locker l(&m_mutex);
    m_time.tv_sec = 0;
    m_time.tv_nsec = 0;
}

bool TimeValue::isSet()
{
    Locker l(&m_mutex);
    return m_time.tv_sec != 0 || m_time.tv_nsec != 0;
}

bool TimeValue::isZero()
{
    return !isSet();
}

void TimeValue::setNow()
{
    Locker l(&m_mutex);
    getClockTime(m_clockId, &m_time);
}

void TimeValue::addTo(timespec& time, double seconds)
{
    const auto whole = static_cast<long>(seconds);
    time.tv_sec += whole;
    time.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1000.0 * 1000.0 * 1000.0);
    // One carry is enough while both nanosecond parts are below a second: 2 s 500000000 ns plus
    // 1.75 gives 3 s 1250000000 ns, which becomes 4 s 250000000 ns.
    if (time.tv_nsec >= 1000000000L) {
        time.tv_sec += 1;
        time.tv_nsec -= 1000000000L;
    }
}

void TimeValue::setFromNow(double seconds)
{
    Locker l(&m_mutex);
    getClockTime(m_clockId, &m_time);
    addTo(m_time, seconds);
}

void TimeValue::add(double seconds)
{
    Locker l(&m_mutex);
    addTo(m_time, seconds);
}

int32_t TimeValue::getRemainingMicroseconds()
{
    Locker l(&m_mutex);
    timespec now;
    getClockTime(m_clockId, &now);
    // A time that is reached or past gives 0, so the result is not negative for an expired
    // deadline.
    if (compare(now, m_time) != 1)
        return 0;
    const timeval n = toTimeval(now);
    const timeval s = toTimeval(m_time);
    int32_t sec = static_cast<int32_t>(s.tv_sec - n.tv_sec);
    int32_t usec = static_cast<int32_t>(s.tv_usec - n.tv_usec);
    // Borrows a second: from 10 s 900000 us to 12 s 100000 us the differences are 2 and -800000,
    // which become 1 and 200000, hence 1200000.
    if (usec < 0) {
        sec -= 1;
        usec += 1000000;
    }
    return sec * 1000000 + usec;
}

bool TimeValue::isBefore(TimeValue& other)
{
    // The other time is copied before this object's lock is taken. The two locks are thus not held
    // together, and two threads comparing the same pair in opposite directions cannot deadlock.
    const timespec o = other.getTimespec();
    Locker l(&m_mutex);
    return compare(m_time, o) == 1;
}

bool TimeValue::isAfter(TimeValue& other)
{
    const timespec o = other.getTimespec();
    Locker l(&m_mutex);
    return compare(m_time, o) == -1;
}

bool TimeValue::isEqual(TimeValue& other)
{
    const timespec o = other.getTimespec();
    Locker l(&m_mutex);
    return compare(m_time, o) == 0;
}

const timespec& TimeValue::getTimespec()
{
    Locker l(&m_mutex);
    return m_time;
}

double TimeValue::getClockTime(int clockId, timespec* out)
{
    timespec t{0, 0};
    clock_gettime(posixClock(clockId), &t);
    if (out)
        *out = t;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1000.0 / 1000.0 / 1000.0;
}

double TimeValue::getClockSeconds(int clockId)
{
    return getClockTime(clockId, nullptr);
}

double TimeValue::getClockTimeval(int clockId, timeval* out)
{
    timespec t;
    const double seconds = getClockTime(clockId, &t);
    if (out)
        *out = toTimeval(t);
    return seconds;
}

timeval TimeValue::toTimeval(const timespec& time)
{
    timeval tv;
    tv.tv_sec = time.tv_sec;
    tv.tv_usec = time.tv_nsec / 1000;
    return tv;
}

timespec TimeValue::fromTimeval(const timeval& time)
{
    timespec ts;
    ts.tv_sec = time.tv_sec;
    ts.tv_nsec = time.tv_usec * 1000;
    return ts;
}

int TimeValue::compare(const timespec& a, const timespec& b)
{
    if (a.tv_sec != b.tv_sec)
        return a.tv_sec < b.tv_sec ? 1 : -1;
    if (a.tv_nsec != b.tv_nsec)
        return a.tv_nsec < b.tv_nsec ? 1 : -1;
    return 0;
}

} // namespace thread
