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

#include <unistd.h>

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

// A process that no longer hangs below the test (its starter has ended)
// and leads a group of its own, with `nivraRoot` as its NIVRA_ROOT: its
// pid, 0 when it did not start.
qint64 orphanIn(const QString& nivraRoot)
{
    QProcess starter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), nivraRoot);
    starter.setProcessEnvironment(environment);
    starter.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $!")});
    if (!starter.waitForFinished(10000))
        return 0;
    const qint64 pid = starter.readAllStandardOutput().trimmed().toLongLong();
    const bool leads = nivra_test::waitFor([&] { return ::getpgid(pid_t(pid)) == pid_t(pid); });
    return leads ? pid : 0;
}

// The pid a test read of a process that has ended, given since to a
// process that is none of the test's (neither started by it nor below one
// of the roots its tests hold): neither it nor its group is signalled, and
// the test fails. One below the test's root is signalled, wherever it
// hangs.
TEST(SignalsFromTests, AnIdGivenToAnotherProgramsProcessReachesNothing)
{
    const nivra_test::TempRoot root;
    const qint64 other = orphanIn(QStringLiteral("/tmp/nv.another-programs-root"));
    ASSERT_GT(other, 1);
    const qint64 below = orphanIn(root.path() + QStringLiteral("/run"));
    ASSERT_GT(below, 1);

    EXPECT_NONFATAL_FAILURE(nivra_test::signalProcess(other, SIGTERM), "now names another process");
    EXPECT_NONFATAL_FAILURE(nivra_test::signalGroup(other, SIGTERM), "now names another process");
    EXPECT_FALSE(nivra_test::signalProcess(other, SIGTERM, nivra_test::IfEnded::Pass));
    EXPECT_EQ(::kill(pid_t(other), 0), 0) << "a signal reached a process that is none of the test's";
    ::kill(pid_t(other), SIGKILL);

    EXPECT_TRUE(nivra_test::signalGroup(below, SIGSTOP));
    EXPECT_TRUE(nivra_test::signalProcess(below, SIGKILL));
    EXPECT_TRUE(nivra_test::waitFor([&] { return nivra_test::commandLineOf(below).isEmpty(); }));
}

} // namespace
