// Reboots and power-offs of scripts/run, as the instrument's power tools,
// its power button and a package's preparation script ask for them on the
// run's FIFO of power requests: a reboot stops the services in runit's
// order, ends what the run left whatever it is and starts every service
// again; a power-off or a stop during a reboot's stop ends the run; what
// is no request is named and dropped.
#include "pcend.h"
#include "support/firmwarepackage.h"
#include "support/runfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace nivra_test;

class RunReboot : public RunFixture
{
protected:
    // A reboot's stop that hangs: a reboot asked for by CALLER (a pid) of
    // the run, which runs whole, and its process 1 (of NS) stopped once it
    // has told the first process of the reboot. The first process's pid.
    void hangARebootsStop(const HeldNamespace& ns, const char* caller, qint64* first)
    {
        const qint64 one = processOneOf(ns);
        *first = firstProcessOf(run());
        ASSERT_GT(one, 0);
        ASSERT_GT(*first, 0);
        ASSERT_NO_FATAL_FAILURE(
            askForPower(root, QByteArray("reboot /sbin/reboot (from pid ") + caller + ": sh /update/prepare.sh)\n"));
        ASSERT_TRUE(run().waitForOutput(QStringLiteral("run: reboot asked for by /sbin/reboot"), 30000))
            << run().output().constData();
        ASSERT_TRUE(waitFor([&] { return stopLimitArmed(*first); }, 30000)) << run().output().constData();
        ASSERT_TRUE(signalProcess(one, SIGSTOP));
    }
};

// A package's preparation script runs on after the stick service: it
// reaches the stand-ins by the instrument's paths, and a stop ends it with
// a line that names it.
TEST_F(RunReboot, APackageScriptUnderWayEndsWithTheRunAndReachesTheStandIns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own mount namespace needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();

    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    std::vector<PackageMember> members = firmwarePackageMembers("2.0");
    for (PackageMember& member : members)
        if (member.name == QStringLiteral("prepare.sh"))
            member.content = "#!/bin/sh\nprintf '2.0\\n' >\"$NIVRA_ROOT/usr/share/nivra/README\"\n"
                             "/sbin/shutdown -r now\n/sbin/reboot\nsleep 60\n";
    ASSERT_NO_FATAL_FAILURE(makeFirmwarePackageOf(stick.path(), "2.0", members));
    ASSERT_TRUE(consoleShows(root, "stovik", "Watching /dev for new devices.", 60000));
    ASSERT_EQ(QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), stick.path()}),
              0);
    PcEnd pc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(pc.isOpen());
    ASSERT_TRUE(pc.enterRemoteMode());
    // The stick job's look into the package. Asking for it over the line
    // instead would hold each look to brisko's 3-s wait, which a busy
    // machine can miss every time.
    ASSERT_TRUE(consoleShows(root, "stovik", "available= {2.0}", START_BOUND_MS));
    // Until the stick job has been cleaned up, an installation is refused
    // as busy (status 1) and never starts; any other answer, brisko's own
    // time-out too, leaves it to run.
    QByteArray installing;
    ASSERT_TRUE(waitFor(
        [&] {
            installing = pc.ask("INSTFW 2.0", 2);
            return installing != "0\r1\r";
        },
        START_BOUND_MS))
        << console(root, "stovik").constData();
    ASSERT_TRUE(waitFor(
        [&] { return root.readFile(QStringLiteral("/var/log/shutdown.calls")) == "-r now\n"; }, START_BOUND_MS))
        << "INSTFW answered " << installing.toPercentEncoding().constData() << "\n"
        << console(root, "stovik").constData();
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/var/log/reboot.calls"))); },
                                    10000));

    // The reboot ends the package script, or what it left once the reboot's
    // stop had ended stovik, and starts the instrument with the version
    // the package put in place.
    ASSERT_TRUE(waitFor(
        [&] { return script.output().count("run: runit supervises the services") == 2; }, START_BOUND_MS))
        << script.output().constData();
    const QRegularExpression named(
        QStringLiteral("run: [^\n]*(prepare\\.sh|sleep 60)[^\n]* still running after its service stopped: ended"));
    EXPECT_TRUE(named.match(QString::fromUtf8(script.output())).hasMatch()) << script.output().constData();
    EXPECT_EQ(script.output().count("run: reboot asked for"), 1) << script.output().constData();
    const QList<QByteArray> record = root.readFile(QStringLiteral("/var/lib/nivra/versions/platform.info")).split('\n');
    EXPECT_TRUE(record.value(1).startsWith("2.0")) << record.value(1).constData();
    ASSERT_TRUE(waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return startedPids(script.output(), QString::fromLatin1(name)).size() == 2;
            });
        },
        START_BOUND_MS))
        << script.output().constData();
    ASSERT_TRUE(waitFor(answers, 60000)) << script.output().constData();
    PcEnd rebootedPc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(rebootedPc.isOpen());
    QByteArray id;
    EXPECT_TRUE(waitFor(
        [&] {
            id = rebootedPc.ask("ID", 1, 5000);
            return id.contains("V2.0");
        },
        60000))
        << id.constData();

    const StartedProcesses started(script.output().mid(script.output().lastIndexOf("run: runit supervises")));
    QElapsedTimer stopping;
    stopping.start();
    script.ctrlC();
    const Ends ends(root.path(), started, stopping, STOP_BOUND_MS + 10000);
    EXPECT_TRUE(script.waitForExit(10000));
    EXPECT_GE(ends.all, 0) << stillRunningBelow(root.path());
    EXPECT_LT(ends.all, STOP_BOUND_MS) << script.output().constData();
    expectNoneKilled(script.output());
}

