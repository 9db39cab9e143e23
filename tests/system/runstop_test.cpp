// Stopping scripts/run, at any moment and however (Ctrl-C, SIGTERM, a
// closed terminal, a hang-up), leaves nothing it started running, in
// runit's order (the programs, then the stand-ins), whatever those did to
// leave the run and whatever a process inside sends process 1 meanwhile,
// within its bound or whole at its limit; a signal to the run's process 1,
// from inside the run or from outside, stops nothing and is named once.
#include "support/runfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace nivra_test;

class RunStop : public RunFixture
{
};

// A Ctrl-C at the terminal signals the script's whole process group. The
// stand-ins (DSP board, USB line, WLAN daemon) outlive the programs, as on
// the instrument, so a program that stops still finds its peers, and the
// WLAN daemon answers brisko's detach.
TEST_F(RunStop, CtrlCEndsTheProgramsFirstThenTheStandInsWithinSeconds)
{
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    ChildProcess& run = script.script;
    const StartedProcesses started(run.output());
    ASSERT_EQ(size_t(started.programs.size()), PROGRAMS.size()) << run.output().constData();
    ASSERT_EQ(size_t(started.standIns.size()), STANDINS.size()) << run.output().constData();
    // runit and every service start with every signal at its default and
    // none blocked, as `sv interrupt` and `sv quit` need: what runit's
    // processes and the programs hold is what they set themselves, none of
    // these.
    const HeldNamespace ns(runsvdirPid(run.output()));
    ASSERT_FALSE((*ns).isEmpty()) << run.output().constData();
    qulonglong inherited = 0;
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGTERM, SIGCONT, SIGPWR, SIGTSTP, SIGTTIN, SIGTTOU})
        inherited |= 1ULL << (signal - 1);
    int runit = 0;
    for (qint64 pid : processesIn(ns)) {
        QFile statusFile(QStringLiteral("/proc/%1/status").arg(pid));
        if (!statusFile.open(QIODevice::ReadOnly))
            continue;
        const QString status = QString::fromLatin1(statusFile.readAll());
        const auto mask = [&](const char* field) {
            return QRegularExpression(QStringLiteral("^%1:\\s*([0-9a-f]+)$").arg(QLatin1String(field)),
                                      QRegularExpression::MultilineOption)
                .match(status)
                .captured(1)
                .toULongLong(nullptr, 16);
        };
        const QString name = QRegularExpression(QStringLiteral("^Name:\\s*(\\S+)$"), QRegularExpression::MultilineOption)
                                 .match(status)
                                 .captured(1);
        const bool ofRunit = name == QStringLiteral("runsvdir") || name == QStringLiteral("runsv") ||
                             name == QStringLiteral("svlogd");
        runit += ofRunit ? 1 : 0;
        const bool service = started.programs.contains(pid) || started.standIns.contains(pid);
        if (!ofRunit && !service)
            continue;
        const qulonglong held = inherited;
        EXPECT_EQ(mask("SigIgn") & held, 0ULL) << name.toStdString() << " (pid " << pid << ") SigIgn "
                                                << QByteArray::number(mask("SigIgn"), 16).constData();
        EXPECT_EQ(mask("SigBlk") & held, 0ULL) << name.toStdString() << " (pid " << pid << ") SigBlk "
                                                << QByteArray::number(mask("SigBlk"), 16).constData();
    }
    EXPECT_EQ(runit, 1 + 2 * int(SERVICES.size())) << "runsvdir, a runsv and an svlogd for each service";

    ASSERT_TRUE(script.ctrlC());
    QElapsedTimer stopping;
    stopping.start();
    const Ends ends(root.path(), started, stopping, STOP_BOUND_MS + 10000);
    EXPECT_TRUE(run.waitForExit(10000));
    EXPECT_TRUE(run.output().contains("run: stopped")) << run.output().constData();
    EXPECT_GE(ends.all, 0) << stillRunningBelow(root.path());
    EXPECT_LT(ends.all, STOP_BOUND_MS);
    expectProgramsEndedFirst(started, ends);
    expectNoneKilled(run.output());
    // Stage 3 stopped each in its group's turn, as its down file (which
    // only stage 3 makes, and only for what it stops) says: a service it
    // left out would still end, later, with runit's own.
    for (const char* service : SERVICES)
        EXPECT_TRUE(QFileInfo::exists(root(QStringLiteral("/etc/service/%1/down").arg(QLatin1String(service)))))
            << service << " was not stopped by stage 3";
    EXPECT_TRUE(console(root, "hostapd").contains("request: DETACH"));
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/lib/nivra/log/brisko.log"))
                     .contains("Timeout occured while trying to detach"));
}

