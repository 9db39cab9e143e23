// The run's wait for a service's peer (svwait ready) as a real process on
// a service folder of its own: it ends once the peer is ready, and once
// the process it was told to wait beside (-p PID) has ended, whatever the
// peer does: scripts/run waits beside its first process, and a wait that
// outlived a namespace's end would be met by the next namespace's peer.

#include "support/childprocess.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

using nivra_test::ChildProcess;

// A service folder whose check always passes and whose runsv has not said
// that it runs.
struct Peer
{
    Peer()
    {
        QDir().mkpath(folder() + QStringLiteral("/supervise"));
        QFile check(folder() + QStringLiteral("/check"));
        if (check.open(QIODevice::WriteOnly) && check.write("#!/bin/sh\nexit 0\n") > 0)
            check.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString folder() const { return dir.path() + QStringLiteral("/peer"); }
    // As runsv writes it.
    bool say(const QByteArray& state) const
    {
        QFile stat(folder() + QStringLiteral("/supervise/stat"));
        return stat.open(QIODevice::WriteOnly) && stat.write(state) == state.size();
    }
    QTemporaryDir dir;
};

class SvwaitReady : public ::testing::Test
{
protected:
    void SetUp() override { nivra_test::ensureApplication(); }

    // svwait ready beside `beside` (no -p when 0), until it has said that
    // it waits: the wait is under way.
    void startWaiting(qint64 beside)
    {
        QStringList args{QStringLiteral("ready")};
        if (beside > 0)
            args << QStringLiteral("-p") << QString::number(beside);
        args << QStringLiteral("test") << peer.folder();
        ASSERT_TRUE(svwait.start(QStringLiteral("sim/runinit/svwait"), args));
        ASSERT_TRUE(nivra_test::waitFor([&] { return svwait.errors().contains("run: test waits for peer"); }, 30000))
            << svwait.errors().constData();
    }

    Peer peer;
    ChildProcess svwait;
};

// The peer never comes: the wait lasts for as long as the process beside
// it, and ends with it, at once and with status 1.
TEST_F(SvwaitReady, EndsWhenTheProcessBesideItEndsAndNotBefore)
{
    ASSERT_TRUE(peer.say("down"));
    ChildProcess beside;
    ASSERT_TRUE(beside.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")}));
    ASSERT_NO_FATAL_FAILURE(startWaiting(beside.pid()));
    // Changes in the peer's folder that leave it down wake the wait, which
    // looks again and goes on.
    ASSERT_TRUE(peer.say("down, want up"));
    EXPECT_FALSE(svwait.waitForExit(1500)) << svwait.errors().constData();

    ASSERT_TRUE(beside.signal(SIGKILL));
    ASSERT_TRUE(beside.waitForExit(10000));
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(svwait.waitForExit(30000)) << "svwait still waits for a peer beside a process that has ended";
    EXPECT_FALSE(svwait.crashed());
    EXPECT_EQ(svwait.exitCode(), 1);
    EXPECT_LT(ending.elapsed(), 10000);
}

// Beside a process that runs on, and without one: the peer's start ends
// the wait with status 0.
TEST_F(SvwaitReady, EndsWhenThePeerRuns)
{
    ChildProcess beside;
    ASSERT_TRUE(beside.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")}));
    for (const qint64 pid : {beside.pid(), qint64(0)}) {
        SCOPED_TRACE(pid ? "beside a process" : "alone");
        ASSERT_TRUE(peer.say("down"));
        ASSERT_NO_FATAL_FAILURE(startWaiting(pid));
        ASSERT_TRUE(peer.say("run (pid 4242) 3 seconds"));
        ASSERT_TRUE(svwait.waitForExit(30000)) << svwait.errors().constData();
        EXPECT_EQ(svwait.exitCode(), 0);
    }
    beside.signal(SIGKILL);
}

} // namespace