// An update's preparation stops every program with sv and asks for a
// reboot: the run stops the services and starts every one again, as the
// instrument's reboot does. A power-off stops the run.
TEST_F(RunReboot, ARebootAskedForStartsEveryServiceAgainAndAPowerOffStopsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const QFileInfo fifo(root(QStringLiteral("/var/lib/nivra-sim/power")));
    EXPECT_EQ(fifo.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);

    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root.path());
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {QStringLiteral("stop"), QStringLiteral("vantel"), QStringLiteral("voltis"),
                                                QStringLiteral("brisko"), QStringLiteral("webrin"),
                                                QStringLiteral("meltra"), QStringLiteral("stovik")});
    ASSERT_TRUE(sv.waitForFinished(60000));
    for (const char* program : {"vantel", "voltis", "brisko", "webrin", "meltra", "stovik"})
        EXPECT_TRUE(svStatus(root, program).startsWith("down: ")) << program << ": " << svStatus(root, program).constData();

    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/shutdown -r now (from pid 4242: sh /update/prepare.sh)\n"));
    EXPECT_TRUE(script.script.waitForOutput(
        QStringLiteral("run: reboot asked for by /sbin/shutdown -r now (from pid 4242: sh /update/prepare.sh): "
                       "stopping the services and starting them again\n"),
        10000))
        << script.output().constData();
    EXPECT_TRUE(waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return startedPids(script.output(), QString::fromLatin1(name)).size() == 2 &&
                       svStatus(root, name).startsWith("run: ");
            });
        },
        30000))
        << script.output().constData() << "what runs below the root:\n"
        << stillRunningBelow(root.path());
    EXPECT_TRUE(waitFor(answers, 60000)) << script.output().constData();

    // A reboot of the whole instrument stops the programs before the
    // stand-ins, as the stop does.
    const int second = script.output().size();
    const StartedProcesses rebooted(script.output().mid(script.output().indexOf("run: reboot asked for")));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4244: sh /update/prepare.sh)\n"));
    QElapsedTimer rebooting;
    rebooting.start();
    const Ends rebootEnds(root.path(), rebooted, rebooting, 30000);
    expectProgramsEndedFirst(rebooted, rebootEnds);
    EXPECT_TRUE(waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return startedPids(script.output().mid(second), QString::fromLatin1(name)).size() == 1 &&
                       svStatus(root, name).startsWith("run: ");
            });
        },
        60000))
        << script.output().constData();
    EXPECT_EQ(script.output().count("run: reboot asked for"), 2) << script.output().constData();
    EXPECT_TRUE(waitFor(answers, 60000)) << script.output().constData();

    // The services the reboot started.
    const StartedProcesses started(script.output().mid(second));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "poweroff /sbin/shutdown -h now (from pid 4343: /usr/bin/meltra)\n"));
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(script.waitForExit(30000)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 0);
    const QByteArray output = script.output();
    EXPECT_TRUE(output.contains(
        "run: power-off asked for by /sbin/shutdown -h now (from pid 4343: /usr/bin/meltra): stopping\n"))
        << output.constData();
    EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
    const Ends ends(root.path(), started, stopping, 20000);
    EXPECT_GE(ends.all, 0) << stillRunningBelow(root.path());
    expectProgramsEndedFirst(started, ends);
    EXPECT_FALSE(QFileInfo::exists(fifo.filePath()));
}

