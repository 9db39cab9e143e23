// scripts/run as a user starts it, on the tree the tests were built in,
// below a fresh root and on ports of its own: what it says of the GUI, the
// WLAN daemon's stand-in that the WLAN page and brisko talk to, a program
// that ends started again as the instrument's supervisor does, stopping
// the script (Ctrl-C, SIGTERM, a closed terminal, at any moment) leaving
// nothing it started running, and starting again after everything was
// killed during a stick job.
#include "support/childprocess.h"
#include "support/firmwarepackage.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"
#include "support/vantelrequester.h"
#include "wlan/wifimanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// The process ids of "run: started NAME (pid N)" lines, by name, in order.
QList<qint64> startedPids(const QByteArray& output, const QString& name)
{
    QList<qint64> pids;
    const QRegularExpression started(QStringLiteral("run: started %1 \\(pid (\\d+)\\)").arg(name));
    auto match = started.globalMatch(QString::fromUtf8(output));
    while (match.hasNext())
        pids << match.next().captured(1).toLongLong();
    return pids;
}

bool answers()
{
    nivra_test::VantelRequester vantel(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    return vantel.status(ipc::IPC_MSG_RESET_STATE) == 0;
}

// The processes whose environment names `root`, the test program aside.
QSet<qint64> processesBelow(const QString& root)
{
    QSet<qint64> found;
    const QByteArray entry = "NIVRA_ROOT=" + root.toUtf8();
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(name));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(entry))
            found << pid;
    }
    return found;
}

// Gone, or a zombie that its parent has yet to reap.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// How the script is started: as a command is started by another program
// (in its process group), as a terminal's shell starts a job (a process
// group of its own), or as the terminal's session itself (the session
// leader, with a pseudo-terminal as its controlling terminal and its
// standard channels, whose master the test holds).
enum class Launch { Plain, Job, Terminal };

// Stops the script as SIGTERM would, so that it ends what it started, also
// when a test ends early; what it leaves running is killed.
class StartedScript
{
public:
    // The built tree as it is (no package check, no build), on free ports.
    StartedScript(nivra_test::TempRoot& root, const QString& platform, Launch launch = Launch::Plain) : root(root)
    {
        // The script gathers the licence texts from the packages of the GUI's
        // libraries when there are none yet (a minute on a loaded PC).
        root.writeFile(QStringLiteral("/usr/share/nivra/licenses.txt"), "licence\n");
        QStringList command{QStringLiteral("/bin/sh"), QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")};
        if (launch == Launch::Terminal) {
            terminal = std::make_unique<nivra_test::UsbGadgetLine>();
            if (!terminal->isOpen())
                return;
            command.prepend(QStringLiteral("--ctty"));
            script.process().setStandardInputFile(terminal->slave());
            script.process().setStandardOutputFile(terminal->slave());
            script.process().setStandardErrorFile(terminal->slave());
        }
        if (launch != Launch::Plain)
            command.prepend(QStandardPaths::findExecutable(QStringLiteral("setsid")));
        started = script.start(command.first(), command.mid(1),
                               {QStringLiteral("NIVRA_ROOT=") + root.path(),
                                QStringLiteral("BUILD_DIR=" NIVRA_BINARY_DIR), QStringLiteral("RUN_PREBUILT=1"),
                                QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort()),
                                QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort()),
                                QStringLiteral("QT_QPA_PLATFORM=") + platform});
    }
    ~StartedScript()
    {
        if (script.isRunning()) {
            script.signal(SIGTERM);
            waitForExit(30000);
        }
        for (qint64 pid : processesBelow(root.path()))
            ::kill(pid_t(pid), SIGKILL);
    }
    // What it printed, on its terminal too while the test holds that.
    QByteArray output()
    {
        if (terminal && terminal->isOpen())
            fromTerminal += terminal->readFor(1);
        return terminal ? fromTerminal : script.output();
    }
    // Its output channels are the terminal's when it has one.
    bool waitForExit(int timeoutMs)
    {
        return terminal ? script.process().state() == QProcess::NotRunning ||
                              script.process().waitForFinished(timeoutMs)
                        : script.waitForExit(timeoutMs);
    }
    bool waitForOutput(const QString& text, int timeoutMs)
    {
        if (!terminal)
            return script.waitForOutput(text, timeoutMs);
        QElapsedTimer timer;
        timer.start();
        while (!fromTerminal.contains(text.toUtf8()) && terminal->isOpen() && timer.elapsed() < timeoutMs &&
               script.isRunning())
            fromTerminal += terminal->readFor(50);
        return fromTerminal.contains(text.toUtf8());
    }

    nivra_test::TempRoot& root;
    std::unique_ptr<nivra_test::UsbGadgetLine> terminal;
    QByteArray fromTerminal;
    nivra_test::ChildProcess script;
    bool started = false;
};

