#pragma once

#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

namespace thread {

// A point in time on the realtime (0) or monotonic (1) clock, guarded by its
// own lock so one value can be shared between threads.
class TimeValue
{
public:
    enum ClockId : int32_t { REALTIME = 0, MONOTONIC = 1 };

    explicit TimeValue(int clockId = MONOTONIC, bool now = false);
    TimeValue(int clockId, const timespec& time);
    TimeValue(int clockId, const timeval& time);
    TimeValue(int clockId, int32_t seconds);
    virtual ~TimeValue();

    TimeValue(const TimeValue&) = delete;
    TimeValue& operator=(const TimeValue&) = delete;

    int clockId() const { return m_clockId; }

    void clear();
    bool isSet();
    bool isZero();
    void setNow();
    void setFromNow(double seconds);
    void add(double seconds);
    int32_t getRemainingMicroseconds();

    bool isBefore(TimeValue& other);
    bool isAfter(TimeValue& other);
    bool isEqual(TimeValue& other);

    const timespec& getTimespec();

    static double getClockTime(int clockId, timespec* out = nullptr);
    static double getClockSeconds(int clockId);
    static double getClockTimeval(int clockId, timeval* out = nullptr);
    static timeval toTimeval(const timespec& time);
    static timespec fromTimeval(const timeval& time);
    // 1 when a is earlier than b, -1 when later, 0 when equal.
    static int compare(const timespec& a, const timespec& b);

private:
    void init(int clockId);
    static void addTo(timespec& time, double seconds);

    timespec m_time;
    int32_t m_clockId;
    pthread_mutex_t m_mutex;
};

} // namespace thread
