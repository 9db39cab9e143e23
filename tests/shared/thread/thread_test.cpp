/*
 * Checks the Thread base class through a small subclass that records its finish calls. Many tests
 * only pair an object with a handle through setHandle, which fills a static registry, and start no
 * thread; the others create a real one with the object's attributes and let it block in a long
 * sleep. The registry and the signal handler are shared by the whole process, so a test that sets
 * a handle must clear it again, by setHandle(0) or by destroying the object.
 */
#include "thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/time.h>

using thread::Thread;

namespace {

// Records each finish call twice: the wait argument in the object itself, and the object in a list
// shared by all instances, which shows the order between objects.
class TestThread : public Thread
{
public:
    explicit TestThread(const char* name, int priority = 0, size_t stackSize = 0)
        : Thread(name, priority, false, stackSize)
    {
    }

    void finish(bool wait) override
    {
        finishCalls.push_back(wait);
        finishOrder().push_back(this);
    }

    static std::vector<Thread*>& finishOrder()
    {
        static std::vector<Thread*> order;
        return order;
    }

    std::vector<bool> finishCalls;
};

// Handles that no thread has: the registry only keeps them.
const pthread_t H1 = pthread_t(0x1001);
// Larger than H1, which the test of the finishing order relies on.
const pthread_t H2 = pthread_t(0x1002);

// Tells something only while the caller blocks the signal; otherwise a delivered signal is handled
// at once and never stays pending.
bool wakeUpSignalPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, Thread::WAKE_UP_SIGNAL) == 1;
}

// Does nothing; its address serves as a mark that tells whether the handler was replaced.
void noteSignal(int)
{
}

// A thread started with the object's attributes that blocks in one long
// sleep and records how the sleep ended.
struct BlockedThread {
    static void* run(void* argument)
    {
        auto* self = static_cast<BlockedThread*>(argument);
        // Far longer than the ten seconds waitUntil allows by default, so an end within that time
        // must come from a signal.
        timespec longSleep{60, 0};
        // Set before the sleep begins, so a waiter that sees it cannot be sure that the thread is
        // already blocked.
        self->started = true;
        const int result = nanosleep(&longSleep, nullptr);
        // Stored before ended is set, so whoever sees ended also sees the final error. The initial
        // -1 means that the sleep has not returned yet.
        self->error = result == 0 ? 0 : errno;
        self->ended = true;
        return nullptr;
    }

    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::atomic<int> error{-1};
};