// The programs and the stand-ins that the script's output names as started.
struct StartedProcesses
{
    explicit StartedProcesses(const QByteArray& output)
    {
        for (const char* name : {"meltra", "voltis", "stovik", "brisko", "webrin", "vantel"})
            for (qint64 pid : startedPids(output, QString::fromLatin1(name)))
                programs.insert(pid, QString::fromLatin1(name));
        for (const char* name : {"dsp-simulator", "usb-line"})
            for (qint64 pid : startedPids(output, QString::fromLatin1(name)))
                standIns.insert(pid, QString::fromLatin1(name));
        const QRegularExpression daemon(QStringLiteral("WLAN daemon stand-in \\(pid (\\d+)\\)"));
        const auto match = daemon.match(QString::fromUtf8(output));
        if (match.hasMatch())
            standIns.insert(match.captured(1).toLongLong(), QStringLiteral("hostapd"));
    }
    QHash<qint64, QString> programs;
    QHash<qint64, QString> standIns;
};

// When each started process and every process below the root had ended,
// in ms after `since` (-1: not within `timeoutMs`).
struct Ends
{
    Ends(const QString& root, const StartedProcesses& started, const QElapsedTimer& since, int timeoutMs)
    {
        nivra_test::waitFor(
            [&] {
                // Looked for before the ends are taken: a process that ends
                // between the two is then still taken at its end.
                const bool noneLeft = processesBelow(root).isEmpty();
                for (const auto* group : {&started.programs, &started.standIns})
                    for (auto it = group->begin(); it != group->end(); ++it)
                        if (!at.contains(it.key()) && ended(it.key()))
                            at.insert(it.key(), since.elapsed());
                if (all < 0 && noneLeft)
                    all = since.elapsed();
                return all >= 0 && at.size() == started.programs.size() + started.standIns.size();
            },
            timeoutMs);
    }
    QHash<qint64, qint64> at;
    qint64 all = -1;
};

// Every stand-in ended after the last program, so that a program that
// stops still finds its peers.
void expectProgramsEndedFirst(const StartedProcesses& started, const Ends& ends)
{
    qint64 lastProgram = 0;
    for (auto it = started.programs.begin(); it != started.programs.end(); ++it) {
        EXPECT_TRUE(ends.at.contains(it.key())) << it.value().toStdString();
        lastProgram = std::max(lastProgram, ends.at.value(it.key()));
    }
    for (auto it = started.standIns.begin(); it != started.standIns.end(); ++it)
        EXPECT_GE(ends.at.value(it.key(), -1), lastProgram)
            << it.value().toStdString() << " ended before the last program (" << lastProgram << " ms)";
}

TEST(RunScriptSystem, AKilledGuiComesBackAndCtrlCStopsEverything)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(script.started);
    nivra_test::ChildProcess& run = script.script;
    ASSERT_TRUE(run.waitForOutput(QStringLiteral("run: started vantel"), 60000)) << run.output().constData();
    ASSERT_TRUE(nivra_test::waitFor(answers, 60000)) << run.output().constData();

    const qint64 first = startedPids(run.output(), QStringLiteral("vantel")).value(0);
    ASSERT_GT(first, 0);
    ASSERT_EQ(0, ::kill(pid_t(first), SIGKILL));
    EXPECT_TRUE(run.waitForOutput(
        QStringLiteral("run: vantel ended with exit status 137 (signal 9), starting it again"), 20000))
        << run.output().constData();
    EXPECT_TRUE(
        nivra_test::waitFor([&] { return startedPids(run.output(), QStringLiteral("vantel")).size() == 2; }, 20000))
        << run.output().constData();
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << "the GUI is back";

    // Every program the script started, the new vantel too.
    QSet<qint64> pids;
    for (const char* name : {"dsp-simulator", "meltra", "voltis", "stovik", "usb-line", "brisko", "webrin", "vantel"})
        for (qint64 pid : startedPids(run.output(), QString::fromLatin1(name)))
            pids << pid;
    EXPECT_GE(pids.size(), 9) << run.output().constData();

    run.signal(SIGINT);
    ASSERT_TRUE(run.waitForExit(30000));
    EXPECT_TRUE(run.output().contains("run: stopped")) << run.output().constData();
    for (qint64 pid : pids)
        EXPECT_TRUE(::kill(pid_t(pid), 0) != 0 && errno == ESRCH) << "pid " << pid << " still runs";
}

// Until the script runs whole: every program started, brisko watching the
// access point's stations, the GUI answering.
void waitUntilItRunsWhole(StartedScript& script, nivra_test::TempRoot& root)
{
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: PC data transfer"), 120000))
        << script.output().constData() << (script.terminal ? QByteArray() : script.script.errors()).constData();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/lib/nivra/log/hostapd.out")).contains("request: ATTACH"); },
        30000));
    ASSERT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();
}