// A vantel that does not end on SIGTERM (nor on Ctrl-C or a hang-up).
const QByteArray STUBBORN_GUI = "#!/bin/sh\ntrap '' TERM INT HUP\nwhile :; do sleep 0.1; done\n";

// Whatever stops the script, and whenever: a service supervisor's SIGTERM
// while it is still starting, its terminal closed, a Ctrl-C while a program
// or a stand-in does not end, a second Ctrl-C on the first. It ends the
// programs, then the stand-ins, and itself, and starts nothing after it
// said it stopped.
struct StopCase
{
    std::string name;
    Launch launch;
    // What the script has printed when the stop comes; empty: once it runs
    // whole.
    QString stopAfter;
    void (*stop)(StartedScript&, const StartedProcesses&);
    // vantel is a stand-in that does not end on its SIGTERM.
    bool stubbornGui = false;
    // A line the stop prints.
    const char* line = nullptr;
    // It enters the run's namespaces.
    bool asRoot = false;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

void terminate(StartedScript& script, const StartedProcesses&)
{
    script.signal(SIGTERM);
}

void closeTheTerminal(StartedScript& script, const StartedProcesses&)
{
    script.terminal->close();
}

// As a shell whose terminal hung up passes the hang-up on to its jobs.
void hangUpTheJob(StartedScript& script, const StartedProcesses&)
{
    script.signalGroup(SIGHUP);
}

void ctrlC(StartedScript& script, const StartedProcesses&)
{
    script.ctrlC();
}

void holdTheWlanDaemonThenCtrlC(StartedScript& script, const StartedProcesses& started)
{
    ASSERT_TRUE(signalProcess(started.standIns.key(QStringLiteral("hostapd")), SIGSTOP));
    script.ctrlC();
}

// meltra's runsv stopped: it acts on no stop.
void holdMeltrasRunsvThenCtrlC(StartedScript& script, const StartedProcesses& started)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(started.programs.key(QStringLiteral("meltra"))));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    const qint64 runsv = line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    ASSERT_TRUE(signalProcess(runsv, SIGSTOP));
    script.ctrlC();
}

// A process inside the run (a shell entered into it, as the README's
// nsenter recipe gives one) that sends process 1 SIGTERM, SIGINT and
// SIGHUP in a loop, from before the stop until the stop ends it.
const QString SIGNAL_LOOP = QStringLiteral("while :; do kill -TERM 1; kill -INT 1; kill -HUP 1; done");
void signalProcessOneInALoop(StartedScript& script)
{
    const qint64 runsvdir = runsvdirPid(script.output());
    ASSERT_GT(runsvdir, 0);
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("nsenter"),
                                        {QStringLiteral("-t"), QString::number(runsvdir), QStringLiteral("-p"),
                                         QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), SIGNAL_LOOP}));
    ASSERT_TRUE(waitFor(
        [&] {
            const QByteArray output = script.output();
            for (const char* signal : {"SIGTERM", "SIGINT", "SIGHUP"})
                if (!output.contains(QByteArray("run: ") + signal + " to the run's process 1 from sh -c while"))
                    return false;
            return true;
        },
        30000))
        << script.output().constData();
}

void ctrlCBesideASignalLoop(StartedScript& script, const StartedProcesses&)
{
    ASSERT_NO_FATAL_FAILURE(signalProcessOneInALoop(script));
    script.ctrlC();
}

void terminateBesideASignalLoop(StartedScript& script, const StartedProcesses&)
{
    ASSERT_NO_FATAL_FAILURE(signalProcessOneInALoop(script));
    script.signal(SIGTERM);
}

void twoCtrlCs(StartedScript& script, const StartedProcesses&)
{
    script.ctrlC();
    ::usleep(5000);
    script.ctrlC();
}

class RunStopCases : public RunFixture, public testing::WithParamInterface<StopCase>
{
};

