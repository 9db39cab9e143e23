#include "session/longtimer.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

int g_argc = 1;
char g_name[] = "longtimer_test";
char* g_argv[] = {g_name, nullptr};

struct LongTimerTest : ::testing::Test
{
    LongTimerTest() : app(g_argc, g_argv)
    {
        QObject::connect(&timer, &session::LongTimer::timeout, [this] {
            ++timeouts;
            activeInHandler = timer.isActive();
        });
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
    timer.start(86400000);
    EXPECT_EQ(86400000, timer.getShortInterval());
    timer.onShortTimerTimeout(); // the day has passed
    EXPECT_EQ(1, timeouts);
    EXPECT_FALSE(timer.isActive());

    timeouts = 0;
    timer.start(2 * 86400000LL + 3600000);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(0, timeouts);
    EXPECT_EQ(86400000, timer.getShortInterval());
    timer.onShortTimerTimeout(); // the first day has passed
    EXPECT_EQ(86400000, timer.getShortInterval());
    timer.onShortTimerTimeout(); // the second day
    EXPECT_EQ(3600000, timer.getShortInterval());
    EXPECT_TRUE(timer.isActive());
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

} // namespace
