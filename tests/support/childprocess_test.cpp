// A test signals only a process it knows to be running: kill() would take
// the id 0 that a child which has ended leaves for the test's own process
// group, so such a signal fails the test and reaches nobody. SIGWINCH,
// which every process here ignores unless it asks for it, stands for the
// signal: sent to the group by mistake, it harms nothing but is counted.
#include "support/childprocess.h"

#include "support/rootprocesses.h"
#include "support/temproot.h"

#include <QProcess>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile sig_atomic_t g_received = 0;

void count(int)
{
    g_received = g_received + 1;
}

// Counts the SIGWINCHs this process receives while it lives.
struct CountedSignal
{
    CountedSignal()
    {
        struct sigaction action = {};
        action.sa_handler = count;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGWINCH, &action, &before);
        g_received = 0;
    }
    ~CountedSignal() { ::sigaction(SIGWINCH, &before, nullptr); }
    struct sigaction before = {};
};

TEST(SignalsFromTests, AChildThatHasEndedIsNamedAndItsIdOfZeroReachesNoGroup)
{
    const CountedSignal counted;
    nivra_test::ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("/bin/true")));
    const qint64 ran = child.pid();
    ASSERT_TRUE(child.waitForExit());
    ASSERT_EQ(child.pid(), 0);

    EXPECT_NONFATAL_FAILURE(nivra_test::signalProcess(child.pid(), SIGWINCH), "SIGWINCH not sent: pid 0");
    EXPECT_NONFATAL_FAILURE(nivra_test::signalGroup(child.pid(), SIGWINCH), "SIGWINCH not sent: pid 0");
    EXPECT_NONFATAL_FAILURE(nivra_test::signalProcess(-1, SIGWINCH), "SIGWINCH not sent: pid -1");
    EXPECT_NONFATAL_FAILURE(nivra_test::signalProcess(ran, SIGWINCH), "it has ended");
    EXPECT_EQ(g_received, 0) << "a signal meant for the child reached the test's own process group";

    // Clearing up after a child that may have ended asks nothing of it.
    EXPECT_FALSE(nivra_test::signalProcess(ran, SIGWINCH, nivra_test::IfEnded::Pass));
    EXPECT_FALSE(child.signal(SIGWINCH));
}

TEST(SignalsFromTests, ARunningChildAndItsGroupAreSignalled)
{
    nivra_test::ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("/usr/bin/setsid"), {QStringLiteral("sleep"), QStringLiteral("30")}));
    // Its group is there once setsid has made it and run sleep.
    ASSERT_TRUE(nivra_test::waitFor([&] { return nivra_test::commandLineOf(child.pid()).startsWith("sleep"); }));
    ASSERT_TRUE(nivra_test::signalGroup(child.pid(), SIGTERM));
    ASSERT_TRUE(child.waitForExit());
    EXPECT_TRUE(child.crashed());
}

} // namespace