// Reboots asked for right after runit started, fifty at once, are one
// reboot with one line, and every service runs afterwards; one asked for
// during the stop leaves the stop to go on.
TEST_F(RunReboot, ManyRebootsAskedForAtTheStartAreOneAndOneDuringTheStopIsNone)
{
    ASSERT_NO_FATAL_FAILURE(start({Launch::Job}));
    StartedScript& script = run();
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: runit supervises the services"), 120000))
        << script.output().constData();
    for (int i = 0; i < 50; ++i)
        ASSERT_NO_FATAL_FAILURE(askForPower(
            root, QStringLiteral("reboot /sbin/shutdown -r now (from pid %1: sh /update/prepare.sh)\n").arg(5000 + i).toUtf8()));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: reboot asked for by /sbin/shutdown -r now (from pid 5000: "
                                                    "sh /update/prepare.sh): stopping the services and starting them again"),
                                     30000))
        << script.output().constData();
    ASSERT_NO_FATAL_FAILURE(script.waitUntilItRunsWhole());
    EXPECT_TRUE(waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES),
                               [&](const char* name) { return svStatus(root, name).startsWith("run: "); });
        },
        60000));
    EXPECT_EQ(script.output().count("run: reboot asked for"), 1) << script.output().constData();

    // Asked for once the stop has reached the services (vantel no longer
    // runs as wanted): a request that came before would be a reboot of its
    // own. A stop that has already ended takes no request at all.
    const StartedProcesses started(script.output());
    script.ctrlC();
    ASSERT_TRUE(waitFor(
        [&] {
            const QByteArray status = svStatus(root, "vantel");
            return !status.startsWith("run: ") || status.contains("want down") || !script.script.isRunning();
        },
        30000));
    if (QFileInfo::exists(root(QStringLiteral("/var/lib/nivra-sim/power")))) {
        ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 6000: sh /update/prepare.sh)\n"));
    }
    EXPECT_TRUE(script.waitForExit(30000));
    const QByteArray output = script.output();
    EXPECT_EQ(output.count("run: reboot asked for"), 1) << output.constData();
    EXPECT_FALSE(output.mid(output.indexOf("run: stopped")).contains("run: started")) << output.constData();
    EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
}

// The power button ends the whole run, as voltis powers the instrument
// off: the line names voltis as the process that asked.
TEST_F(RunReboot, ThePowerButtonEndsTheRunNamingVoltis)
{
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const qint64 voltis = startedPids(script.output(), QStringLiteral("voltis")).value(0);
    ASSERT_GT(voltis, 0);
    root.writeFile(QStringLiteral("/sys/class/gpio/gpio2/value"), "0");
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 0);
    const QRegularExpression line(QStringLiteral("\nrun: power-off asked for by \\S*/sbin/shutdown -h \\(from pid %1: "
                                                 "\\S*/src/arm/voltis/voltis[^\n]*\\): stopping\n")
                                      .arg(voltis));
    EXPECT_TRUE(line.match(QString::fromUtf8(script.output())).hasMatch()) << script.output().constData();
}