TEST_P(RunStopCases, EndsEverythingItStartedInOrderWithinItsBound)
{
    const StopCase& c = GetParam();
    if (c.asRoot && ::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    QHash<QString, QByteArray> scripts;
    if (c.stubbornGui)
        scripts.insert(QStringLiteral("src/arm/vantel/vantel"), STUBBORN_GUI);
    ASSERT_NO_FATAL_FAILURE(start({c.launch, scripts}));
    StartedScript& script = run();
    if (!c.stopAfter.isEmpty()) {
        ASSERT_TRUE(script.waitForOutput(c.stopAfter, 120000)) << script.output().constData();
    } else {
        ASSERT_NO_FATAL_FAILURE(script.waitUntilItRunsWhole(!c.stubbornGui));
    }
    const StartedProcesses started(script.output());

    QElapsedTimer stopping;
    stopping.start();
    c.stop(script, started);
    const Ends ends(root.path(), started, stopping, STOP_BOUND_MS + 10000);
    EXPECT_TRUE(script.waitForExit(10000));
    EXPECT_GE(ends.all, 0) << stillRunningBelow(root.path()) << "\n"
                           << script.output().constData();
    EXPECT_LT(ends.all, STOP_BOUND_MS) << script.output().constData();
    expectProgramsEndedFirst(started, ends);
    if (!script.terminal) {
        // A terminal that would show it is gone.
        const QByteArray output = script.output();
        EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
        EXPECT_FALSE(output.mid(output.indexOf("run: stopped")).contains("run: started")) << output.constData();
        if (!c.stubbornGui)
            expectNoneKilled(output);
        // Whatever process 1 was sent: each kind from each sender named
        // once, and how many came once more as the run ends.
        EXPECT_LE(output.count("to the run's process 1"), 6) << output.constData();
        if (c.stop == ctrlCBesideASignalLoop || c.stop == terminateBesideASignalLoop) {
            // The loop sent each kind many times: counted, not only named.
            for (const char* signal : {"SIGTERM", "SIGINT", "SIGHUP"}) {
                const QRegularExpression counted(
                    QStringLiteral("\nrun: %1 to the run's process 1 from sh -c while :;[^\n]* \\(pid \\d+\\): (\\d+) times in "
                                   "all, each ignored\n")
                        .arg(QLatin1String(signal)));
                const QRegularExpressionMatch match = counted.match(QString::fromUtf8(output));
                EXPECT_TRUE(match.hasMatch()) << signal << ":\n" << output.constData();
                EXPECT_GE(match.captured(1).toInt(), 2) << signal;
            }
        }
    }
    if (c.stop != terminate && !c.stubbornGui) {
        // Stopped, not killed by the hang-up nor after a grace; their last
        // lines kept.
        for (const char* program : {"meltra", "brisko", "stovik", "voltis", "webrin", "vantel"}) {
            EXPECT_TRUE(console(root, program).contains("Exiting application normally."))
                << program << ": " << console(root, program).right(600).constData();
        }
    }
    if (c.line) {
        EXPECT_TRUE(script.output().contains(c.line)) << script.output().constData();
    }
    if (!c.line) {
        // Every runsv acted on its stop.
        EXPECT_FALSE(script.output().contains("did not act on its stop")) << script.output().constData();
    }
    if (c.stubbornGui) {
        const qint64 vantel = started.programs.key(QStringLiteral("vantel"));
        EXPECT_TRUE(script.output().contains("run: vantel did not end within 5 s of its SIGTERM: killed"))
            << script.output().constData();
        // Its SIGTERM came after the Ctrl-C: it had its grace to end, and
        // was killed once that had passed.
        EXPECT_GE(ends.at.value(vantel, -1), STOP_GRACE_MS);
        EXPECT_LT(ends.at.value(vantel, -1), STOP_BOUND_MS);
    }
}

std::vector<StopCase> stopCases()
{
    std::vector<StopCase> cases;
    // A SIGTERM right after each start, while the others still start (and
    // load the machine as a run alone never does).
    for (const char* service : SERVICES) {
        std::string name = std::string("TermRightAfter_") + service + "_Started";
        std::replace(name.begin(), name.end(), '-', '_');
        cases.push_back({name, Launch::Plain, QStringLiteral("run: started %1 ").arg(QLatin1String(service)),
                         terminate});
    }
    // Every program ended of its SIGTERM (its exit line in its console),
    // none killed after its grace.
    cases.push_back({"TheScriptsTerminalClosed", Launch::Terminal, QString(), closeTheTerminal});
    cases.push_back({"TheShellsTerminalClosed", Launch::Shell, QString(), closeTheTerminal});
    cases.push_back({"HangUpPassedToTheJob", Launch::Job, QString(), hangUpTheJob});
    cases.push_back({"CtrlCWithAProgramThatDoesNotEnd", Launch::Job, QString(), ctrlC, true});
    cases.push_back({"CtrlCWithTheWlanDaemonStopped", Launch::Job, QString(), holdTheWlanDaemonThenCtrlC});
    cases.push_back({"TwoCtrlCsFiveMsApart", Launch::Job, QString(), twoCtrlCs});
    // The stop signals meltra itself, and says so.
    cases.push_back({"CtrlCWithARunsvStopped", Launch::Job, QString(), holdMeltrasRunsvThenCtrlC, false,
                     "run: the runsv of meltra did not act on its stop within 1 s: sent SIGTERM to meltra itself"});
    // The stop from outside is never merged with a signal from inside: it
    // does not come as a signal.
    cases.push_back({"CtrlCWhileAProcessInsideSignalsProcessOneInALoop", Launch::Job, QString(), ctrlCBesideASignalLoop,
                     false, "still running after its service stopped: ended", true});
    cases.push_back({"TermWhileAProcessInsideSignalsProcessOneInALoop", Launch::Job, QString(),
                     terminateBesideASignalLoop, false, "still running after its service stopped: ended", true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, RunStopCases, testing::ValuesIn(stopCases()),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A stop that never ends ends whole at its limit, with the line that says
// so and what the stop was, and the script ends with it: with the run's
// process 1 stopped, so that nothing of the run acts on it, and with the
// run's first process (the script) stopped too, which takes the stop once
// it is continued, as a shell's `fg` continues it. A second stop well
// after the first is the same stop, with the first one's limit.
TEST_F(RunStop, AStopThatHangsEndsTheRunWholeAtItsLimit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first ? "the first process and process 1 stopped" : "process 1 stopped");
        // A root of its own for each run.
        TempRoot root;
        StartedScript script(root, {Launch::Job});
        ASSERT_NO_FATAL_FAILURE(script.waitUntilItRunsWhole());
        const HeldNamespace ns(runsvdirPid(script.script.output()));
        ASSERT_FALSE((*ns).isEmpty());
        const qint64 one = processOneOf(ns);
        const qint64 firstProcess = firstProcessOf(script);
        ASSERT_TRUE(signalProcess(one, SIGSTOP));
        if (first) {
            ASSERT_TRUE(signalProcess(firstProcess, SIGSTOP));
        }

        script.ctrlC();
        QElapsedTimer sinceTheStop;
        sinceTheStop.start();
        if (first) {
            ::usleep(200000);
            ASSERT_TRUE(signalProcess(firstProcess, SIGCONT));
        } else {
            ASSERT_FALSE(script.waitForExit(30000)) << script.output().constData();
            ASSERT_TRUE(script.signal(SIGTERM));
        }
        EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: the run did not stop within"), 120000))
            << script.output().constData();
        // At the first stop's limit, not the second's (90 s after the
        // first), whatever the load.
        EXPECT_LT(sinceTheStop.elapsed(), 85000) << script.output().constData();
        EXPECT_TRUE(script.waitForExit(120000)) << script.output().constData();
        EXPECT_EQ(script.output().count("run: the run did not stop within 60 s of its stop (Ctrl-C or SIGINT to "
                                        "scripts/run): killed\n"),
                  1)
            << script.output().constData();
        EXPECT_EQ(script.script.exitCode(), 130);
        EXPECT_TRUE(waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
            << processesIn(ns).size() << " processes of the run left";
    }
}

// The process of the run in `ns` whose command line contains `part`; 0
// when there is none.
qint64 runProcess(const HeldNamespace& ns, const char* part)
{
    for (const qint64 pid : processesIn(ns))
        if (commandLineOf(pid).contains(part))
            return pid;
    return 0;
}

// A service that waits for its peer when the stop comes, and whose peer is
// ready only once the stop has made the service's down file, starts no
// program: meltra waits for the board's simulator, whose serial line is
// taken away, and its runsv and the stop's wait are held still (a busy
// machine) from before the stop until the line is back and meltra's wait
// has ended.
TEST_F(RunStop, AServiceWaitingForItsPeerStartsNoProgramAfterTheStop)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping the run's runsv needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}, false));
    StartedScript& script = run();
    const HeldNamespace ns(runsvdirPid(script.output()));
    const QString line = root(QStringLiteral("/dev/ttyS2"));
    const QString terminal = QFile::symLinkTarget(line);
    ASSERT_FALSE(terminal.isEmpty());
    ASSERT_TRUE(QFile::remove(line));
    rootSv(root, "restart", "meltra");
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: meltra waits for dsp-simulator"), 30000))
        << script.output().constData();
    const qint64 runsv = runProcess(ns, "runsv meltra");
    qint64 waiting = 0;
    for (const qint64 child : childrenOf(runsv))
        if (commandLineOf(child).contains("/sim/runit/run meltra"))
            waiting = child;
    ASSERT_GT(waiting, 0) << describeProcesses(processesIn(ns));
    ASSERT_TRUE(signalProcess(runsv, SIGSTOP));

    script.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/etc/service/meltra/down"))); }, 30000));
    const qint64 stage3 = runProcess(ns, "/svwait stop ");
    ASSERT_TRUE(stage3 > 0 && signalProcess(stage3, SIGSTOP)) << describeProcesses(processesIn(ns));
    ASSERT_TRUE(QFile::link(terminal, line));
    // meltra's run script has either ended or become meltra.
    EXPECT_TRUE(waitFor(
        [&] { return ended(waiting) || startedPids(script.output(), QStringLiteral("meltra")).size() > 1; }, 30000))
        << script.output().constData();
    ASSERT_TRUE(signalProcess(stage3, SIGCONT));
    ASSERT_TRUE(signalProcess(runsv, SIGCONT));
    ASSERT_TRUE(script.waitForExit(STOP_BOUND_MS)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 143);
    EXPECT_EQ(startedPids(script.output(), QStringLiteral("meltra")).size(), 1) << script.output().constData();
    EXPECT_EQ(script.output().count("run: stopped; logs are in "), 1) << script.output().constData();
    EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
}

// The first process keeps the stop's limit even when it is stopped itself
// once it has the stop: the kernel's timer kills it (the script, which
// became it) a little after the limit, and the run with it.
TEST_F(RunStop, AFirstProcessStoppedAtItsLimitEndsWithTheRunWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const HeldNamespace ns(runsvdirPid(script.output()));
    ASSERT_FALSE((*ns).isEmpty());
    const qint64 one = processOneOf(ns);
    const qint64 firstProcess = firstProcessOf(script);
    ASSERT_GT(one, 0);
    ASSERT_GT(firstProcess, 0);
    ASSERT_TRUE(signalProcess(one, SIGSTOP));
    script.ctrlC();
    ASSERT_TRUE(waitFor([&] { return stopLimitArmed(firstProcess); }, 30000)) << script.output().constData();
    ASSERT_TRUE(signalProcess(firstProcess, SIGSTOP));
    EXPECT_TRUE(script.waitForExit(120000)) << script.output().constData();
    EXPECT_TRUE(waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
        << processesIn(ns).size() << " processes of the run left";
    EXPECT_TRUE(script.script.crashed()) << script.output().constData();
}

// What a service started is the run's whatever it does: drop the run's
// environment (env -i), leave its session (setsid), its mount namespace
// (unshare -m, nsenter into another), its parent (a double fork), or
// take the run's /sbin away (umount -l). The stop ends each with one line
// that names it in one line of printable text, and kills one that does
// not end on its SIGTERM. A process that ended before it was named is not
// named.
TEST_F(RunStop, TheStopEndsWhatLeftTheRunsEnvironmentOrSessionWithALineEach)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    // Another mount namespace, for a process of the run to enter.
    QProcess other;
    other.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"),
                                            QStringLiteral("private"), QStringLiteral("sleep"), QStringLiteral("300")});
    ASSERT_TRUE(other.waitForStarted(10000));
    root.writeFile(QStringLiteral("/other"), QByteArray::number(other.processId()) + "\n");
    // At its first start webrin leaves a sleep with an empty environment;
    // a daemon with none, in a session of its own, that a SIGTERM sets
    // starting one short-lived process after another and saying so on its
    // service's log pipe (which runit's log service still reads then); a
    // pipe whose reader ends as soon as the SIGTERM of its writer has
    // ended that; one that stopped itself (a SIGTERM reaches it only once
    // it is continued); command lines of just the length a line names
    // whole and one longer; and the others above.
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job,
                                      webrinFirstRunning(
                                          "    env -i sleep 300 &\n"
                                          "    env -i setsid sh -c 'sleep 301 | cat' &\n"
                                          "    env -i setsid sh -c 'trap \"spin=1; echo the daemon took its SIGTERM\" TERM; spin=; "
                                          "while :; do if [ -n \"$spin\" ]; then /bin/true; else sleep 0.1; fi; done' &\n"
                                          "    sh -c 'kill -STOP $$; exec sleep 306' &\n"
                                          "    perl -e '$0 = \"n\" x 120; sleep 307' &\n"
                                          "    perl -e '$0 = \"m\" x 121; sleep 308' &\n"
                                          "    setsid unshare -m --propagation private sleep 302 &\n"
                                          "    nsenter --mount=/proc/$(cat \"$NIVRA_ROOT/other\")/ns/mnt sh -c "
                                          "': >\"$1/entered\"; exec sleep 303' sh \"$NIVRA_ROOT\" &\n"
                                          "    sh -c 'sleep 304 &'\n"
                                          "    perl -e '$0 = \"two\\nlines\\033[2J\"; sleep 305' &\n"
                                          "    umount -l \"$(realpath /sbin)\"\n")}));
    StartedScript& script = run();
    ASSERT_NO_FATAL_FAILURE(waitUntilWebrinLeftItsCommands());
    const HeldNamespace ns(runsvdirPid(script.script.output()));
    ASSERT_FALSE((*ns).isEmpty());

    QElapsedTimer stopping;
    stopping.start();
    script.ctrlC();
    EXPECT_TRUE(script.waitForExit(30000));
    EXPECT_TRUE(waitFor(
        [&] {
            return processesIn(ns).isEmpty() &&
                   (processesBelow(root.path()) - QSet<qint64>{other.processId()}).isEmpty();
        },
        30000))
        << "still running: " << processesIn(ns).size() << "\n" << stillRunningBelow(root.path());
    // The programs' stops, 2 s for the leftovers' SIGTERM and one more for
    // their kill.
    EXPECT_LT(stopping.elapsed(), STOP_BOUND_MS) << script.script.output().constData();
    const QString output = QString::fromUtf8(script.script.output());
    QStringList leftovers{QStringLiteral("sleep 300"),
                          QStringLiteral("sleep 302"),
                          QStringLiteral("sleep 304"),
                          QStringLiteral("two lines\\?\\[2J"),
                          QStringLiteral("sh -c kill -STOP \\$\\$; exec sleep 306"),
                          QStringLiteral("n{120}"),
                          QStringLiteral("m{120}\\.\\.\\.")};
    if (QFileInfo::exists(root(QStringLiteral("/entered"))))
        leftovers << QStringLiteral("sleep 303");
    for (const QString& leftover : leftovers) {
        const QRegularExpression named(QStringLiteral("\nrun: %1 \\(pid \\d+\\) still running after its service "
                                                      "stopped: ended\n")
                                           .arg(leftover));
        int lines = 0;
        for (auto match = named.globalMatch(output); match.hasNext(); match.next())
            ++lines;
        EXPECT_EQ(lines, 1) << leftover.toStdString() << ":\n" << output.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nrun: sh -c trap [^\n]*\\(pid \\d+\\) did not end on its SIGTERM: killed\n"))
                    .match(output)
                    .hasMatch())
        << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("did not end on its SIGTERM: killed")), 1) << output.toStdString();
    EXPECT_TRUE(console(root, "webrin").contains("the daemon took its SIGTERM")) << console(root, "webrin").constData();
    EXPECT_FALSE(output.contains(QStringLiteral("run: (pid"))) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("run: stopped")), 1) << output.toStdString();
    EXPECT_EQ(other.state(), QProcess::Running) << "the other namespace's process was ended";
    other.kill();
    other.waitForFinished(10000);
}

