// The run's wait for a service's peer (svwait ready) as a real process on
// a service folder of its own: it ends once the peer is ready, and once
// the process it was told to wait beside (-p PID) has ended, whatever the
// peer does: scripts/run waits beside its first process, and a wait that
// outlived a namespace's end would be met by the next namespace's peer.
// Stage 3's stop (svwait stop) on services of real runsv processes, held
// still past its grace.

#include "support/childprocess.h"
#include "support/rootprocesses.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nivra_test::ChildProcess;
using nivra_test::signalProcess;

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

// svwait ready with no inotify instance to be had (this user's used up)
// waits all the same, looking every second: a service never starts
// without its peer.
// Until `pid` has ended, up to `ms`: its wait status, -1 if it runs on.
int endedWithin(pid_t pid, int ms)
{
    for (int waited = 0; waited <= ms; waited += 20) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        ::usleep(20000);
    }
    return -1;
}

TEST_F(SvwaitReady, WithNoWatchToBeHadItWaitsForThePeerAndLooksEverySecond)
{
    if (std::system("unshare --user --map-root-user true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user namespace here, in which to use up the inotify instances";
    char templ[] = "/tmp/nr.svwaitXXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string peer = std::string(templ) + "/peer";
    ::mkdir(peer.c_str(), 0755);
    ::mkdir((peer + "/supervise").c_str(), 0755);
    std::ofstream(peer + "/supervise/stat") << "down\n";
    std::ofstream(peer + "/check") << "#!/bin/sh\nexit 0\n";
    ::chmod((peer + "/check").c_str(), 0755);

    const pid_t waiter = ::fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
        // This user namespace's limit of inotify instances, 0.
        ::execlp("unshare", "unshare", "--user", "--map-root-user", "sh", "-c",
                 "echo 0 >/proc/sys/user/max_inotify_instances && exec \"$0\" ready peer-test \"$1\" 2>/dev/null",
                 NIVRA_BINARY_DIR "/sim/runinit/svwait", peer.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(endedWithin(waiter, 2500), -1) << "it gave up on a peer that is down";
    std::ofstream(peer + "/supervise/stat") << "run\n";
    const int status = endedWithin(waiter, 5000);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (status < 0) {
        ::kill(waiter, SIGKILL);
        ::waitpid(waiter, nullptr, 0);
    }
    std::system(("rm -rf '" + std::string(templ) + "'").c_str());
}

// A service folder of its own under a real runsv, which runs RUN as the
// service.
struct Supervised
{
    Supervised(const QString& folder, const QByteArray& run) : folder(folder)
    {
        QDir().mkpath(folder);
        QFile script(folder + QStringLiteral("/run"));
        if (script.open(QIODevice::WriteOnly) && script.write(run) == run.size())
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        script.close();
        runsv.start(QStandardPaths::findExecutable(QStringLiteral("runsv")), {folder});
    }
    ~Supervised()
    {
        runsv.signal(SIGCONT);
        if (pid > 0)
            signalProcess(pid, SIGKILL, nivra_test::IfEnded::Pass);
    }
    QByteArray state() const
    {
        QFile stat(folder + QStringLiteral("/supervise/stat"));
        return stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    }
    // The service's process, once runsv says it runs and its script has
    // set what it does on a SIGTERM (runsv says so at its fork: a stop that
    // came before the trap would end the script at once).
    bool running()
    {
        QFile file(folder + QStringLiteral("/supervise/pid"));
        pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        return pid > 0 && state().startsWith("run") && QFile::exists(folder + QStringLiteral("/ready"));
    }
    const QString folder;
    ChildProcess runsv;
    qint64 pid = 0;
};

// The machine stalls during the stop: svwait stop and the runsv processes
// are held still, past the stop's grace, while one service ends on its
// SIGTERM and another takes no notice of it. Once svwait runs again, ahead
// of the runsv processes (whose records still say that both services
// run), it calls killed only the one that was still there.
TEST(SvwaitStop, AfterAStallOnlyWhatIsStillThereIsCalledKilled)
{
    nivra_test::ensureApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("runsv")).isEmpty())
        GTEST_SKIP() << "runit's runsv is not installed";
    QTemporaryDir dir;
    Supervised ends(dir.path() + QStringLiteral("/ends"),
                    "#!/bin/sh\ntrap ': >termed; sleep 1; kill $!; exit 0' TERM\nsleep 1000 &\n: >ready\nwait\n");
    Supervised holds(dir.path() + QStringLiteral("/holds"), "#!/bin/sh\ntrap '' TERM\n: >ready\nexec sleep 1000\n");
    ASSERT_TRUE(nivra_test::waitFor([&] { return ends.running() && holds.running(); }, 10000))
        << ends.state().constData() << holds.state().constData();

    ChildProcess svwait;
    ASSERT_TRUE(svwait.start(QStringLiteral("sim/runinit/svwait"), {QStringLiteral("stop"), QStringLiteral("1"),
                                                                     ends.folder, holds.folder}));
    // runsv says "want down" a moment before it sends the SIGTERM: the one
    // that ends has it once it says so itself.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return ends.state().contains("want down") && holds.state().contains("want down") &&
                   QFile::exists(ends.folder + QStringLiteral("/termed"));
        },
        10000))
        << ends.state().constData() << holds.state().constData();
    for (const qint64 pid : {svwait.pid(), ends.runsv.pid(), holds.runsv.pid()})
        ASSERT_TRUE(signalProcess(pid, SIGSTOP));
    // Its SIGTERM's second is past: so is svwait's grace.
    ASSERT_TRUE(nivra_test::waitFor([&] { return nivra_test::ended(ends.pid); }, 10000));
    ASSERT_TRUE(signalProcess(svwait.pid(), SIGCONT));
    ASSERT_TRUE(svwait.waitForExit(20000));
    const QByteArray said = svwait.output();
    EXPECT_FALSE(said.contains("run: ends did not end")) << said.constData();
    EXPECT_TRUE(said.contains("run: holds did not end within 1 s of its SIGTERM: killed\n")) << said.constData();
    EXPECT_TRUE(nivra_test::waitFor([&] { return nivra_test::ended(holds.pid); }, 10000));
}

} // namespace