// What a service leaves that no SIGTERM ends, nor its own PID namespace,
// nor a name of runit's: a reboot names each once and ends it, as the
// machine's reboot ends every process. What is asked for while it does is
// kept for the next namespace: a reboot is the one under way, a power-off
// ends the run.
TEST_F(RunReboot, ARebootEndsWhatTheRunLeftWhateverItIsAndKeepsWhatIsAskedMeanwhile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a nested PID namespace needs root";
    // At its first start webrin leaves a sleep in a PID namespace of its
    // own, a loop that ignores SIGTERM and starts sleeps that ignore it
    // too, and a process named as runit's that ignores it.
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job,
                                      webrinFirstRunning(
                                          "    unshare --pid --fork sleep 311 &\n"
                                          "    setsid sh -c 'trap \"\" TERM; while :; do sleep 312 & sleep 0.05; done' &\n"
                                          "    cp \"$(command -v sleep)\" \"$NIVRA_ROOT/tmp/runsv\"\n"
                                          "    sh -c 'trap \"\" TERM; exec \"$NIVRA_ROOT/tmp/runsv\" 313' &\n")}));
    StartedScript& script = run();
    ASSERT_NO_FATAL_FAILURE(waitUntilWebrinLeftItsCommands());
    const auto leftover = [&](const QByteArray& what) {
        for (qint64 pid : runningBelow(root.path()))
            if (commandLineOf(pid).contains(what))
                return true;
        return false;
    };
    // Each as it is while the run goes on: the sleep itself, not the unshare
    // that starts it and whose command line names "sleep 311" too (its child
    // carries that line until it has become the sleep); the loop's sleeps,
    // which it starts only once it ignores SIGTERM; the runsv, which it
    // becomes only once it ignores SIGTERM.
    const auto runningAs = [&](const QByteArray& command) {
        for (qint64 pid : runningBelow(root.path()))
            if (commandLineOf(pid) == command)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return runningAs("sleep 311") && runningAs("sleep 312") && leftover("runsv 313"); }, 30000))
        << describeProcesses(runningBelow(root.path()));
    const HeldNamespace before(runsvdirPid(script.script.output()));
    ASSERT_FALSE((*before).isEmpty());

    const int start = script.output().size();
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4245: sh /update/prepare.sh)\n"));
    // Asked for once the old namespace has read its last request and ends
    // what was left (its leftovers ignore their SIGTERM for 2 s), before
    // the new one starts: the FIFO keeps both. The reboot is the one under
    // way; the power-off ends the run, as the new namespace starts.
    ASSERT_TRUE(waitFor(
        [&] { return script.output().mid(start).contains("still running after its service stopped"); }, 60000))
        << script.output().constData();
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4250: meanwhile)\n"));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "poweroff /sbin/poweroff (from pid 4251: meanwhile)\n"));
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData() << stillRunningBelow(root.path());
    EXPECT_EQ(script.script.exitCode(), 0);
    EXPECT_TRUE(processesIn(before).isEmpty()) << processesIn(before).size() << " processes of the first namespace";
    for (const char* what : {"sleep 311", "sleep 312", "runsv 313", "while :"})
        EXPECT_FALSE(leftover(what)) << what << " outlived the reboot";
    const QString rebooted = QString::fromUtf8(script.output().mid(start));
    // Each named, by this computer's pid; a line that says "killed" names
    // one that was running then. The loop's own shell is named once, but a
    // child it has forked and not yet given a program of its own carries
    // the same command line: a process of its own, named once too (each
    // pid at most once, below).
    const auto linesNaming = [&](const char* what) {
        const QRegularExpression named(
            QStringLiteral("\nrun: %1 \\(pid \\d+\\) still running after its service stopped: ended(?=\n)")
                .arg(QString::fromLatin1(what)));
        int lines = 0;
        for (auto match = named.globalMatch(rebooted); match.hasNext(); match.next())
            ++lines;
        return lines;
    };
    for (const char* what : {"sleep 311", "\\S*/tmp/runsv 313"})
        EXPECT_EQ(linesNaming(what), 1) << what << ":\n" << rebooted.toStdString();
    EXPECT_GE(linesNaming("sh -c trap [^\n]*sleep 312[^\n]*"), 1) << rebooted.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nrun: sh -c trap [^\n]*sleep 312[^\n]* \\(pid \\d+\\) did not end on "
                                                  "its SIGTERM: killed\n"))
                    .match(rebooted)
                    .hasMatch())
        << rebooted.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nrun: \\S*/tmp/runsv 313 \\(pid \\d+\\) did not end on its SIGTERM: "
                                                  "killed\n"))
                    .match(rebooted)
                    .hasMatch())
        << rebooted.toStdString();
    QHash<QString, int> perPid;
    const QRegularExpression anyLine(QStringLiteral("\nrun: [^\n]*\\(pid (\\d+)\\) still running after its service"));
    for (auto match = anyLine.globalMatch(rebooted); match.hasNext();)
        ++perPid[match.next().captured(1)];
    for (auto it = perPid.begin(); it != perPid.end(); ++it)
        EXPECT_EQ(it.value(), 1) << "pid " << it.key().toStdString() << " named " << it.value() << " times";
    EXPECT_EQ(rebooted.count(QStringLiteral("run: reboot asked for")), 1);
    // runit's own processes end with the namespace unnamed.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\nrun: (runsv|svlogd|runsvdir) ")).match(rebooted).hasMatch())
        << rebooted.toStdString();
    EXPECT_TRUE(rebooted.contains(QStringLiteral(
        "\nrun: power-off asked for by /sbin/poweroff (from pid 4251: meanwhile): stopping\n")))
        << rebooted.toStdString();
    EXPECT_FALSE(rebooted.contains(QStringLiteral("run: runit supervises"))) << rebooted.toStdString();
    EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
    EXPECT_EQ(script.output().count("run: stopped; logs are in "), 1) << script.output().constData();
}

