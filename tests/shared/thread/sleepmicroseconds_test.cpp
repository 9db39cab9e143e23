/*
 * Checks the split of microseconds into a timespec, then bombards a sleeping thread with signals
 * to show that the sleep still lasts its full time.
 */
#include "support/scopedstate.h"
#include "thread/sleepmicroseconds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <thread>

#include <pthread.h>

namespace {

// The remainder below one million microseconds becomes nanoseconds, which keeps them under a full
// second: 2500001 gives 2 s and 500001 * 1000 ns.
struct Conversion {
    unsigned microseconds;
    time_t seconds;
    long nanoseconds;
};

// Global because a signal handler gets no user argument, and atomic because the handler runs in
// one thread while the test reads in another.
std::atomic<int> g_signalsSeen{0};

void countSignal(int)
{
    g_signalsSeen.fetch_add(1);
}

} // namespace

TEST(SleepMicroseconds, SplitsIntoSecondsAndNanoseconds)
{
    const Conversion cases[] = {
        {0, 0, 0},
        {1, 0, 1000},
        {999999, 0, 999999000L},
        {1000000, 1, 0},
        {2500001, 2, 500001000L},
        {UINT_MAX, 4294, 967295000L},
    };
    for (const Conversion& c : cases) {
        const timespec time = thread::toSleepTime(c.microseconds);
        EXPECT_EQ(time.tv_sec, c.seconds) << c.microseconds;
        EXPECT_EQ(time.tv_nsec, c.nanoseconds) << c.microseconds;
    }
}

TEST(SleepMicroseconds, SignalsDoNotCutItShort)
{
    // No SA_RESTART: every signal interrupts the sleep.
    const nivra_test::ScopedSignalAction counting(SIGUSR1, countSignal);
    ASSERT_TRUE(counting.valid());

    const unsigned sleepUs = 300000;
    std::atomic<bool> done{false};
    int result = -2;
    std::chrono::steady_clock::duration slept{};
    std::thread sleeper([&] {
        const auto start = std::chrono::steady_clock::now();
        result = thread::sleepMicroseconds(sleepUs);
        slept = std::chrono::steady_clock::now() - start;
        done = true;
    });
    const pthread_t handle = sleeper.native_handle();
    // The thread is not joined until this loop ends, so its handle stays valid even if it finishes
    // just before a signal is sent.
    while (!done) {
        pthread_kill(handle, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The join also makes the plain variables result and slept readable here without a lock.
    sleeper.join();

    EXPECT_EQ(result, 0);
    EXPECT_GT(g_signalsSeen.load(), 0);
    EXPECT_GE(slept, std::chrono::microseconds(sleepUs));
}