// Sends `signal` to the run's process 1 from a process in the run's PID
// namespace (that of the run's process `inside`) that gives its own pid
// as `claimed`, as rt_sigqueueinfo lets a sender do (0 is what a signal
// from outside the run carries). Whether it was sent.
bool sendWithAForgedPid(qint64 inside, int signal, pid_t claimed = 0)
{
    const int ns = ::open(QByteArray("/proc/" + QByteArray::number(inside) + "/ns/pid").constData(), O_RDONLY | O_CLOEXEC);
    if (ns < 0)
        return false;
    siginfo_t info = {};
    info.si_signo = signal;
    info.si_code = SI_QUEUE;
    info.si_pid = claimed;
    info.si_uid = 0;
    const pid_t child = ::fork();
    if (child == 0) {
        // Its children are the namespace's.
        if (::setns(ns, CLONE_NEWPID) != 0)
            ::_exit(2);
        const pid_t sender = ::fork();
        if (sender == 0)
            ::_exit(::syscall(SYS_rt_sigqueueinfo, 1, signal, &info) == 0 ? 0 : 3);
        int status = 0;
        ::waitpid(sender, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
    }
    ::close(ns);
    int status = -1;
    ::waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process of the run entered with nsenter, running `command` in sh.
bool runInside(qint64 runsvdir, const QString& command)
{
    QProcess sender;
    sender.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(runsvdir), QStringLiteral("-p"),
                                             QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), command});
    return sender.waitForFinished(30000) && sender.exitCode() == 0;
}