// A stop or a power-off asked for while a reboot's stop is under way is
// the run's end: no service starts again.
TEST_F(RunReboot, AStopDuringARebootsStopStartsNothingAgain)
{
    for (const bool powerOff : {false, true}) {
        SCOPED_TRACE(powerOff ? "power-off" : "Ctrl-C");
        // A root of its own for each run.
        TempRoot root;
        StartedScript script(root, {Launch::Job});
        ASSERT_NO_FATAL_FAILURE(script.waitUntilItRunsWhole());
        ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4246: sh /update/prepare.sh)\n"));
        ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: reboot asked for by /sbin/reboot"), 30000))
            << script.output().constData();
        if (powerOff) {
            ASSERT_NO_FATAL_FAILURE(askForPower(root, "poweroff /sbin/poweroff (from pid 4247: sh)\n"));
        } else {
            script.ctrlC();
        }
        EXPECT_TRUE(script.waitForExit(60000));
        const QByteArray output = script.output();
        const QByteArray afterReboot = output.mid(output.indexOf("run: reboot asked for"));
        EXPECT_FALSE(afterReboot.contains("run: started")) << output.constData();
        EXPECT_FALSE(afterReboot.contains("run: runit supervises")) << output.constData();
        EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
        if (powerOff) {
            EXPECT_TRUE(afterReboot.contains("run: power-off asked for by /sbin/poweroff (from pid 4247: sh): stopping\n"))
                << output.constData();
            EXPECT_EQ(script.script.exitCode(), 0);
        }
        EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
            << stillRunningBelow(root.path());
    }
}

// A reboot's stop that hangs (the run's process 1 stopped once the reboot
// began) ends at the stop's limit like any stop, with its line: the old
// namespace is killed whole, and the next starts, as after any reboot.
TEST_F(RunReboot, ARebootsStopThatHangsEndsAtItsLimitAndTheNextStarts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping the run's process 1 needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const HeldNamespace ns(runsvdirPid(script.output()));
    qint64 first = 0;
    ASSERT_NO_FATAL_FAILURE(hangARebootsStop(ns, "4248", &first));
    EXPECT_TRUE(script.waitForOutput(
        QStringLiteral("run: the run did not stop within 60 s of its stop (a reboot asked for): killed\n"), 120000))
        << script.output().constData();
    EXPECT_TRUE(waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
        << processesIn(ns).size() << " processes of the run left";
    EXPECT_TRUE(waitFor([&] { return script.output().count("run: runit supervises the services") == 2; }, 60000))
        << script.output().constData();
    script.ctrlC();
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 130);
    EXPECT_EQ(script.output().count("run: the run did not stop within 60 s"), 1) << script.output().constData();
    EXPECT_EQ(script.output().count("run: stopped; logs are in "), 1) << script.output().constData();
}