// A Ctrl-C at the terminal signals the script's whole process group. The
// stand-ins (DSP board, USB line, WLAN daemon) outlive the programs, as on
// the instrument, so a program that stops still finds its peers, and the
// WLAN daemon answers brisko's detach.
TEST(RunScriptSystem, CtrlCEndsTheProgramsFirstThenTheStandInsWithinSeconds)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    nivra_test::ChildProcess& run = script.script;
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    const StartedProcesses started(run.output());
    ASSERT_EQ(started.programs.size(), 6) << run.output().constData();
    ASSERT_EQ(started.standIns.size(), 3) << run.output().constData();

    ASSERT_EQ(0, ::kill(-pid_t(run.pid()), SIGINT));
    QElapsedTimer stopping;
    stopping.start();
    const Ends ends(root.path(), started, stopping, 30000);
    EXPECT_TRUE(run.waitForExit(10000));
    EXPECT_TRUE(run.output().contains("run: stopped")) << run.output().constData();
    // Honestly below 3 s; a detach left unanswered held brisko for 10 s.
    EXPECT_GE(ends.all, 0) << "still running: " << processesBelow(root.path()).size();
    EXPECT_LT(ends.all, 8000);
    expectProgramsEndedFirst(started, ends);
    EXPECT_TRUE(root.readFile(QStringLiteral("/var/lib/nivra/log/hostapd.out")).contains("request: DETACH"));
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/lib/nivra/log/brisko.log"))
                     .contains("Timeout occured while trying to detach"));
}

// Whether a process below `root` runs a command line that holds `text`.
bool runsBelow(const QString& root, const QByteArray& text)
{
    for (qint64 pid : processesBelow(root)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text))
            return true;
    }
    return false;
}

// A power loss during a stick job: every process below the root killed
// outright while a version script runs on the mounted stick, then the stick
// pulled. The next run starts as the instrument does after a power loss,
// and stovik releases the mount its predecessor left.
TEST(RunScriptSystem, StartsAgainAfterEverythingWasKilledDuringAStickJob)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    // Its version script waits for the file "go" in the root.
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(stick.path(), "2.0", true));
    const QString usbStick = QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick");
    {
        StartedScript first(root, QStringLiteral("offscreen"), Launch::Job);
        ASSERT_TRUE(first.started);
        ASSERT_TRUE(first.script.waitForOutput(QStringLiteral("run: PC data transfer"), 120000))
            << first.script.output().constData() << first.script.errors().constData();
        ASSERT_EQ(QProcess::execute(usbStick, {QStringLiteral("plug"), stick.path()}), 0);
        ASSERT_TRUE(nivra_test::waitFor(
            [&] {
                return QFileInfo(root(QStringLiteral("/update"))).isSymLink() &&
                       runsBelow(root.path(), "checkversion.sh");
            },
            60000))
            << root.readFile(QStringLiteral("/var/lib/nivra/log/stovik.out")).constData();

        QSet<qint64> left = processesBelow(root.path());
        for (int round = 0; round < 50 && !left.isEmpty(); ++round) {
            for (qint64 pid : left)
                ::kill(pid_t(pid), SIGKILL);
            first.script.waitForExit(100);
            left.clear();
            for (qint64 pid : processesBelow(root.path()))
                if (!ended(pid))
                    left << pid;
        }
        ASSERT_TRUE(left.isEmpty()) << left.size() << " processes below the root outlived SIGKILL";
    }
    ASSERT_EQ(QProcess::execute(usbStick, {QStringLiteral("pull")}), 0);
    ASSERT_TRUE(QFileInfo(root(QStringLiteral("/update"))).isSymLink()) << "the stick was not left mounted";

    StartedScript second(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(second.started);
    nivra_test::ChildProcess& run = second.script;
    // A script that stopped at once is not waited for.
    nivra_test::waitFor([&] { return run.output().contains("run: started vantel") || !run.isRunning(); }, 120000);
    ASSERT_TRUE(run.output().contains("run: started vantel")) << run.output().constData() << run.errors().constData();
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << run.output().constData();
    // The console output of the second run's stovik.
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            return root.readFile(QStringLiteral("/var/lib/nivra/log/stovik.out"))
                .contains("Released a mount left on /update.");
        },
        30000))
        << root.readFile(QStringLiteral("/var/lib/nivra/log/stovik.out")).constData();
    const QFileInfo mountPoint(root(QStringLiteral("/update")));
    EXPECT_TRUE(mountPoint.isDir() && !mountPoint.isSymLink());
}