// The lines of `output` that match `pattern`.
int linesMatching(const QByteArray& output, const QString& pattern)
{
    int lines = 0;
    const QRegularExpression line(QStringLiteral("\n") + pattern + QStringLiteral("\n"));
    for (auto match = line.globalMatch(QString::fromUtf8(output)); match.hasNext(); match.next())
        ++lines;
    return lines;
}

// A SIGHUP, SIGTERM or SIGINT to the run's process 1 stops nothing,
// wherever it comes from: from inside the run (a package script, a shell
// entered into it), from outside, or queued from inside with a sender's
// pid of 0 forged as one from outside would have. Each kind from each
// sender is named once, by this computer's pid, and plainly when the
// sender has ended; more of the same are counted, and beyond eight senders
// and kinds the rest are counted together. The run stops from outside.
TEST_F(RunStop, ASignalToProcessOneFromAnywhereIsNamedOnceAndStopsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const qint64 runsvdir = runsvdirPid(script.output());
    const HeldNamespace ns(runsvdir);
    const qint64 one = processOneOf(ns);
    ASSERT_GT(one, 0);

    // One sender, each kind twice.
    const QString twice =
        QStringLiteral("for s in HUP TERM INT; do kill -$s 1; sleep 0.2; kill -$s 1; sleep 0.2; done; sleep 1");
    ASSERT_TRUE(runInside(runsvdir, twice));
    for (const char* signal : {"HUP", "TERM", "INT"}) {
        SCOPED_TRACE(signal);
        const QString named = QStringLiteral("run: SIG%1 to the run's process 1 from sh -c for s in HUP TERM INT; do "
                                             "kill -\\$s 1; sleep 0\\.2; kill -\\$s 1; sleep 0\\.2; done; sleep 1 "
                                             "\\(pid (\\d+)\\), inside the run: ignored[^\\n]*")
                                  .arg(QLatin1String(signal));
        EXPECT_TRUE(waitFor([&] { return linesMatching(script.output(), named) == 1; }, 30000))
            << script.output().constData();
        // This computer's pid of the sender, not the namespace's.
        const qint64 pid = QRegularExpression(named).match(QString::fromUtf8(script.output())).captured(1).toLongLong();
        EXPECT_GT(pid, 0);
        EXPECT_NE(pidNamespaceOf(pid), pidNamespaceOf(::getpid())) << pid << " is no process of the run";
    }

    // A sender that ended before process 1 read its signal.
    ASSERT_TRUE(signalProcess(one, SIGSTOP));
    const bool sent = runInside(runsvdir, QStringLiteral("kill -TERM 1"));
    signalProcess(one, SIGCONT, IfEnded::Pass);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: SIGTERM to the run's process 1 from the run's pid "), 30000))
        << script.output().constData();
    EXPECT_EQ(linesMatching(script.output(), QStringLiteral("run: SIGTERM to the run's process 1 from the run's pid \\d+, "
                                                            "which has ended, inside the run: ignored[^\\n]*")),
              1)
        << script.output().constData();

    // A pid of 0 forged from inside, twice, and a hang-up from outside.
    const QByteArray noPid = "to the run's process 1 from a sender that queued it with a claimed pid of 0 (a queued "
                             "signal's pid is its sender's word, not the kernel's): ignored";
    const QByteArray outside = "to the run's process 1 from a sender outside the run (it has no pid in the run): ignored";
    ASSERT_TRUE(sendWithAForgedPid(runsvdir, SIGTERM));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: SIGTERM ") + QString::fromLatin1(noPid), 30000))
        << script.output().constData();
    ASSERT_TRUE(sendWithAForgedPid(runsvdir, SIGTERM));
    ASSERT_TRUE(signalProcess(one, SIGHUP));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: SIGHUP ") + QString::fromLatin1(outside), 30000))
        << script.output().constData();
    EXPECT_EQ(script.output().count("run: SIGTERM " + noPid), 1) << script.output().constData();

    // Senders beyond eight, each a process of its own.
    ASSERT_TRUE(runInside(runsvdir, QStringLiteral("for i in 1 2 3 4 5 6 7 8 9 10; do sh -c 'kill -HUP 1; sleep 0.2'; done")));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: signals to the run's process 1 from more than 8 senders and "
                                                    "kinds: the rest are counted, not named\n"),
                                     30000))
        << script.output().constData();

    EXPECT_TRUE(script.script.isRunning());
    EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    EXPECT_FALSE(script.output().contains("run: stopped")) << script.output().constData();
    EXPECT_EQ(script.output().count("ignored, as runit's process 1 does"), 8) << script.output().constData();

    script.ctrlC();
    ASSERT_TRUE(script.waitForExit(60000));
    EXPECT_EQ(script.script.exitCode(), 130);
    const QByteArray output = script.output();
    EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
    EXPECT_EQ(output.count("run: SIGTERM " + noPid.left(noPid.indexOf(": ignored")) + ": 2 times in all, each ignored\n"), 1)
        << output.constData();
    EXPECT_EQ(linesMatching(output, QStringLiteral("run: \\d+ more signals to the run's process 1, ignored unnamed")), 1)
        << output.constData();
    for (const char* program : {"meltra", "brisko", "stovik", "voltis", "webrin", "vantel"})
        EXPECT_TRUE(console(root, program).contains("Exiting application normally.")) << program;
}

