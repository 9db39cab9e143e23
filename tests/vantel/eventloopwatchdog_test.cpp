// The watchdog thread with shortened periods: toggles arm it, a stalled
// event loop ends the process with 0, memory above the limit ends the event
// loop with 0, and the limit can be set off the instrument.
#include "support/temproot.h"
#include "vantel/eventloopwatchdog.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

using nivra_ui::EventLoopWatchdog;

namespace {

int g_argc = 1;
char g_name[] = "eventloopwatchdog_test";
char* g_argv[] = {g_name, nullptr};

class Watchdog : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EventLoopWatchdog::setPeriods(EventLoopWatchdog::STALL_TIMEOUT_MS, EventLoopWatchdog::LOOP_PERIOD_MS,
                                      EventLoopWatchdog::MEMORY_CHECK_PERIOD_MS);
    }

    nivra_test::TempRoot root;
    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES"};
};

// The log lines go to the console appender's standard output; a death test
// matches standard error.
void logToStandardError()
{
    dup2(2, 1);
}

TEST_F(Watchdog, TogglesArmItAndTheDestructorWakesTheSleepingThread)
{
    // With a loop period of a minute only the wake-up lets the destructor
    // return before the test's time-out.
    EventLoopWatchdog::setPeriods(100, 60000, 60000);
    auto watchdog = std::make_unique<EventLoopWatchdog>();
    EXPECT_EQ(EventLoopWatchdog::STATE_IDLE, watchdog->getState());
    watchdog->toggle(QStringLiteral("IPC_MSG_EVENT_LIVE_DATA"));
    EXPECT_EQ(EventLoopWatchdog::STATE_ARMED, watchdog->getState());
    watchdog.reset();
}

TEST_F(Watchdog, AStalledEventLoopEndsTheProcessNamingTheLastHandler)
{
    EXPECT_EXIT(
        {
            logToStandardError();
            EventLoopWatchdog::setPeriods(200, 20, 60000);
            EventLoopWatchdog watchdog;
            watchdog.toggle(QStringLiteral("IPC_MSG_EVENT_LIVE_DATA"));
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "WATCHDOG was triggered when handling IPC_MSG_EVENT_LIVE_DATA");
    EXPECT_EXIT(
        {
            logToStandardError();
            EventLoopWatchdog::setPeriods(200, 20, 60000);
            EventLoopWatchdog watchdog;
            watchdog.toggle();
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "WATCHDOG was triggered by unresponsive event loop");
}

TEST_F(Watchdog, WithoutAToggleNothingFires)
{
    EventLoopWatchdog::setPeriods(50, 10, 10);
    EventLoopWatchdog watchdog;
    watchdog.setMemoryLimit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(EventLoopWatchdog::STATE_IDLE, watchdog.getState());
}

TEST_F(Watchdog, MemoryAboveTheLimitEndsTheEventLoopNormally)
{
    QCoreApplication app(g_argc, g_argv);
    EventLoopWatchdog::setPeriods(600000, 20, 10);
    EventLoopWatchdog watchdog;
    ASSERT_GT(EventLoopWatchdog::getProcessMemSize(), 4096);
    watchdog.setMemoryLimit(4096);
    watchdog.toggle();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(0, QCoreApplication::exec());
    EXPECT_EQ(EventLoopWatchdog::STATE_STOPPING, watchdog.getState());
}

TEST_F(Watchdog, OffTheInstrumentTheLimitComesFromTheEnvironment)
{
    struct Case
    {
        const char* value;
        long limit;
    };
    const Case cases[] = {
        {nullptr, 36700160},
        {"0", 0},
        {"104857600", 104857600},
        {"lots", 36700160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        memoryLimit.set(c.value);
        EXPECT_EQ(c.limit, EventLoopWatchdog::guiMemoryLimit());
    }
}

} // namespace