// A stop asked for while a reboot's stop hangs is the run's end, also when
// the limit cuts that stop short: the first process, which the stop
// reached (sent to it directly, as this computer's user may), ends with a
// stop's status, and no next namespace starts. The limit stays the
// reboot's, however late the stop comes.
TEST_F(RunReboot, AStopDuringARebootsHungStopEndsTheRunAtTheLimit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping the run's process 1 needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const HeldNamespace ns(runsvdirPid(script.output()));
    qint64 first = 0;
    ASSERT_NO_FATAL_FAILURE(hangARebootsStop(ns, "4249", &first));
    QElapsedTimer sinceTheReboot;
    sinceTheReboot.start();
    ASSERT_FALSE(script.waitForExit(30000)) << script.output().constData();
    ASSERT_TRUE(signalProcess(first, SIGTERM));
    EXPECT_TRUE(script.waitForOutput(
        QStringLiteral(
            "run: the run did not stop within 60 s of its stop (a reboot asked for, then SIGTERM to scripts/run): killed\n"),
        120000))
        << script.output().constData();
    // Not 60 s after the stop, 90 s after the reboot began, whatever the load.
    EXPECT_LT(sinceTheReboot.elapsed(), 85000) << script.output().constData();
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 143);
    const QByteArray output = script.output();
    EXPECT_EQ(output.count("run: runit supervises the services"), 1) << output.constData();
    EXPECT_FALSE(output.mid(output.indexOf("run: reboot asked for")).contains("run: started")) << output.constData();
    EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
    EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
}

// A power-off asked for while a reboot's stop hangs (its stage 3 stopped,
// while process 1 still reads the power requests) is the run's end, also
// when the limit cuts that stop short: the first process, told of the
// power-off, ends with its status, and no next namespace starts.
TEST_F(RunReboot, APowerOffDuringARebootsHungStopEndsTheRunAtTheLimit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping the run's stage 3 needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    const HeldNamespace ns(runsvdirPid(script.output()));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4250: sh /update/prepare.sh)\n"));
    qint64 stage3 = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const qint64 pid : processesIn(ns))
                if (commandLineOf(pid).contains("/svwait stop "))
                    stage3 = pid;
            return stage3 > 0;
        },
        30000))
        << script.output().constData();
    ASSERT_TRUE(signalProcess(stage3, SIGSTOP));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "poweroff /sbin/poweroff (from pid 4251: sh)\n"));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: the run did not stop within 60 s of its stop (a reboot "
                                                    "asked for, then a power-off asked for): killed\n"),
                                     120000))
        << script.output().constData();
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_EQ(script.script.exitCode(), 0);
    const QByteArray output = script.output();
    EXPECT_EQ(output.count("run: runit supervises the services"), 1) << output.constData();
    EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
    EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
}

// Bytes written to the root's FIFO of power requests as a writer that waits
// for room does.
void writeToPowerFifo(const TempRoot& root, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(root(QStringLiteral("/var/lib/nivra-sim/power"))).constData(),
                          O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "no FIFO of power requests read by a run";
    ::fcntl(fd, F_SETFL, 0);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    EXPECT_EQ(done, bytes.size());
}

// The root's stand-in of a power tool, called as a package script calls
// it; its exit code, and what it said on its standard error in `errors`.
int powerTool(const TempRoot& root, const char* tool, QByteArray* errors)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root.path());
    process.setProcessEnvironment(environment);
    process.start(root(QStringLiteral("/sbin/") + QString::fromLatin1(tool)), {QStringLiteral("-f")});
    if (!process.waitForFinished(30000))
        return -1;
    *errors = process.readAllStandardError();
    return process.exitCode();
}