// Whatever stops the script, and whenever: a service supervisor's SIGTERM
// while it is still starting, its terminal closed, a Ctrl-C while a program
// does not end, a second Ctrl-C on the first. It ends the programs, then the
// stand-ins, and itself, and starts nothing after it said it stopped.
struct StopCase
{
    const char* name;
    Launch launch;
    // What the script has printed when the stop comes; null: once it runs
    // whole.
    const char* stopAfter;
    void (*stop)(StartedScript&, const StartedProcesses&);
    // Every process below the root has ended within.
    int withinMs;
    // vantel is held stopped (SIGSTOP) when the stop comes.
    bool vantelHeld;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

void terminate(StartedScript& script, const StartedProcesses&)
{
    script.script.signal(SIGTERM);
}

void closeTheTerminal(StartedScript& script, const StartedProcesses&)
{
    script.terminal->close();
}

// As a shell whose terminal hung up passes the hang-up on to its jobs.
void hangUpTheJob(StartedScript& script, const StartedProcesses&)
{
    ::kill(-pid_t(script.script.pid()), SIGHUP);
}

void holdVantelThenCtrlC(StartedScript& script, const StartedProcesses& started)
{
    ::kill(pid_t(started.programs.key(QStringLiteral("vantel"))), SIGSTOP);
    ::kill(-pid_t(script.script.pid()), SIGINT);
}

void twoCtrlCs(StartedScript& script, const StartedProcesses&)
{
    ::kill(-pid_t(script.script.pid()), SIGINT);
    ::usleep(5000);
    ::kill(-pid_t(script.script.pid()), SIGINT);
}

class RunScriptStop : public testing::TestWithParam<StopCase>
{
};

TEST_P(RunScriptStop, EndsEverythingItStartedInOrderWithinItsBound)
{
    const StopCase& c = GetParam();
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), c.launch);
    ASSERT_TRUE(script.started);
    if (c.stopAfter) {
        ASSERT_TRUE(script.waitForOutput(QString::fromLatin1(c.stopAfter), 60000)) << script.output().constData();
    } else {
        ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    }
    const StartedProcesses started(script.output());
    if (c.vantelHeld) {
        ASSERT_TRUE(started.programs.values().contains(QStringLiteral("vantel"))) << script.output().constData();
    }

    QElapsedTimer stopping;
    stopping.start();
    c.stop(script, started);
    const Ends ends(root.path(), started, stopping, c.withinMs + 10000);
    EXPECT_TRUE(script.waitForExit(10000));
    EXPECT_GE(ends.all, 0) << "still running: " << processesBelow(root.path()).size() << "\n"
                           << script.output().constData();
    EXPECT_LT(ends.all, c.withinMs) << script.output().constData();
    expectProgramsEndedFirst(started, ends);
    if (c.launch != Launch::Terminal) {
        // The terminal that would show it is gone.
        const QByteArray output = script.output();
        EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
        EXPECT_FALSE(output.mid(output.indexOf("run: stopped")).contains("run: started")) << output.constData();
    }
    if (c.vantelHeld) {
        const qint64 vantel = started.programs.key(QStringLiteral("vantel"));
        EXPECT_TRUE(script.output().contains("run: vantel did not end within 5 s of its SIGTERM: killed"))
            << script.output().constData();
        // Its SIGTERM came after the Ctrl-C: it had its 5 s to end.
        EXPECT_GE(ends.at.value(vantel, -1), 5000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RunScriptStop,
    testing::Values(StopCase{"TermRightAfterMeltraStarted", Launch::Plain, "run: started meltra", terminate, 10000, false},
                    StopCase{"TermRightAfterStovikStarted", Launch::Plain, "run: started stovik", terminate, 10000, false},
                    StopCase{"TerminalClosed", Launch::Terminal, nullptr, closeTheTerminal, 5000, false},
                    StopCase{"HangUpPassedToTheJob", Launch::Job, nullptr, hangUpTheJob, 5000, false},
                    StopCase{"CtrlCWithAProgramThatDoesNotEnd", Launch::Job, nullptr, holdVantelThenCtrlC, 15000,
                             true},
                    StopCase{"TwoCtrlCsFiveMsApart", Launch::Job, nullptr, twoCtrlCs, 8000, false}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

QString configValue(const QByteArray& config, const char* key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(config)).captured(1);
}

TEST(RunScriptSystem, NamesTheVncPortAskedForAndStartsTheWlanDaemonStandIn)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    const quint16 vncPort = nivra_test::freePort();
    StartedScript run(root, QStringLiteral("vnc:size=640x400:port=%1").arg(vncPort));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.script.waitForOutput(QStringLiteral("run: PC data transfer"), 120000))
        << run.script.output().constData() << run.script.errors().constData();
    EXPECT_TRUE(run.script.output().contains(QStringLiteral("GUI on VNC port %1\n").arg(vncPort).toUtf8()))
        << run.script.output().constData();

    // brisko watches the access point's stations there.
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/lib/nivra/log/hostapd.out")).contains("request: ATTACH"); },
        30000));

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

} // namespace
