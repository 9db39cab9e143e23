// scripts/run's services under runit, on the tree the tests were built in,
// below a fresh root and on ports of its own: what it says of the GUI, the
// WLAN daemon's stand-in that the WLAN page and brisko talk to, a program
// that ends started again as the instrument's supervisor does, restarts
// asked for neither named nor counted, the root's sv steering the
// services, a service that waits for its peer, an idle run that makes no
// process, and runsvdir started again.
#include "pcend.h"
#include "support/freeport.h"
#include "support/runfixture.h"
#include "wlan/wifimanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

using namespace nivra_test;

class RunServices : public RunFixture
{
};

TEST_F(RunServices, AKilledGuiComesBackAndCtrlCStopsEverything)
{
    ASSERT_NO_FATAL_FAILURE(start());
    StartedScript& script = run();
    ChildProcess& run = script.script;
    ASSERT_NO_FATAL_FAILURE(script.waitUntilAllStarted());
    ASSERT_TRUE(waitFor(answers, 60000)) << run.output().constData();

    const qint64 first = startedPids(run.output(), QStringLiteral("vantel")).value(0);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(signalProcess(first, SIGKILL));
    EXPECT_TRUE(run.waitForOutput(
        QStringLiteral("run: vantel ended with exit status 137 (signal 9), starting it again"), 20000))
        << run.output().constData();
    EXPECT_TRUE(
        waitFor([&] { return startedPids(run.output(), QStringLiteral("vantel")).size() == 2; }, 20000))
        << run.output().constData();
    EXPECT_TRUE(waitFor(answers, 60000)) << "the GUI is back";

    // Every program the script started, the new vantel too.
    QSet<qint64> pids;
    for (const char* name : SERVICES)
        for (qint64 pid : startedPids(run.output(), QString::fromLatin1(name)))
            pids << pid;
    EXPECT_GE(pids.size(), int(SERVICES.size()) + 1) << run.output().constData();

    ASSERT_TRUE(script.signal(SIGINT));
    ASSERT_TRUE(run.waitForExit(30000));
    EXPECT_TRUE(run.output().contains("run: stopped")) << run.output().constData();
    for (qint64 pid : pids)
        EXPECT_TRUE(::kill(pid_t(pid), 0) != 0 && errno == ESRCH) << "pid " << pid << " still runs";
}

QString configValue(const QByteArray& config, const char* key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(config)).captured(1);
}