// What the FIFO of power requests holds that is no request (a line too
// long to be one, one with a byte no request has, one cut short, 2 MB of
// random bytes) is named on its own with its whole length, a few lines
// each 10 s and the rest counted in one, and never changes the request
// after it. A line that a writer leaves unterminated ends when nothing
// more of it comes, and what comes later is a line of its own. A FIFO put
// in the place of the run's is named by the stand-in, which then asks
// nothing of it.
TEST_F(RunReboot, ThePowerFifoNamesWhatIsNoRequestAndTakesTheRequestAfterIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping the run's process 1 needs root";
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& script = run();
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, QByteArray(100 * 1024, 'a') + "\n"));
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "reboot\x01now\n"));
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, QByteArray(10001, 'b') + "\n"));
    // Random bytes, the same each time: some thousand lines that are no
    // request.
    QByteArray random(2 * 1024 * 1024, '\0');
    std::mt19937 generator(140);
    for (char& byte : random)
        byte = char(generator() & 0xff);
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, random));
    EXPECT_TRUE(waitFor([&] { return script.output().contains("more lines on the power FIFO that were no request, "
                                                              "dropped unnamed ("); },
                        60000))
        << script.output().constData();
    // A megabyte with no newline, and after a pause a line of its own.
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, QByteArray(1024 * 1024, 'm')));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("(1048576 bytes)\n"), 30000)) << script.output().constData();
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "uvw"));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: a line cut short on the power FIFO, dropped: \"uvw\" (3 bytes)\n"),
                                     30000))
        << script.output().constData();
    // A line cut short, and a request right after it, read together: with
    // the run's process 1 stopped, the FIFO keeps both for one read.
    const HeldNamespace ns(runsvdirPid(script.output()));
    const qint64 processOne = processOneOf(ns);
    ASSERT_TRUE(signalProcess(processOne, SIGSTOP));
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "xyz"));
    QByteArray errors;
    const int status = powerTool(root, "reboot", &errors);
    EXPECT_TRUE(signalProcess(processOne, SIGCONT));
    EXPECT_EQ(status, 0) << errors.constData();
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: reboot asked for by %1 -f (from pid ").arg(root(QStringLiteral("/sbin/reboot"))),
                                     30000))
        << script.output().constData();
    ASSERT_TRUE(waitFor(
        [&] { return script.output().count("run: runit supervises the services") == 2 && svStatus(root, "meltra").startsWith("run: "); },
        60000))
        << script.output().constData();
    // A line cut short with nothing after it is named once nothing more of
    // it came for a while.
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "abc"));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: a line cut short on the power FIFO, dropped: \"abc\" (3 bytes)\n"),
                                     30000))
        << script.output().constData();
    const QString output = QString::fromUtf8(script.output());
    for (const QString& dropped :
         {QStringLiteral("too long to be a request on the power FIFO, dropped: \"a{120}\\.\\.\\.\" \\(102400 bytes\\)"),
          QStringLiteral("that is no request on the power FIFO, dropped: \"reboot\\?now\" \\(10 bytes\\)"),
          QStringLiteral("too long to be a request on the power FIFO, dropped: \"b{120}\\.\\.\\.\" \\(10001 bytes\\)"),
          QStringLiteral("too long to be a request on the power FIFO, dropped: \"m{120}\\.\\.\\.\" \\(1048576 bytes\\)"),
          QStringLiteral("cut short on the power FIFO, dropped: \"uvw\" \\(3 bytes\\)"),
          QStringLiteral("that is no request on the power FIFO, dropped: \"xyz\" \\(3 bytes\\)"),
          QStringLiteral("cut short on the power FIFO, dropped: \"abc\" \\(3 bytes\\)")}) {
        const QRegularExpression line(QStringLiteral("\nrun: a line ") + dropped + QStringLiteral("\n"));
        int lines = 0;
        for (auto match = line.globalMatch(output); match.hasNext(); match.next())
            ++lines;
        EXPECT_EQ(lines, 1) << dropped.toStdString() << ":\n" << output.toStdString();
    }
    // At most five named within 10 s, the rest of those 10 s counted in a
    // line: of some thousand lines, the seven above and a few of the
    // random bytes.
    EXPECT_LE(output.count(QStringLiteral("on the power FIFO, dropped: ")), 12) << output.toStdString();
    EXPECT_LE(output.count(QStringLiteral("more lines on the power FIFO that were no request")), 2) << output.toStdString();

    const QString fifo = root(QStringLiteral("/var/lib/nivra-sim/power"));
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    EXPECT_EQ(powerTool(root, "poweroff", &errors), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("no run reads %1").arg(fifo).toUtf8())) << errors.constData();
    EXPECT_TRUE(script.script.isRunning());
    EXPECT_FALSE(script.output().contains("run: power-off asked for")) << script.output().constData();
}

} // namespace