// A signal queued to process 1 carries a sender's pid of the sender's
// choosing: one claiming 0 (a sender outside the run), 1 (process 1
// itself), a service's pid in the run, or a pid of this computer's (the
// run's first process) is said to be claimed, and names none of them.
TEST_F(RunStop, AQueuedSignalsForgedSenderIsSaidToBeClaimedAndNamesNoProcess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const qint64 runsvdir = runsvdirPid(script.output());
    const StartedProcesses started(script.output());
    const qint64 meltra = started.programs.key(QStringLiteral("meltra"));
    ASSERT_GT(meltra, 0);
    // meltra's pid in the run, the last of its status's NSpid.
    QFile status(QStringLiteral("/proc/%1/status").arg(meltra));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QString nsPid = QRegularExpression(QStringLiteral("\\nNSpid:[^\\n]*\\s(\\d+)\\n"))
                              .match(QString::fromLatin1(status.readAll()))
                              .captured(1);
    ASSERT_FALSE(nsPid.isEmpty());
    const qint64 first = firstProcessOf(script);
    ASSERT_GT(first, 0);
    for (const qint64 claimed : {qint64(0), qint64(1), nsPid.toLongLong(), first}) {
        SCOPED_TRACE(claimed);
        ASSERT_TRUE(sendWithAForgedPid(runsvdir, SIGTERM, pid_t(claimed)));
        EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: SIGTERM to the run's process 1 from a sender that queued "
                                                        "it with a claimed pid of %1 (")
                                             .arg(claimed),
                                         30000))
            << script.output().constData();
    }
    const QByteArray output = script.output();
    EXPECT_EQ(output.count("run: SIGTERM to the run's process 1 from "), 4) << output.constData();
    for (const char* named : {"meltra", "runinit", "which has ended", "outside the run", "inside the run"})
        EXPECT_FALSE(output.contains(QByteArray("run: SIGTERM to the run's process 1 from ") + named) ||
                     QRegularExpression(QStringLiteral("\\nrun: SIGTERM to the run's process 1 from [^\\n]*%1")
                                            .arg(QLatin1String(named)))
                         .match(QString::fromUtf8(output))
                         .hasMatch())
            << named << ":\n" << output.constData();
    EXPECT_TRUE(script.script.isRunning());
    script.ctrlC();
    ASSERT_TRUE(script.waitForExit(60000));
    EXPECT_EQ(script.script.exitCode(), 130);
}