TEST_F(RunServices, NamesTheVncPortAskedForAndStartsTheWlanDaemonStandIn)
{
    const quint16 vncPort = freePort();
    ASSERT_NO_FATAL_FAILURE(start(RunOptions().onPlatform(QStringLiteral("vnc:size=640x400:port=%1").arg(vncPort))));
    StartedScript& script = run();
    ASSERT_TRUE(script.script.waitForOutput(QStringLiteral("run: PC data transfer"), 120000))
        << script.script.output().constData() << script.script.errors().constData();
    EXPECT_TRUE(script.script.output().contains(QStringLiteral("GUI on VNC port %1\n").arg(vncPort).toUtf8()))
        << script.script.output().constData();

    // brisko watches the access point's stations there.
    EXPECT_TRUE(briskoAttached(root));

    // The network meltra set up for the access point, as the WLAN page asks
    // the daemon for it.
    const QByteArray config = root.readFile(QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf"));
    const QString ssid = configValue(config, "ssid");
    ASSERT_FALSE(ssid.isEmpty()) << config.constData();
    wlan::WiFiManager manager(QStringLiteral("wlan0"));
    ASSERT_TRUE(manager.initialize());
    wlan::WiFiRuntimeData data;
    ASSERT_TRUE(manager.retrieveConfigData(data));
    EXPECT_EQ(ssid, data.ssid);
    EXPECT_EQ(configValue(config, "wpa_passphrase"), data.passphrase);
    manager.disable();
}

// The factory's key test, from a PC on the remote line: the root's sv stops
// the GUI and the power service under runit, as on the instrument, and the
// end of the test brings them back.
TEST_F(RunServices, TheKeyTestStopsAndStartsTheServicesThroughTheRootsSv)
{
    ASSERT_NO_FATAL_FAILURE(runWhole());
    StartedScript& script = run();
    PcEnd pc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(pc.isOpen());
    ASSERT_TRUE(pc.enterRemoteMode());

    EXPECT_EQ(pc.ask("EKTM", 2), "0\r0\r");
    for (const char* service : {"vantel", "voltis"})
        EXPECT_TRUE(svStatus(root, service).startsWith("down: ")) << service << ": " << svStatus(root, service).constData();
    EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    EXPECT_FALSE(answers());

    // The reply may be lost: brisko has the supervisor start it again.
    pc.send("LKTM");
    EXPECT_TRUE(waitFor(
        [&] { return svStatus(root, "vantel").startsWith("run: ") && svStatus(root, "voltis").startsWith("run: "); },
        60000))
        << svStatus(root, "vantel").constData() << svStatus(root, "voltis").constData();
    EXPECT_TRUE(waitFor(answers, 60000)) << script.output().constData();
    EXPECT_EQ(startedPids(script.output(), QStringLiteral("vantel")).size(), 2) << script.output().constData();
    // Stopped on purpose: no end to name.
    EXPECT_FALSE(script.output().contains("run: vantel ended")) << script.output().constData();
    EXPECT_TRUE(root.readFile(QStringLiteral("/var/log/sv.calls")).contains("stop vantel voltis\n"));
    // A service with no stand-in answers as for one that is not there.
    EXPECT_TRUE(svStatus(root, "dnsmasq").startsWith("fail: dnsmasq: unable to change to service directory"))
        << svStatus(root, "dnsmasq").constData();
}

// meltra opens the board's line at its start: started while the DSP board
// simulator is down, it waits for it, whatever is left at the line's path
// (also while the simulator, started again, has yet to make its line), and
// runs on the line once it is up. runit's own check passes a service that
// is down.
TEST_F(RunServices, MeltraStartedWhileTheBoardIsDownWaitsForIt)
{
    // A simulator slow to make its line, as one on a busy machine is: what
    // an earlier one left at the line's path (a link older than this start)
    // stays there a while after its service has started, then nothing is
    // there a while, then the line is made.
    const QHash<QString, QByteArray> slowBoard{
        {QStringLiteral("sim/dspsim/dspsim"),
         "#!/bin/sh\n"
         "line=\"$NIVRA_ROOT/dev/ttyS2\"\n"
         // Made old under another name and moved into place in
         // one step: a link new for a moment would pass as made.
         "ln -sfn /dev/null \"$line.old\" && touch -h -d '2000-01-01' \"$line.old\"\n"
         "mv -fT \"$line.old\" \"$line\"\n"
         "sleep 2\n"
         "rm -f \"$line\"\n"
         "sleep 2\n"
         "exec " NIVRA_BINARY_DIR "/sim/dspsim/dspsim \"$@\"\n"}};
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Plain, slowBoard}, false));
    StartedScript& script = run();
    const QByteArray initialized = "-> DSP_INITIALIZED";
    ASSERT_TRUE(waitFor([&] { return console(root, "meltra").count(initialized) == 1; }, 60000))
        << console(root, "meltra").right(4000).constData();

    rootSv(root, "down", "dsp-simulator");
    ASSERT_TRUE(waitFor([&] { return svStatus(root, "dsp-simulator").startsWith("down: "); }, 30000))
        << svStatus(root, "dsp-simulator").constData();
    // The line a simulator killed outright leaves behind does not count.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), root(QStringLiteral("/dev/ttyS2"))));
    rootSv(root, "restart", "meltra");
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: meltra waits for dsp-simulator"), 30000))
        << script.output().constData();
    EXPECT_EQ(startedPids(script.output(), QStringLiteral("meltra")).size(), 1) << script.output().constData();

    rootSv(root, "up", "dsp-simulator");
    EXPECT_TRUE(waitFor(
        [&] { return startedPids(script.output(), QStringLiteral("meltra")).size() == 2; }, 60000))
        << script.output().constData();
    EXPECT_TRUE(waitFor([&] { return console(root, "meltra").count(initialized) == 2; }, 60000))
        << console(root, "meltra").right(4000).constData();
}

// The page faults of the children that process `pid` has reaped
// (cminflt, the 10th field after its name in /proc/PID/stat); -1 when it
// has ended.
qint64 reapedChildFaults(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 8 ? fields.at(8).toLongLong() : -1;
}

// How often process `pid` has gone to sleep and been woken (its voluntary
// context switches); -1 once it has ended.
qint64 wakeupsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression field(QStringLiteral("^voluntary_ctxt_switches:\\s*(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = field.match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// The newest pid that the PID namespace of the run's process `pid` has
// given, as a process in it reads it (the kernel answers for the
// reader's namespace): the pid of that reader itself, which the reading
// gives.
qint64 lastPidOfTheRun(qint64 pid)
{
    QProcess reader;
    reader.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(pid), QStringLiteral("-p"),
                                             QStringLiteral("-m"), QStringLiteral("cat"),
                                             QStringLiteral("/proc/sys/kernel/ns_last_pid")});
    return reader.waitForFinished(30000) && reader.exitCode() == 0 ? reader.readAllStandardOutput().trimmed().toLongLong()
                                                                    : -1;
}