// Polls every 10 ms and gives up with false once the timeout has passed. The predicate runs on
// every round, so callers may also let it act, such as by sending another wake-up. The steady
// clock keeps the limit independent of changes to the wall time.
template <class Pred>
bool waitUntil(Pred done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(Thread, AttributesAreJoinableWithTheGivenStackSize)
{
    // Size 0 asks for no particular stack, so the default must show up as something above zero;
    // one megabyte must come back exactly.
    const size_t sizes[] = {0, 1024 * 1024};
    for (size_t size : sizes) {
        TestThread t("attributes", 0, size);
        int detach = -1;
        pthread_attr_getdetachstate(t.getAttributes(), &detach);
        EXPECT_EQ(detach, PTHREAD_CREATE_JOINABLE);
        size_t stack = 0;
        pthread_attr_getstacksize(t.getAttributes(), &stack);
        if (size != 0)
            EXPECT_EQ(stack, size);
        else
            EXPECT_GT(stack, 0u);
    }
}

TEST(Thread, RegistryKeepsTheFirstEntryAndNamesOthersExternal)
{
    TestThread first("first");
    TestThread second("second");
    Thread::registerHandle(&first, H1);
    // The handle is already taken, so this call changes nothing and first stays registered.
    Thread::registerHandle(&second, H1);
    EXPECT_EQ(Thread::fromHandle(H1), &first);
    EXPECT_STREQ(Thread::getName(H1), "first");

    EXPECT_EQ(Thread::fromHandle(H2), nullptr);
    EXPECT_STREQ(Thread::getName(H2), "EXTERNAL");

    Thread::unregisterHandle(H1);
    EXPECT_EQ(Thread::fromHandle(H1), nullptr);
    EXPECT_STREQ(Thread::getName(H1), "EXTERNAL");
    // Removing a handle that was never registered has no effect.
    Thread::unregisterHandle(H2);
    // Also fails if an earlier test in the same process left a handle behind.
    EXPECT_TRUE(Thread::getHandleMap().empty());
}

TEST(Thread, HandleZeroStandsForTheCaller)
{
    TestThread t("caller");
    EXPECT_STREQ(Thread::getName(0), "EXTERNAL");
    // Setting a handle registers the object under it. From here on, handle 0 and the caller's real
    // handle lead to the same entry.
    t.setHandle(pthread_self());
    EXPECT_EQ(Thread::fromHandle(0), &t);
    EXPECT_STREQ(Thread::getName(0), "caller");
    // Zero takes the old entry out of the registry instead of registering the object under 0.
    t.setHandle(0);
    EXPECT_EQ(Thread::fromHandle(0), nullptr);
    EXPECT_STREQ(Thread::getName(pthread_self()), "EXTERNAL");
}

TEST(Thread, DestroyedObjectLeavesTheRegistry)
{
    {
        // The inner scope ends the object's life while the handle is still set, so the removal
        // must come from its destructor.
        TestThread t("gone");
        t.setHandle(H1);
        EXPECT_EQ(Thread::fromHandle(H1), &t);
    }
    EXPECT_EQ(Thread::fromHandle(H1), nullptr);
    EXPECT_STREQ(Thread::getName(H1), "EXTERNAL");
}

TEST(Thread, FinishAllFinishesInKeyOrderAndEmptiesTheMap)
{
    // The order is recorded over the whole program, also a repeated run's.
    TestThread::finishOrder().clear();
    TestThread a("a");
    TestThread b("b");
    // Listed in reverse, so that finishing a before b proves the order of the keys and not that of
    // insertion. This is a local map; the registry is not involved.
    Thread::THREAD_FROM_HANDLE threads{{H2, &b}, {H1, &a}};
    Thread::finishAll(threads);
    EXPECT_TRUE(threads.empty());
    EXPECT_EQ(TestThread::finishOrder(), (std::vector<Thread*>{&a, &b}));
    // Exactly one call, with wait set to true.
    EXPECT_EQ(a.finishCalls, std::vector<bool>{true});
    EXPECT_EQ(b.finishCalls, std::vector<bool>{true});
}

TEST(Thread, SleepFromAnotherThreadIsRecordedOnce)
{
    TestThread t("sleeper");
    // The object has no handle, so the caller counts as another thread: the request is stored and
    // the call does not sleep. While 100 is pending, the request for 200 is refused and leaves it
    // unchanged; clearing it to 0 makes room for 300.
    EXPECT_TRUE(t.sleep(100));
    EXPECT_FALSE(t.sleep(200));
    EXPECT_EQ(t.getPendingSleep(), 100u);
    t.setPendingSleep(0);
    EXPECT_TRUE(t.sleep(300));
    EXPECT_EQ(t.getPendingSleep(), 300u);
}

TEST(Thread, SleepFromTheThreadItselfSleeps)
{
    TestThread t("self");
    // Makes the test's own thread the object's thread, so that sleep blocks here for 20 ms and
    // stores no pending request.
    t.setHandle(pthread_self());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.sleep(20000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(20000));
    EXPECT_EQ(t.getPendingSleep(), 0u);
    t.setHandle(0);
}

TEST(Thread, WakeUpEndsABlockingCallInTheThread)
{
    TestThread t("blocked");
    BlockedThread blocked;
    EXPECT_FALSE(t.isRunning());
    pthread_t handle;
    ASSERT_EQ(pthread_create(&handle, t.getAttributes(), &BlockedThread::run, &blocked), 0);
    t.setHandle(handle);
    ASSERT_TRUE(waitUntil([&] { return blocked.started.load(); }));
    EXPECT_TRUE(t.isRunning());

    // A signal sent just before the thread enters its sleep is not noticed:
    // wake it until it ends.
    EXPECT_TRUE(waitUntil([&] {
        if (!blocked.ended)
            t.wakeUp();
        return blocked.ended.load();
    }));
    // Possible because the object's attributes create joinable threads. The handle is cleared only
    // afterwards, since wakeUp needs it until the thread has ended.
    pthread_join(handle, nullptr);
    t.setHandle(0);
    // EINTR shows that the handler ran and broke off the sleep; 0 would mean that the sixty
    // seconds had passed.
    EXPECT_EQ(blocked.error, EINTR);
}

TEST(Thread, WakeUpSendsNothingWithoutHandleOrToItself)
{
    TestThread t("quiet");
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, Thread::WAKE_UP_SIGNAL);
    // While blocked, a signal that was sent stays pending and can be seen. Unblocked, the handler
    // would consume it and leave no trace.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &previous), 0);

    t.wakeUp();
    EXPECT_FALSE(wakeUpSignalPending()) << "without handle";
    t.setHandle(pthread_self());
    t.wakeUp();
    EXPECT_FALSE(wakeUpSignalPending()) << "to itself";
    t.setHandle(0);

    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The first thread object installs the wake-up handler in place of the
// current one and keeps its mask and flags; later objects leave it alone.
// Runs in a fresh process so that no object was made before.
TEST(ThreadDeathTest, InstallsTheWakeUpHandlerOnceKeepingMaskAndFlags)
{
    // GoogleTest runs suites whose names end in DeathTest before the others. The two sets share no
    // flag, so a handler installed with one fixed set would have to contain both to pass.
    const int flagSets[] = {SA_SIGINFO | SA_ONSTACK, SA_NODEFER};
    for (int flags : flagSets) {
        // The exit code tells which check failed: 2 if the handler was not replaced, 3 if a flag
        // or the masked SIGUSR2 was lost, 4 if the second object replaced the handler again.
        // Leaving through _Exit skips destructors and exit handlers in the child.
        EXPECT_EXIT(
            {
                struct sigaction before {};
                before.sa_handler = noteSignal;
                sigemptyset(&before.sa_mask);
                sigaddset(&before.sa_mask, SIGUSR2);
                before.sa_flags = flags;
                sigaction(Thread::WAKE_UP_SIGNAL, &before, nullptr);

                TestThread first("first");
                struct sigaction installed {};
                sigaction(Thread::WAKE_UP_SIGNAL, nullptr, &installed);
                if (installed.sa_handler == noteSignal || installed.sa_handler == SIG_DFL)
                    std::_Exit(2);
                if ((installed.sa_flags & flags) != flags || !sigismember(&installed.sa_mask, SIGUSR2))
                    std::_Exit(3);

                sigaction(Thread::WAKE_UP_SIGNAL, &before, nullptr);
                TestThread second("second");
                struct sigaction after {};
                sigaction(Thread::WAKE_UP_SIGNAL, nullptr, &after);
                std::_Exit(after.sa_handler == noteSignal ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "")
            << "flags " << flags;
    }
}

TEST(Thread, SetPriorityReturnsTheStoredPriorityUntilTheThreadRuns)
{
    TestThread t("priority", 3);
    // Without a handle there is no scheduler to ask, so each call returns what was stored before:
    // 3 from the constructor, then 4.
    EXPECT_EQ(t.setPriority(4), 3);
    EXPECT_EQ(t.setPriority(0), 4);
}

TEST(Thread, GetAbsoluteTimeAddsWholeSecondsToTheWallClock)
{
    timeval before, after;
    timespec time;
    gettimeofday(&before, nullptr);
    Thread::getAbsoluteTime(time, 10);
    gettimeofday(&after, nullptr);
    // Taking the ten seconds off again must give a moment between the two clock readings. The cast
    // widens the seconds before they are multiplied.
    const long long micros = (long long)(time.tv_sec - 10) * 1000000 + time.tv_nsec / 1000;
    EXPECT_EQ(time.tv_nsec % 1000, 0);
    EXPECT_GE(micros, (long long)before.tv_sec * 1000000 + before.tv_usec);
    EXPECT_LE(micros, (long long)after.tv_sec * 1000000 + after.tv_usec);
}

TEST(Thread, SchedulingPriorityAboveZeroIsRoundRobin)
{
    // Real-time priorities need a privilege that containers often withhold.
    bool permitted = false;
    // Tried in a thread of its own, so that success does not leave the test's thread with a
    // real-time policy.
    std::thread([&] {
        sched_param parameters{};
        parameters.sched_priority = 1;
        permitted = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
    }).join();
    if (!permitted)
        GTEST_SKIP() << "real-time priorities are not permitted here";

    int policies[2] = {-1, -1};
    int priorities[2] = {-1, -1};
    int returned[2] = {-1, -1};
    std::thread([&] {
        for (int step = 0; step < 2; ++step) {
            // Handle 0 means the calling thread. The first step raises it from 0 to 5 and returns
            // 0; the second returns 5 and goes back to the normal policy.
            returned[step] = Thread::setSchedulingPriority(0, step == 0 ? 5 : 0);
            sched_param parameters{};
            pthread_getschedparam(pthread_self(), &policies[step], &parameters);
            priorities[step] = parameters.sched_priority;
        }
    }).join();
    EXPECT_EQ(returned[0], 0);
    EXPECT_EQ(policies[0], SCHED_RR);
    EXPECT_EQ(priorities[0], 5);
    EXPECT_EQ(returned[1], 5);
    EXPECT_EQ(policies[1], SCHED_OTHER);
    EXPECT_EQ(priorities[1], 0);
}

TEST(Thread, SetPriorityOfARunningThreadAppliesIt)
{
    TestThread t("running", 3);
    BlockedThread blocked;
    pthread_t handle;
    ASSERT_EQ(pthread_create(&handle, t.getAttributes(), &BlockedThread::run, &blocked), 0);
    t.setHandle(handle);
    // The scheduler's priority comes back, not the stored 3.
    EXPECT_EQ(t.setPriority(0), 0);
    int policy = -1;
    sched_param parameters{};
    pthread_getschedparam(handle, &policy, &parameters);
    EXPECT_EQ(policy, SCHED_OTHER);

    // The thread would otherwise sleep on for a minute and hold up the join.
    ASSERT_TRUE(waitUntil([&] {
        if (!blocked.ended)
            t.wakeUp();
        return blocked.ended.load();
    }));
    pthread_join(handle, nullptr);
    t.setHandle(0);
}
