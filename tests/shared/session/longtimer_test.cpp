#include "session/longtimer.h"

#include "session/sessionclock.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

int g_argc = 1;
char g_name[] = "longtimer_test";
char* g_argv[] = {g_name, nullptr};

qint64 g_monotonic = 0;
qint64 handMovedClock()
{
    return g_monotonic;
}

struct LongTimerTest : ::testing::Test
{
    LongTimerTest() : app(g_argc, g_argv)
    {
        QObject::connect(&timer, &session::LongTimer::timeout, [this] {
            ++timeouts;
            activeInHandler = timer.isActive();
        });
    }

    ~LongTimerTest() override { session::setMonotonicFunction(nullptr); }

    // The monotonic clock stands still until a test moves it.
    void useHandMovedClock()
    {
        g_monotonic = 1000000;
        session::setMonotonicFunction(&handMovedClock);
    }

    QCoreApplication app;
    nivra_test::LogCapture log;
    session::LongTimer timer;
    int timeouts = 0;
    bool activeInHandler = true;
};

TEST_F(LongTimerTest, ZeroAndNegativeIntervalsEndInsideStart)
{
    for (nivra::IntervalMSec interval : {nivra::IntervalMSec(0), nivra::IntervalMSec(-500)}) {
        timeouts = 0;
        timer.start(interval);
        EXPECT_EQ(1, timeouts) << interval;
        EXPECT_FALSE(activeInHandler);
        EXPECT_FALSE(timer.isActive());
    }
    EXPECT_EQ(2, log.count(QStringLiteral("long_timer_logger"), QStringLiteral("INFO"),
                           QStringLiteral("Started long timer with interval 0 msec.")));
    EXPECT_EQ(2, log.count(QStringLiteral("Long timer with interval 0 msec was stopped.")));
}

TEST_F(LongTimerTest, LongIntervalsRunInDaysThenTheRest)
{
    // A whole day is one run; a day and a millisecond is a day, then 1 ms.
    useHandMovedClock();
    timer.start(86400000);
    EXPECT_EQ(86400000, timer.getShortInterval());
    g_monotonic += 86400000;
    timer.onShortTimerTimeout(); // the day has passed
    EXPECT_EQ(1, timeouts);
    EXPECT_FALSE(timer.isActive());

    timeouts = 0;
    timer.start(2 * 86400000LL + 3600000);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(0, timeouts);
    EXPECT_EQ(86400000, timer.getShortInterval());
    g_monotonic += 86400000;
    timer.onShortTimerTimeout(); // the first day has passed
    EXPECT_EQ(86400000, timer.getShortInterval());
    g_monotonic += 86400000;
    timer.onShortTimerTimeout(); // the second day
    EXPECT_EQ(3600000, timer.getShortInterval());
    EXPECT_TRUE(timer.isActive());
    g_monotonic += 3600000;
    timer.onShortTimerTimeout(); // the hour
    EXPECT_EQ(1, timeouts);
    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(log.contains("Long timer with interval 176400000 msec was stopped."));
}

TEST_F(LongTimerTest, ShortIntervalEndsOnceAndStopSignalsToo)
{
    timer.start(50);
    EXPECT_TRUE(nivra_test::waitFor([&] { return timeouts == 1; }, 2000));
    nivra_test::waitFor([] { return false; }, 120);
    EXPECT_EQ(1, timeouts);

    timer.start(300);
    nivra_test::waitFor([] { return false; }, 10);
    timer.stop();
    EXPECT_EQ(2, timeouts);
    EXPECT_FALSE(activeInHandler);
    nivra_test::waitFor([] { return false; }, 400);
    EXPECT_EQ(2, timeouts);

    // Stopping an idle timer still signals.
    timer.stop();
    EXPECT_EQ(3, timeouts);
}

TEST_F(LongTimerTest, RunsThatEndEarlyNeverEndTheMeasurementEarly)
{
    // A run that ends before its time (as a coarse timer's may) is followed
    // by one for the rest; only then does the measurement end.
    useHandMovedClock();
    timer.start(60000);
    g_monotonic += 59300;
    timer.onShortTimerTimeout();
    EXPECT_EQ(0, timeouts);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(700, timer.getShortInterval());
    g_monotonic += 700;
    timer.onShortTimerTimeout();
    EXPECT_EQ(1, timeouts);

    // The same after runs of a day, the last one early.
    timeouts = 0;
    timer.start(86400000LL + 5000);
    g_monotonic += 86400000;
    timer.onShortTimerTimeout();
    g_monotonic += 4000;
    timer.onShortTimerTimeout();
    EXPECT_EQ(0, timeouts);
    EXPECT_EQ(1000, timer.getShortInterval());
    g_monotonic += 1000;
    timer.onShortTimerTimeout();
    EXPECT_EQ(1, timeouts);

    // On the real clock a measurement ends no sooner than its interval.
    session::setMonotonicFunction(nullptr);
    timeouts = 0;
    QElapsedTimer clock;
    clock.start();
    timer.start(1500);
    ASSERT_TRUE(nivra_test::waitFor([&] { return timeouts == 1; }, 10000));
    EXPECT_GE(clock.elapsed(), 1500);
}

} // namespace