// The newest pid of the run of process `pid` once the run has settled: a
// look every 3 s, for a minute at most, until one finds nothing new but
// itself.
qint64 settledLastPidOfTheRun(qint64 pid)
{
    qint64 last = lastPidOfTheRun(pid);
    QElapsedTimer settling;
    settling.start();
    while (last > 0 && settling.elapsed() < 60000) {
        waitFor([] { return false; }, 3000);
        const qint64 now = lastPidOfTheRun(pid);
        const bool settled = now == last + 1;
        last = now;
        if (settled)
            break;
    }
    return last;
}

// A run that runs and is asked nothing makes no process: everything of it
// waits for what it waits for, none of it looks again and again.
TEST_F(RunServices, AnIdleRunStartsNoProcessForAMinute)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const qint64 runsvdir = runsvdirPid(script.output());
    // What the services' starts still run (the checks, the WLAN daemon's
    // wait for meltra) ends within seconds: until a look finds nothing new
    // but itself.
    const qint64 start = settledLastPidOfTheRun(runsvdir);
    ASSERT_GT(start, 0);
    // Outside the namespace, the script and the run's first process: a
    // child that either made and reaped, however short-lived, adds its
    // page faults to theirs.
    const QList<qint64> outside{script.script.pid(), firstProcessOf(script)};
    ASSERT_GT(outside.last(), 0);
    QList<qint64> childFaults;
    for (qint64 pid : outside)
        childFaults << reapedChildFaults(pid);
    const qint64 scriptChildren = childrenOf(script.script.pid()).size();
    waitFor([] { return false; }, 60000);
    // The one process of the look at the end.
    EXPECT_EQ(lastPidOfTheRun(runsvdir), start + 1) << script.output().constData();
    EXPECT_EQ(childrenOf(script.script.pid()).size(), scriptChildren);
    for (int i = 0; i < outside.size(); ++i)
        EXPECT_EQ(reapedChildFaults(outside[i]), childFaults[i]) << "pid " << outside[i] << " reaped a child";

    // The shell that nsenter gives in the run's namespaces, with runsvdir's
    // pid from its line: its ps, pgrep and kill know the same processes.
    QProcess shell;
    shell.start(QStringLiteral("nsenter"),
                {QStringLiteral("-t"), QString::number(runsvdir), QStringLiteral("-p"), QStringLiteral("-m"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("pid=$(pgrep -x meltra) && kill -0 \"$pid\" && ps -o comm= -p \"$pid\" && "
                                "cat /proc/\"$pid\"/comm")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.readAllStandardOutput(), QByteArray("meltra\nmeltra\n")) << shell.readAllStandardError().constData();
}

// A service that waits for its peer waits on events: the run makes no
// process while the board's simulator stays down and meltra waits for it,
// and meltra starts once the simulator is up again.
TEST_F(RunServices, AServiceWaitingForItsDownPeerStartsNoProcess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}, false));
    StartedScript& script = run();
    const qint64 runsvdir = runsvdirPid(script.output());
    rootSv(root, "down", "dsp-simulator");
    ASSERT_TRUE(waitFor([&] { return svStatus(root, "dsp-simulator").startsWith("down: "); }, 30000))
        << svStatus(root, "dsp-simulator").constData();
    rootSv(root, "restart", "meltra");
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: meltra waits for dsp-simulator"), 30000))
        << script.output().constData();
    // The svwait that holds meltra back.
    const HeldNamespace ns(runsvdir);
    qint64 waiting = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (qint64 pid : processesIn(ns))
                if (commandLineOf(pid).contains("/svwait ready meltra "))
                    waiting = pid;
            return waiting > 0;
        },
        30000));
    // Until a look finds nothing new but itself (the WLAN daemon's start
    // and the restart's own processes end within seconds).
    const qint64 start = settledLastPidOfTheRun(runsvdir);
    ASSERT_GT(start, 0);
    const qint64 wokenBefore = wakeupsOf(waiting);
    ASSERT_GE(wokenBefore, 0) << "the svwait of meltra ended";
    waitFor([] { return false; }, 10000);
    // The one process of the look at the end.
    EXPECT_EQ(lastPidOfTheRun(runsvdir), start + 1) << script.output().constData();
    // Nothing it watches changed: it slept throughout, but for naming the
    // wait (every 30 s). One that looked again every 100 ms would have
    // woken a hundred times.
    EXPECT_LE(wakeupsOf(waiting) - wokenBefore, 2) << "the svwait of meltra (pid " << waiting << ") woke "
                                                     << wakeupsOf(waiting) - wokenBefore
                                                     << " times in 10 s while its peer stayed down";
    EXPECT_EQ(startedPids(script.output(), QStringLiteral("meltra")).size(), 1) << script.output().constData();

    rootSv(root, "up", "dsp-simulator");
    EXPECT_TRUE(waitFor(
        [&] { return startedPids(script.output(), QStringLiteral("meltra")).size() == 2; }, 60000))
        << script.output().constData();
}

