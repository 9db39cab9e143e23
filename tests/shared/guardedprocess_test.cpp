// The owner of a child process: it signals only the child's own id and
// leaves no child running, nor unreaped, behind it.
#include "nivra/guardedprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// Whether any process, a zombie included, still has this id.
bool processExists(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

TEST(GuardedProcess, ARunningChildIsKilledAndReapedBeforeItsOwnerGoes)
{
    qint64 pid = 0;
    {
        nivra::GuardedProcess child;
        child.process().start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(child.process().waitForStarted(10000));
        pid = child.pid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(processExists(pid));
    }
    EXPECT_FALSE(processExists(pid));
}

TEST(GuardedProcess, OnlyAChildWithAnIdOfItsOwnIsSignalled)
{
    nivra::GuardedProcess child;
    // Before the start and after the end there is nobody to signal.
    EXPECT_EQ(child.pid(), 0);
    EXPECT_FALSE(child.terminate());
    EXPECT_FALSE(child.kill());
    EXPECT_TRUE(child.killAndWait());

    child.process().start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.process().waitForStarted(10000));
    EXPECT_TRUE(child.terminate());
    ASSERT_TRUE(child.process().waitForFinished(10000));
    EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.pid(), 0);
    EXPECT_FALSE(child.kill());
}

} // namespace
