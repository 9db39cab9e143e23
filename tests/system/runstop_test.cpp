// Stopping scripts/run, at any moment and however (Ctrl-C, SIGTERM, a
// closed terminal, a hang-up), leaves nothing it started running, in
// runit's order (the programs, then the stand-ins), whatever those did to
// leave the run, within its bound or whole at its limit; a signal to the
// run's process 1 from inside the run stops nothing.
#include "support/runfixture.h"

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
    ::kill(pid_t(started.standIns.key(QStringLiteral("hostapd"))), SIGSTOP);
    script.ctrlC();
}

// meltra's runsv stopped: it acts on no stop.
void holdMeltrasRunsvThenCtrlC(StartedScript& script, const StartedProcesses& started)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(started.programs.key(QStringLiteral("meltra"))));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    const pid_t runsv = pid_t(line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
    ASSERT_GT(runsv, 1);
    ::kill(runsv, SIGSTOP);
    script.ctrlC();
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
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, RunStopCases, testing::ValuesIn(stopCases()),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A stop that never ends ends whole at its limit, with the line that says
// so, and the script ends with it: with the run's process 1 stopped, so
// that nothing of the run acts on it, and with the run's first process
// stopped, which would pass the stop on.
TEST_F(RunStop, AStopThatHangsEndsTheRunWholeAtItsLimit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first ? "the first process stopped" : "process 1 stopped");
        // A root of its own for each run.
        TempRoot root;
        StartedScript script(root, {Launch::Job});
        ASSERT_NO_FATAL_FAILURE(script.waitUntilItRunsWhole());
        const HeldNamespace ns(runsvdirPid(script.script.output()));
        ASSERT_FALSE((*ns).isEmpty());
        const qint64 stopped = first ? firstProcessOf(script) : processOneOf(ns);
        ASSERT_GT(stopped, 0);
        ASSERT_EQ(0, ::kill(pid_t(stopped), SIGSTOP));

        script.ctrlC();
        EXPECT_TRUE(script.waitForExit(120000)) << script.output().constData();
        EXPECT_EQ(script.output().count("run: the run did not stop within 60 s of its stop: killed"), 1)
            << script.output().constData();
        EXPECT_TRUE(waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
            << processesIn(ns).size() << " processes of the run left";
        ::kill(pid_t(stopped), SIGCONT);
    }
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

// A SIGHUP, SIGTERM or SIGINT to the run's process 1 from inside the run
// (a package script, a shell entered into it) is named with its sender
// and ignored, as runit's process 1 ignores it: the run stops from outside.
TEST_F(RunStop, ASignalToProcessOneFromInsideTheRunIsNamedAndIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const qint64 runsvdir = runsvdirPid(script.output());
    for (const char* signal : {"HUP", "TERM", "INT"}) {
        SCOPED_TRACE(signal);
        QProcess sender;
        sender.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(runsvdir), QStringLiteral("-p"),
                                                 QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                 QStringLiteral("kill -%1 1; sleep 1").arg(QLatin1String(signal))});
        ASSERT_TRUE(sender.waitForFinished(30000));
        EXPECT_TRUE(script.waitForOutput(QStringLiteral("\nrun: SIG%1 to the run's process 1 from sh -c kill -%1 1; "
                                                        "sleep 1 (pid ")
                                             .arg(QLatin1String(signal)),
                                         30000))
            << script.output().constData();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\nrun: SIG%1 to the run's process 1 from sh -c kill -%1 1; sleep 1 "
                                                      "\\(pid \\d+\\), inside the run: ignored")
                                           .arg(QLatin1String(signal)))
                        .match(QString::fromUtf8(script.output()))
                        .hasMatch())
            << script.output().constData();
    }
    EXPECT_TRUE(script.script.isRunning());
    EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    EXPECT_FALSE(script.output().contains("run: stopped")) << script.output().constData();
    script.ctrlC();
    ASSERT_TRUE(script.waitForExit(60000));
    EXPECT_EQ(script.script.exitCode(), 130);
    EXPECT_EQ(script.output().count("run: stopped; logs are in "), 1) << script.output().constData();
}

} // namespace