// The pids that the lines `pattern` (whose first group is a pid) name, in
// the order of the lines.
QList<qint64> pidsNamed(const QByteArray& output, const QString& pattern)
{
    QList<qint64> pids;
    const QRegularExpression line(pattern);
    for (auto match = line.globalMatch(QString::fromUtf8(output)); match.hasNext();)
        pids << match.next().captured(1).toLongLong();
    return pids;
}

// runsvdir that ends of itself is started again, as runit starts its
// stage 2 again, with a line, and the services run on under their runsv;
// one that keeps ending ends the run with a line that says why. runit's
// own processes, also those of a runsvdir that ended, are never named as
// what the run left.
TEST_F(RunServices, ARunsvdirThatEndsIsStartedAgainAndOneThatKeepsEndingEndsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const QString restarted =
        QStringLiteral("\nrun: runsvdir ended of itself \\([^)\n]*\\): started again \\(runsvdir pid (\\d+)\\)\n");
    qint64 runsvdir = runsvdirPid(script.output());
    for (int ends = 1; ends < 5; ++ends) {
        SCOPED_TRACE(ends);
        ASSERT_TRUE(signalProcess(runsvdir, SIGTERM));
        ASSERT_TRUE(waitFor([&] { return pidsNamed(script.output(), restarted).size() == ends; }, 30000))
            << script.output().constData();
        runsvdir = pidsNamed(script.output(), restarted).last();
        EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    }
    EXPECT_TRUE(waitFor(answers, 60000)) << script.output().constData();
    ASSERT_TRUE(signalProcess(runsvdir, SIGTERM));
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 1);
    const QByteArray output = script.output();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nrun: runsvdir ended of itself \\([^)\n]*\\), 5 times within 60 s: "
                                                  "stopping the run\n"))
                    .match(QString::fromUtf8(output))
                    .hasMatch())
        << output.constData();
    EXPECT_FALSE(output.contains("still running after its service stopped")) << output.constData();
    EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
    EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
}

// The pid of the last "run: started NAME (pid N)" line, 0 for none.
qint64 lastStarted(const QByteArray& output, const char* name)
{
    const QList<qint64> pids = startedPids(output, QString::fromLatin1(name));
    return pids.isEmpty() ? 0 : pids.last();
}

// The root's own sv, as a user runs it from a shell of its own.
QByteArray userSv(const TempRoot& root, const QString& command, const char* service)
{
    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NIVRA_ROOT"));
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {command, QString::fromLatin1(service)});
    sv.waitForFinished(60000);
    return sv.readAllStandardOutput() + sv.readAllStandardError();
}

// scripts/run's service folders as runsv uses them: an end that sv asks
// for is neither named nor counted toward the restart limit, so that a
// service restarted more often than the limit allows crashes comes back
// each time, while a crash is still named.
TEST_F(RunServices, TenRestartsOfWebrinWithinAMinuteAreNeitherNamedNorCountedACrashIs)
{
    ASSERT_NO_FATAL_FAILURE(start());
    StartedScript& script = run();
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: started webrin"), 120000)) << script.output().constData();

    qint64 webrin = lastStarted(script.output(), "webrin");
    for (int restart = 0; restart < 10; ++restart) {
        userSv(root, QStringLiteral("restart"), "webrin");
        ASSERT_TRUE(waitFor([&] { return lastStarted(script.output(), "webrin") != webrin; }, 60000))
            << "restart " << restart << ":\n"
            << script.output().constData() << userSv(root, QStringLiteral("status"), "webrin").constData()
            << "what runs below the root:\n"
            << stillRunningBelow(root.path());
        webrin = lastStarted(script.output(), "webrin");
    }
    EXPECT_TRUE(userSv(root, QStringLiteral("status"), "webrin").startsWith("run: webrin: (pid "))
        << userSv(root, QStringLiteral("status"), "webrin").constData();
    EXPECT_FALSE(script.output().contains("run: webrin ended")) << script.output().constData();

    ASSERT_TRUE(signalProcess(webrin, SIGKILL));
    EXPECT_TRUE(script.waitForOutput(
        QStringLiteral("run: webrin ended with exit status 137 (signal 9), starting it again"), 60000))
        << script.output().constData();
}

} // namespace