// A byte on the stop's socket that is no request, sent by what holds one
// of its ends by tracing the process (pidfd_getfd, as root may), is named
// and changes nothing: no stop, no limit armed, the run stops in order
// only when it is stopped.
TEST_F(RunStop, AByteOnTheStopsSocketThatIsNoRequestIsNamedAndIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another process's descriptor needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const HeldNamespace ns(runsvdirPid(script.output()));
    const qint64 one = processOneOf(ns);
    const qint64 first = firstProcessOf(script);
    ASSERT_GT(one, 0);
    ASSERT_GT(first, 0);
    const struct {
        qint64 holder;
        char byte;
        const char* line;
    } sends[] = {
        // Into process 1's end: the first process reads it.
        {one, 7, "run: a byte on the stop's socket that is no end's status (7): ignored"},
        // Into the first process's end: process 1 reads it.
        {first, 'x', "run: a byte on the stop's socket that is no stop (120): ignored"},
    };
    for (const auto& send : sends) {
        SCOPED_TRACE(send.line);
        int socket = -1;
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(send.holder), 0));
        ASSERT_GE(pidfd, 0);
        const QString fds = QStringLiteral("/proc/%1/fd").arg(send.holder);
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot))
            if (socket < 0 && QFile::symLinkTarget(fds + QLatin1Char('/') + fd).contains(QLatin1String("socket:")))
                socket = int(::syscall(SYS_pidfd_getfd, pidfd, fd.toInt(), 0));
        ::close(pidfd);
        ASSERT_GE(socket, 0);
        EXPECT_EQ(::send(socket, &send.byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL), 1);
        ::close(socket);
        EXPECT_TRUE(script.waitForOutput(QString::fromLatin1(send.line), 30000)) << script.output().constData();
    }
    ::usleep(500000);
    EXPECT_FALSE(stopLimitArmed(first));
    EXPECT_TRUE(script.script.isRunning());
    EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    EXPECT_FALSE(script.output().contains("run: stopped")) << script.output().constData();

    script.ctrlC();
    ASSERT_TRUE(script.waitForExit(60000));
    EXPECT_EQ(script.script.exitCode(), 130);
    EXPECT_FALSE(script.output().contains("did not stop within")) << script.output().constData();
    for (const char* program : {"meltra", "brisko", "stovik", "voltis", "webrin", "vantel"})
        EXPECT_TRUE(console(root, program).contains("Exiting application normally.")) << program;
}

} // namespace
