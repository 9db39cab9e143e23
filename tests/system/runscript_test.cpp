// scripts/run as a user starts it, on the tree the tests were built in,
// below a fresh root and on ports of its own, with the services under
// runit: what it says of the GUI, the WLAN daemon's stand-in that the WLAN
// page and brisko talk to, a program that ends started again as the
// instrument's supervisor does, the root's sv steering the services, the
// console output bounded, one run per root, stopping the script (Ctrl-C,
// SIGTERM, a closed terminal, at any moment) leaving nothing it started
// running, whatever that dropped, starting again after everything was
// killed during a stick job, the whole run ending with its script killed
// outright, a copy of a live root as a root of its own, the power tools'
// requests, and no file written through a link out of the root.
#include "pcend.h"
#include "support/childprocess.h"
#include "support/firmwarepackage.h"
#include "support/freeport.h"
#include "support/rootprocesses.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"
#include "support/vantelrequester.h"
#include "wlan/wifimanager.h"

#include <QDir>
#include <QDirIterator>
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
#include <string>
#include <vector>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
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

// The run's services, programs and stand-ins, as the table that the run,
// its stages and its benchmark read gives them, in its order.
struct ServiceTable
{
    ServiceTable()
    {
        QFile file(QStringLiteral(NIVRA_SOURCE_DIR "/sim/runit/services"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2 || fields[0].isEmpty() || fields[0].startsWith('#'))
                continue;
            names.push_back(fields[0].toStdString());
            programs.push_back(fields[1] == "program");
        }
    }
    std::vector<std::string> names;
    std::vector<bool> programs;
};
const ServiceTable TABLE;

// The names of the table's services, of one group or all.
enum class Group { Programs, StandIns, All };
std::vector<const char*> servicesOf(Group group)
{
    std::vector<const char*> names;
    for (size_t i = 0; i < TABLE.names.size(); ++i)
        if (group == Group::All || TABLE.programs[i] == (group == Group::Programs))
            names.push_back(TABLE.names[i].c_str());
    return names;
}
const std::vector<const char*> SERVICES = servicesOf(Group::All);
const std::vector<const char*> PROGRAMS = servicesOf(Group::Programs);
const std::vector<const char*> STANDINS = servicesOf(Group::StandIns);

bool answers()
{
    nivra_test::VantelRequester vantel(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    return vantel.status(ipc::IPC_MSG_RESET_STATE) == 0;
}

using nivra_test::ended;
using nivra_test::processesBelow;

QByteArray pidNamespaceOf(qint64 pid);

// The processes below `root` that still run, a line each with its
// command line and PID namespace, for a failure to show what was left.
std::string stillRunningBelow(const QString& root)
{
    std::string text;
    for (qint64 pid : processesBelow(root)) {
        const QString space = QString::fromLatin1(pidNamespaceOf(pid));
        text += "still running: pid " + std::to_string(pid) + " (" + space.toStdString() + "): " +
                nivra_test::commandLineOf(pid).toStdString() + "\n";
    }
    return text;
}

// The PID namespace of process `pid` ("pid:[N]"); empty once it has
// ended.
QByteArray pidNamespaceOf(qint64 pid)
{
    char target[64] = {};
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/ns/pid";
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

// The run's PID namespace, held open while this lives: once the last
// process in it has ended, the kernel may give its number to the next
// namespace made, as a run of a test beside this one makes them, and
// "processes in it" would then be that run's.
class HeldNamespace
{
public:
    // Of a process of the run, as the run names it (runsvdir, a service).
    explicit HeldNamespace(qint64 pid)
        : fd(::open(QByteArray("/proc/" + QByteArray::number(pid) + "/ns/pid").constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat status = {};
        if (fd >= 0 && ::fstat(fd, &status) == 0)
            name = "pid:[" + QByteArray::number(qulonglong(status.st_ino)) + "]";
        if (name == pidNamespaceOf(::getpid()))
            name.clear();
    }
    ~HeldNamespace()
    {
        if (fd >= 0)
            ::close(fd);
    }
    HeldNamespace(const HeldNamespace&) = delete;
    HeldNamespace& operator=(const HeldNamespace&) = delete;
    // As pidNamespaceOf() names it; empty when the process had ended or is
    // not in a namespace of its own.
    const QByteArray& operator*() const { return name; }

private:
    int fd;
    QByteArray name;
};

// The processes in the PID namespace `held`, whatever they did to their
// environment, session or mounts: the run's.
QSet<qint64> processesIn(const HeldNamespace& held)
{
    const QByteArray& ns = *held;
    QSet<qint64> found;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && !ns.isEmpty() && pidNamespaceOf(pid) == ns && !ended(pid))
            found << pid;
    }
    return found;
}

// The pid the run names its runsvdir by.
qint64 runsvdirPid(const QByteArray& output)
{
    const QRegularExpression runsvdir(QStringLiteral("runsvdir pid (\\d+)"));
    return runsvdir.match(QString::fromUtf8(output)).captured(1).toLongLong();
}

// How the script is started: as a command is started by another program
// (in its process group), as a terminal's shell starts a job (a process
// group of its own), as the terminal's session itself (the session
// leader, with a pseudo-terminal as its controlling terminal and its
// standard channels, whose master the test holds), or typed into an
// interactive shell that leads that terminal's session, as its foreground
// job.
enum class Launch { Plain, Job, Terminal, Shell };

// A build tree for the script: the built programs, linked, but for those
// that `scripts` replaces (a path below the tree and a shell script).
class BuildTree
{
public:
    // `only`: the files it holds, when not all: a run of fewer services.
    explicit BuildTree(const QHash<QString, QByteArray>& scripts = {}, const QStringList& only = {})
    {
        for (const char* relative :
             {"sim/setup-root", "sim/runinit/runinit", "sim/runinit/svwait", "sim/dspsim/dspsim", "sim/hostapd/hostapdsim",
              "sim/pcclient/pcclient",
              "src/arm/meltra/meltra", "src/arm/voltis/voltis", "src/arm/stovik/stovik", "src/arm/brisko/brisko",
              "src/arm/webrin/webrin", "src/arm/vantel/vantel", "src/arm/vantel/images/pictures/keymask-panel.png"}) {
            if (!only.isEmpty() && !only.contains(QString::fromLatin1(relative)))
                continue;
            const QString path = dir.filePath(QString::fromLatin1(relative));
            QDir().mkpath(QFileInfo(path).path());
            if (scripts.contains(QString::fromLatin1(relative))) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(scripts.value(QString::fromLatin1(relative)));
                file.close();
                file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            } else {
                QFile::link(QStringLiteral(NIVRA_BINARY_DIR "/") + QString::fromLatin1(relative), path);
            }
        }
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Stops the script as SIGTERM would, so that it ends what it started, also
// when a test ends early; what it leaves running is killed.
class StartedScript
{
public:
    // The built tree as it is (no package check, no build), on free ports.
    // `extra`: more of the script's environment, NAME=VALUE each.
    StartedScript(nivra_test::TempRoot& root, const QString& platform, Launch launch = Launch::Plain,
                  const QString& buildDir = QStringLiteral(NIVRA_BINARY_DIR), const QStringList& extra = {})
        : root(root)
    {
        // The script gathers the licence texts from the packages of the GUI's
        // libraries when there are none yet (a minute on a loaded PC).
        root.writeFile(QStringLiteral("/usr/share/nivra/licenses.txt"), "licence\n");
        const QStringList environment = QStringList{QStringLiteral("NIVRA_ROOT=") + root.path(),
                                                    QStringLiteral("BUILD_DIR=") + buildDir,
                                                    QStringLiteral("RUN_PREBUILT=1"),
                                                    QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort()),
                                                    QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort()),
                                                    QStringLiteral("QT_QPA_PLATFORM=") + platform} +
            extra;
        QStringList command{QStringLiteral("/bin/sh"), QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")};
        if (launch == Launch::Terminal || launch == Launch::Shell) {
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
        if (launch != Launch::Shell) {
            started = script.start(command.first(), command.mid(1), environment);
            return;
        }
        // The shell knows nothing of the root; the line typed into it does.
        started = script.start(command.first(), {QStringLiteral("--ctty"), QStringLiteral("/bin/sh"),
                                                 QStringLiteral("-i")},
                               {QStringLiteral("NIVRA_ROOT"), QStringLiteral("PS1=$ ")});
        QByteArray line;
        for (const QString& entry : environment)
            line += entry.toUtf8() + ' ';
        terminal->write(line + "/bin/sh " NIVRA_SOURCE_DIR "/scripts/run\n");
    }
    ~StartedScript()
    {
        if (!cleanUp)
            return;
        if (script.isRunning() && !terminal) {
            script.signal(SIGTERM);
            waitForExit(30000);
        }
        if (terminal)
            terminal->close();
        nivra_test::waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000);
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
    // Whether it stops the root's processes at its end: not for a run that
    // left the root to another.
    bool cleanUp = true;
};

// The children of process `pid`, as the kernel lists them.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& word : file.readAll().split(' '))
            if (!word.trimmed().isEmpty())
                children << word.trimmed().toLongLong();
    return children;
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

// The run's first process: the script's child that runs runinit.
qint64 firstProcessOf(StartedScript& script)
{
    for (qint64 child : childrenOf(script.script.pid()))
        if (nivra_test::commandLineOf(child).contains("runinit") && !nivra_test::commandLineOf(child).contains("clock"))
            return child;
    return 0;
}

// The programs and the stand-ins that the script's output names as started.
struct StartedProcesses
{
    explicit StartedProcesses(const QByteArray& output)
    {
        for (const char* name : PROGRAMS)
            for (qint64 pid : startedPids(output, QString::fromLatin1(name)))
                programs.insert(pid, QString::fromLatin1(name));
        for (const char* name : STANDINS)
            for (qint64 pid : startedPids(output, QString::fromLatin1(name)))
                standIns.insert(pid, QString::fromLatin1(name));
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

// The stop's grace for a program's or a stand-in's SIGTERM.
constexpr qint64 STOP_GRACE_MS = 5000;
// A stop bound by its graces (5 s for each group, 2 s for what the run
// left and 2 s for runit's own) ends well before the run's limit of 60 s,
// at which the run is killed whole; one that waits for that limit, or
// for what nothing ends, does not. How fast a stop is, is measured by a
// benchmark, not here: on a machine busy with other work it takes what it
// takes.
constexpr qint64 STOP_BOUND_MS = 50000;
// A run's start, or the check that refuses a run, on a machine busy with
// a whole suite: the script runs some hundreds of commands before it
// starts a service, and each fork then takes a tenth of a second.
constexpr int START_BOUND_MS = 120000;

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

// No grace of the stop was waited out: each would have been said, with
// what was killed after it.
void expectNoneKilled(const QByteArray& output)
{
    EXPECT_FALSE(output.contains(": killed\n")) << output.constData();
}

void waitUntilAllStarted(StartedScript& script);

TEST(RunScriptSystem, AKilledGuiComesBackAndCtrlCStopsEverything)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(script.started);
    nivra_test::ChildProcess& run = script.script;
    ASSERT_NO_FATAL_FAILURE(waitUntilAllStarted(script));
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
    for (const char* name : SERVICES)
        for (qint64 pid : startedPids(run.output(), QString::fromLatin1(name)))
            pids << pid;
    EXPECT_GE(pids.size(), int(SERVICES.size()) + 1) << run.output().constData();

    run.signal(SIGINT);
    ASSERT_TRUE(run.waitForExit(30000));
    EXPECT_TRUE(run.output().contains("run: stopped")) << run.output().constData();
    for (qint64 pid : pids)
        EXPECT_TRUE(::kill(pid_t(pid), 0) != 0 && errno == ESRCH) << "pid " << pid << " still runs";
}

// The console output that svlogd keeps of `service`.
QByteArray console(const nivra_test::TempRoot& root, const char* service)
{
    return root.readFile(QStringLiteral("/var/lib/nivra/log/%1/current").arg(QLatin1String(service)));
}

// Until the console output of `service` holds `text`; that output when it
// does not.
::testing::AssertionResult consoleShows(const nivra_test::TempRoot& root, const char* service, const char* text,
                                        int ms)
{
    if (nivra_test::waitFor([&] { return console(root, service).contains(text); }, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << service << " did not say \"" << text << "\" within " << ms << " ms:\n"
                                         << console(root, service).right(4000).constData();
}

// Until brisko watches the access point's stations at the WLAN daemon's
// stand-in. brisko looks for the daemon every 5 s once meltra has written
// the access point's configuration: a loaded machine can take long for
// both, while a fault never attaches.
::testing::AssertionResult briskoAttached(const nivra_test::TempRoot& root)
{
    ::testing::AssertionResult attached = consoleShows(root, "hostapd", "request: ATTACH", 120000);
    if (!attached)
        for (const char* service : {"brisko", "meltra"})
            attached << service << ":\n" << console(root, service).right(4000).constData();
    return attached;
}

// Until the script runs whole: every service started, brisko watching the
// access point's stations, the GUI answering (unless it is a stand-in).
// Until the script has started every service of the table: one that the
// table lists and the run does not start fails here.
void waitUntilAllStarted(StartedScript& script)
{
    ASSERT_GE(SERVICES.size(), 2U) << "no table of the services at " NIVRA_SOURCE_DIR "/sim/runit/services";
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            const QByteArray output = script.output();
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return !startedPids(output, QString::fromLatin1(name)).isEmpty();
            });
        },
        START_BOUND_MS))
        << script.output().constData() << (script.terminal ? QByteArray() : script.script.errors()).constData();
}

void waitUntilItRunsWhole(StartedScript& script, nivra_test::TempRoot& root, bool guiAnswers = true)
{
    ASSERT_NO_FATAL_FAILURE(waitUntilAllStarted(script));
    ASSERT_TRUE(briskoAttached(root)) << script.output().constData();
    if (guiAnswers) {
        ASSERT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();
    }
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

    ASSERT_EQ(0, ::kill(-pid_t(run.pid()), SIGINT));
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

// Whether a process below `root` runs a command line that holds `text`.
bool runsBelow(const QString& root, const QByteArray& text)
{
    for (qint64 pid : processesBelow(root))
        if (nivra_test::commandLineOf(pid).contains(text))
            return true;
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
        // runit starts the services side by side, and a stick that is in
        // before stovik watches /dev is never noticed, as on the instrument.
        ASSERT_TRUE(consoleShows(root, "stovik", "Watching /dev for new devices.", 60000));
        ASSERT_EQ(QProcess::execute(usbStick, {QStringLiteral("plug"), stick.path()}), 0);
        ASSERT_TRUE(nivra_test::waitFor(
            [&] {
                return QFileInfo(root(QStringLiteral("/update"))).isSymLink() &&
                       runsBelow(root.path(), "checkversion.sh");
            },
            60000))
            << console(root, "stovik").constData();

        QSet<qint64> left = processesBelow(root.path());
        for (int round = 0; round < 50 && !left.isEmpty(); ++round) {
            for (qint64 pid : left)
                ::kill(pid_t(pid), SIGKILL);
            first.script.waitForExit(100);
            left = nivra_test::runningBelow(root.path());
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
    EXPECT_TRUE(consoleShows(root, "stovik", "Released a mount left on /update.", 30000));
    const QFileInfo mountPoint(root(QStringLiteral("/update")));
    EXPECT_TRUE(mountPoint.isDir() && !mountPoint.isSymLink());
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

void ctrlC(StartedScript& script, const StartedProcesses&)
{
    ::kill(-pid_t(script.script.pid()), SIGINT);
}

void holdTheWlanDaemonThenCtrlC(StartedScript& script, const StartedProcesses& started)
{
    ::kill(pid_t(started.standIns.key(QStringLiteral("hostapd"))), SIGSTOP);
    ctrlC(script, started);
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
    ctrlC(script, started);
}

void twoCtrlCs(StartedScript& script, const StartedProcesses& started)
{
    ctrlC(script, started);
    ::usleep(5000);
    ctrlC(script, started);
}

class RunScriptStop : public testing::TestWithParam<StopCase>
{
};

TEST_P(RunScriptStop, EndsEverythingItStartedInOrderWithinItsBound)
{
    const StopCase& c = GetParam();
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    const BuildTree tree(c.stubbornGui ? QHash<QString, QByteArray>{{QStringLiteral("src/arm/vantel/vantel"),
                                                                       STUBBORN_GUI}}
                                       : QHash<QString, QByteArray>{});
    StartedScript script(root, QStringLiteral("offscreen"), c.launch, tree.path());
    ASSERT_TRUE(script.started);
    if (!c.stopAfter.isEmpty()) {
        ASSERT_TRUE(script.waitForOutput(c.stopAfter, 120000)) << script.output().constData();
    } else {
        ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root, !c.stubbornGui));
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

INSTANTIATE_TEST_SUITE_P(Signals, RunScriptStop, testing::ValuesIn(stopCases()),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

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

// What the root's sv answers to `command` for `service`.
QByteArray rootSv(const nivra_test::TempRoot& root, const char* command, const char* service)
{
    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root.path());
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {QString::fromLatin1(command), QString::fromLatin1(service)});
    sv.waitForFinished(30000);
    return sv.readAllStandardOutput();
}

// What the root's sv says of `service`.
QByteArray svStatus(const nivra_test::TempRoot& root, const char* service)
{
    return rootSv(root, "status", service);
}

// The factory's key test, from a PC on the remote line: the root's sv stops
// the GUI and the power service under runit, as on the instrument, and the
// end of the test brings them back.
TEST(RunScriptSystem, TheKeyTestStopsAndStartsTheServicesThroughTheRootsSv)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    nivra_test::PcEnd pc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(pc.isOpen());
    ASSERT_TRUE(pc.enterRemoteMode());

    EXPECT_EQ(pc.ask("EKTM", 2), "0\r0\r");
    for (const char* service : {"vantel", "voltis"})
        EXPECT_TRUE(svStatus(root, service).startsWith("down: ")) << service << ": " << svStatus(root, service).constData();
    EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    EXPECT_FALSE(answers());

    // The reply may be lost: brisko has the supervisor start it again.
    pc.send("LKTM");
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return svStatus(root, "vantel").startsWith("run: ") && svStatus(root, "voltis").startsWith("run: "); },
        60000))
        << svStatus(root, "vantel").constData() << svStatus(root, "voltis").constData();
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();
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
TEST(RunScriptSystem, MeltraStartedWhileTheBoardIsDownWaitsForIt)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    // A simulator slow to make its line, as one on a busy machine is: what
    // an earlier one left at the line's path (a link older than this start)
    // stays there a while after its service has started, then nothing is
    // there a while, then the line is made.
    const BuildTree tree({{QStringLiteral("sim/dspsim/dspsim"),
                           "#!/bin/sh\n"
                           "line=\"$NIVRA_ROOT/dev/ttyS2\"\n"
                           // Made old under another name and moved into place in
                           // one step: a link new for a moment would pass as made.
                           "ln -sfn /dev/null \"$line.old\" && touch -h -d '2000-01-01' \"$line.old\"\n"
                           "mv -fT \"$line.old\" \"$line\"\n"
                           "sleep 2\n"
                           "rm -f \"$line\"\n"
                           "sleep 2\n"
                           "exec " NIVRA_BINARY_DIR "/sim/dspsim/dspsim \"$@\"\n"}});
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Plain, tree.path());
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root, false));
    const QByteArray initialized = "-> DSP_INITIALIZED";
    ASSERT_TRUE(nivra_test::waitFor([&] { return console(root, "meltra").count(initialized) == 1; }, 60000))
        << console(root, "meltra").right(4000).constData();

    rootSv(root, "down", "dsp-simulator");
    ASSERT_TRUE(nivra_test::waitFor([&] { return svStatus(root, "dsp-simulator").startsWith("down: "); }, 30000))
        << svStatus(root, "dsp-simulator").constData();
    // The line a simulator killed outright leaves behind does not count.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), root(QStringLiteral("/dev/ttyS2"))));
    rootSv(root, "restart", "meltra");
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: meltra waits for dsp-simulator"), 30000))
        << script.output().constData();
    EXPECT_EQ(startedPids(script.output(), QStringLiteral("meltra")).size(), 1) << script.output().constData();

    rootSv(root, "up", "dsp-simulator");
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return startedPids(script.output(), QStringLiteral("meltra")).size() == 2; }, 60000))
        << script.output().constData();
    EXPECT_TRUE(nivra_test::waitFor([&] { return console(root, "meltra").count(initialized) == 2; }, 60000))
        << console(root, "meltra").right(4000).constData();
}

// The programs of the root, by name, as their executables say.
QHash<QString, int> programsRunning(const QString& root)
{
    QHash<QString, int> running;
    for (qint64 pid : nivra_test::runningBelow(root))
        ++running[QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName()];
    return running;
}

// A run that ended at once on a root that the run `holder` runs on: it
// names that run, ends with 1 and started nothing.
void expectRefused(StartedScript& refused, qint64 holder)
{
    EXPECT_EQ(refused.script.exitCode(), 1);
    EXPECT_TRUE(refused.script.errors().contains(
        QStringLiteral("is in use by scripts/run (pid %1): nothing started").arg(holder).toUtf8()))
        << refused.script.errors().constData();
    EXPECT_FALSE(refused.script.output().contains("run: started")) << refused.script.output().constData();
}

// The run's process 1: the one of its namespace that the namespace knows
// as pid 1.
qint64 processOneOf(const HeldNamespace& ns)
{
    for (qint64 pid : processesIn(ns)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly) &&
            status.readAll().contains(QByteArray("\nNSpid:\t") + QByteArray::number(pid) + "\t1\n"))
            return pid;
    }
    return 0;
}

// A stop that never ends ends whole at its limit, with the line that says
// so, and the script ends with it: with the run's process 1 stopped, so
// that nothing of the run acts on it, and with the run's first process
// stopped, which would pass the stop on.
TEST(RunScriptSystem, AStopThatHangsEndsTheRunWholeAtItsLimit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    nivra_test::ensureApplication();
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first ? "the first process stopped" : "process 1 stopped");
        nivra_test::TempRoot root;
        StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
        ASSERT_TRUE(script.started);
        ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
        const HeldNamespace ns(runsvdirPid(script.script.output()));
        ASSERT_FALSE((*ns).isEmpty());
        const qint64 stopped = first ? firstProcessOf(script) : processOneOf(ns);
        ASSERT_GT(stopped, 0);
        ASSERT_EQ(0, ::kill(pid_t(stopped), SIGSTOP));

        ::kill(-pid_t(script.script.pid()), SIGINT);
        EXPECT_TRUE(script.waitForExit(120000)) << script.output().constData();
        EXPECT_EQ(script.output().count("run: the run did not stop within 60 s of its stop: killed"), 1)
            << script.output().constData();
        EXPECT_TRUE(nivra_test::waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
            << processesIn(ns).size() << " processes of the run left";
        ::kill(pid_t(stopped), SIGCONT);
    }
}

// A second run on a root that one runs on names that one and starts
// nothing. A run whose script is killed outright (kill -9) ends whole
// within a second, and the next starts as on a fresh root.
TEST(RunScriptSystem, OneRunPerRootAndARunKilledOutrightEndsWhole)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    {
        StartedScript first(root, QStringLiteral("offscreen"), Launch::Job);
        ASSERT_TRUE(first.started);
        ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(first, root));
        const StartedProcesses started(first.script.output());

        StartedScript second(root, QStringLiteral("offscreen"));
        second.cleanUp = false;
        ASSERT_TRUE(second.script.waitForExit(START_BOUND_MS));
        expectRefused(second, first.script.pid());
        for (const auto* group : {&started.programs, &started.standIns})
            for (auto it = group->begin(); it != group->end(); ++it)
                EXPECT_FALSE(ended(it.key())) << it.value().toStdString() << " of the first run was ended";

        const HeldNamespace ns(runsvdirPid(first.script.output()));
        ASSERT_FALSE((*ns).isEmpty()) << first.script.output().constData();
        ASSERT_GE(processesIn(ns).size(), 20);
        first.cleanUp = false;
        first.script.signal(SIGKILL);
        // The kernel ends them at once (runstop_bench times it); nothing
        // else would end them at all.
        EXPECT_TRUE(nivra_test::waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
            << processesIn(ns).size() << " processes of the run left";
        ASSERT_TRUE(first.waitForExit(10000));
    }
    // The script's own last nap, which outlived it, too.
    EXPECT_TRUE(nivra_test::waitFor([&] { return programsRunning(root.path()).isEmpty(); }, 5000));

    StartedScript next(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(next.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(next, root));
    EXPECT_FALSE(next.script.output().contains("earlier run")) << next.script.output().constData();
    const QHash<QString, int> running = programsRunning(root.path());
    for (const char* program : {"meltra", "voltis", "stovik", "brisko", "webrin", "vantel", "dspsim", "hostapdsim",
                                "runsvdir"})
        EXPECT_EQ(running.value(QString::fromLatin1(program)), 1) << program;
    EXPECT_EQ(running.value(QStringLiteral("runsv")), 9);
    EXPECT_TRUE(answers());
}

// The root's record names a run whose process has ended.
void recordARunThatHasEnded(nivra_test::TempRoot& root)
{
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 earlier = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    root.writeFile(QStringLiteral("/var/lib/nivra-sim/run.record"),
                   QStringLiteral("%1 %1.1.1\n").arg(earlier).toUtf8());
}

// On a root that an earlier run used: the refused one names the run that
// holds the root, not the one its record named before.
TEST(RunScriptSystem, OfTwoRunsStartedTogetherOneRunsAndTheOtherNamesIt)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(recordARunThatHasEnded(root));
    StartedScript one(root, QStringLiteral("offscreen"));
    StartedScript other(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(one.started && other.started);
    ASSERT_TRUE(nivra_test::waitFor([&] { return !one.script.isRunning() || !other.script.isRunning(); },
                                    START_BOUND_MS));
    StartedScript& runs = one.script.isRunning() ? one : other;
    StartedScript& refused = one.script.isRunning() ? other : one;
    refused.cleanUp = false;
    ASSERT_TRUE(refused.script.waitForExit(1000));
    expectRefused(refused, runs.script.pid());
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(runs, root));
}

// A refused run that comes before the run holding the root has written
// its record names that run once it has, not the one the record named
// before. The holder here holds the lock as a run does, and its record is
// written once the refused run has opened the root for its lock.
TEST(RunScriptSystem, ARefusedRunNamesTheHolderOnceItsRecordIsWritten)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(recordARunThatHasEnded(root));
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9<\"$1\"; flock -n 9 || exit 1; : >\"$1/locked\"; exec sleep 60"),
                  QStringLiteral("sh"), root.path()});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(nivra_test::waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/locked"))); }, 10000));

    StartedScript refused(root, QStringLiteral("offscreen"));
    refused.cleanUp = false;
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/9").arg(refused.script.pid())) == root.path() ||
                   !refused.script.isRunning();
        },
        30000));
    // Time for it to read the record an ended run left; it waits longer
    // for the holder's own.
    ::usleep(300000);
    root.writeFile(QStringLiteral("/var/lib/nivra-sim/run.record"),
                   QStringLiteral("%1 %1.2.2 -\n").arg(holder.processId()).toUtf8());
    ASSERT_TRUE(refused.script.waitForExit(START_BOUND_MS));
    expectRefused(refused, holder.processId());
    holder.kill();
    holder.waitForFinished(10000);
}

// A copy of a root that a run runs on (cp -a) is a root of its own: a run
// on it leaves the first run and its services as they were.
TEST(RunScriptSystem, ARunOnACopyOfALiveRootLeavesTheFirstRunning)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript first(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(first.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(first, root));
    const StartedProcesses started(first.script.output());

    nivra_test::TempRoot copy;
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), root.path() + QStringLiteral("/."),
                                                        copy.path()}),
              0);
    {
        StartedScript second(copy, QStringLiteral("offscreen"), Launch::Job);
        ASSERT_TRUE(second.started);
        ASSERT_NO_FATAL_FAILURE(waitUntilAllStarted(second));
        EXPECT_FALSE(second.script.output().contains("in use")) << second.script.errors().constData();
    }
    EXPECT_TRUE(first.script.isRunning()) << first.script.output().constData();
    for (const auto* group : {&started.programs, &started.standIns})
        for (auto it = group->begin(); it != group->end(); ++it)
            EXPECT_FALSE(ended(it.key())) << it.value().toStdString() << " of the first run was ended";
    EXPECT_FALSE(first.script.output().contains("run: stopped")) << first.script.output().constData();
}

// svlogd keeps a program's console output in a few files of at most a
// megabyte: the last of it, whole, however much the program prints.
TEST(RunScriptSystem, AProgramsConsoleOutputIsKeptWithinItsBound)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    const BuildTree tree({{QStringLiteral("src/arm/webrin/webrin"),
                           "#!/bin/sh\n"
                           "yes 'a line of the console output of a program that prints a lot, ninety-nine bytes "
                           "long........' | head -c 100000000\n"
                           "echo 'the last line'\n"
                           ": >\"$NIVRA_ROOT/printed\"\n"
                           "exec sleep 1000\n"}});
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Plain, tree.path());
    ASSERT_TRUE(script.started);
    ASSERT_TRUE(nivra_test::waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/printed"))); }, 180000));
    const QString logs = root(QStringLiteral("/var/lib/nivra/log/webrin"));
    ASSERT_TRUE(nivra_test::waitFor([&] { return console(root, "webrin").contains("the last line\n"); }, 30000));
    qint64 kept = 0;
    for (const QFileInfo& file : QDir(logs).entryInfoList(QDir::Files | QDir::Hidden))
        kept += file.size();
    // Four full files and the current one.
    EXPECT_LE(kept, 5 * 1000000 + 4096);
    EXPECT_GE(kept, 4 * 990000);
}

// A package's preparation script runs on after the stick service: it
// reaches the stand-ins by the instrument's paths, and a stop ends it with
// a line that names it.
TEST(RunScriptSystem, APackageScriptUnderWayEndsWithTheRunAndReachesTheStandIns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own mount namespace needs root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));

    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    std::vector<nivra_test::PackageMember> members = nivra_test::firmwarePackageMembers("2.0");
    for (nivra_test::PackageMember& member : members)
        if (member.name == QStringLiteral("prepare.sh"))
            member.content = "#!/bin/sh\nprintf '2.0\\n' >\"$NIVRA_ROOT/usr/share/nivra/README\"\n"
                             "/sbin/shutdown -r now\n/sbin/reboot\nsleep 60\n";
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageOf(stick.path(), "2.0", members));
    ASSERT_TRUE(consoleShows(root, "stovik", "Watching /dev for new devices.", 60000));
    ASSERT_EQ(QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), stick.path()}),
              0);
    nivra_test::PcEnd pc(root(QStringLiteral("/dev/ttyGS0-pc")));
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
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            installing = pc.ask("INSTFW 2.0", 2);
            return installing != "0\r1\r";
        },
        START_BOUND_MS))
        << console(root, "stovik").constData();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/log/shutdown.calls")) == "-r now\n"; }, START_BOUND_MS))
        << "INSTFW answered " << installing.toPercentEncoding().constData() << "\n"
        << console(root, "stovik").constData();
    EXPECT_TRUE(nivra_test::waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/var/log/reboot.calls"))); },
                                    10000));

    // The reboot ends the package script, or what it left once the reboot's
    // stop had ended stovik, and starts the instrument with the version
    // the package put in place.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return script.output().count("run: runit supervises the services") == 2; }, START_BOUND_MS))
        << script.output().constData();
    const QRegularExpression named(
        QStringLiteral("run: [^\n]*(prepare\\.sh|sleep 60)[^\n]* still running after its service stopped: ended"));
    EXPECT_TRUE(named.match(QString::fromUtf8(script.output())).hasMatch()) << script.output().constData();
    EXPECT_EQ(script.output().count("run: reboot asked for"), 1) << script.output().constData();
    const QList<QByteArray> record = root.readFile(QStringLiteral("/var/lib/nivra/versions/platform.info")).split('\n');
    EXPECT_TRUE(record.value(1).startsWith("2.0")) << record.value(1).constData();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return startedPids(script.output(), QString::fromLatin1(name)).size() == 2;
            });
        },
        START_BOUND_MS))
        << script.output().constData();
    ASSERT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();
    nivra_test::PcEnd rebootedPc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(rebootedPc.isOpen());
    QByteArray id;
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            id = rebootedPc.ask("ID", 1, 5000);
            return id.contains("V2.0");
        },
        60000))
        << id.constData();

    const StartedProcesses started(script.output().mid(script.output().lastIndexOf("run: runit supervises")));
    QElapsedTimer stopping;
    stopping.start();
    ctrlC(script, started);
    const Ends ends(root.path(), started, stopping, STOP_BOUND_MS + 10000);
    EXPECT_TRUE(script.waitForExit(10000));
    EXPECT_GE(ends.all, 0) << stillRunningBelow(root.path());
    EXPECT_LT(ends.all, STOP_BOUND_MS) << script.output().constData();
    expectNoneKilled(script.output());
}

// What a service started is the run's whatever it does: drop the run's
// environment (env -i), leave its session (setsid), its mount namespace
// (unshare -m, nsenter into another), its parent (a double fork), or
// take the run's /sbin away (umount -l). The stop ends each with one line
// that names it in one line of printable text, and kills one that does
// not end on its SIGTERM. A process that ended before it was named is not
// named.
TEST(RunScriptSystem, TheStopEndsWhatLeftTheRunsEnvironmentOrSessionWithALineEach)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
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
    const BuildTree tree(
        {{QStringLiteral("src/arm/webrin/webrin"),
          "#!/bin/sh\n"
          "if [ ! -e \"$NIVRA_ROOT/left\" ]; then\n"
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
          "    umount -l \"$(realpath /sbin)\"\n"
          "    : >\"$NIVRA_ROOT/left\"\n"
          "fi\n"
          "exec " NIVRA_BINARY_DIR "/src/arm/webrin/webrin\n"}});

    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job, tree.path());
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    ASSERT_TRUE(nivra_test::waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/left"))); }, 30000));
    const HeldNamespace ns(runsvdirPid(script.script.output()));
    ASSERT_FALSE((*ns).isEmpty());

    QElapsedTimer stopping;
    stopping.start();
    ctrlC(script, StartedProcesses(script.script.output()));
    EXPECT_TRUE(script.waitForExit(30000));
    EXPECT_TRUE(nivra_test::waitFor(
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

// The root's FIFO of power requests, as the stand-ins of the power tools
// write to it: one line, never waiting for a reader.
void askForPower(const nivra_test::TempRoot& root, const QByteArray& line)
{
    const int fd = ::open(QFile::encodeName(root(QStringLiteral("/var/lib/nivra-sim/power"))).constData(),
                          O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "no FIFO of power requests";
    EXPECT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
    ::close(fd);
}

// An update's preparation stops every program with sv and asks for a
// reboot: the run stops the services and starts every one again, as the
// instrument's reboot does. A power-off stops the run.
TEST(RunScriptSystem, ARebootAskedForStartsEveryServiceAgainAndAPowerOffStopsTheRun)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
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
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return startedPids(script.output(), QString::fromLatin1(name)).size() == 2 &&
                       svStatus(root, name).startsWith("run: ");
            });
        },
        30000))
        << script.output().constData();
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();

    // A reboot of the whole instrument stops the programs before the
    // stand-ins, as the stop does.
    const int second = script.output().size();
    const StartedProcesses rebooted(script.output().mid(script.output().indexOf("run: reboot asked for")));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4244: sh /update/prepare.sh)\n"));
    QElapsedTimer rebooting;
    rebooting.start();
    const Ends rebootEnds(root.path(), rebooted, rebooting, 30000);
    expectProgramsEndedFirst(rebooted, rebootEnds);
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return startedPids(script.output().mid(second), QString::fromLatin1(name)).size() == 1 &&
                       svStatus(root, name).startsWith("run: ");
            });
        },
        60000))
        << script.output().constData();
    EXPECT_EQ(script.output().count("run: reboot asked for"), 2) << script.output().constData();
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();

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
TEST(RunScriptSystem, ManyRebootsAskedForAtTheStartAreOneAndOneDuringTheStopIsNone)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: runit supervises the services"), 120000))
        << script.output().constData();
    for (int i = 0; i < 50; ++i)
        ASSERT_NO_FATAL_FAILURE(askForPower(
            root, QStringLiteral("reboot /sbin/shutdown -r now (from pid %1: sh /update/prepare.sh)\n").arg(5000 + i).toUtf8()));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: reboot asked for by /sbin/shutdown -r now (from pid 5000: "
                                                    "sh /update/prepare.sh): stopping the services and starting them again"),
                                     30000))
        << script.output().constData();
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    EXPECT_TRUE(nivra_test::waitFor(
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
    ctrlC(script, started);
    ASSERT_TRUE(nivra_test::waitFor(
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

// What runit's sv (not the root's stand-in, which takes no log service)
// does with the service folder `folder` below the root.
void runitSv(const nivra_test::TempRoot& root, const char* command, const QString& folder)
{
    QProcess sv;
    sv.start(QStringLiteral("sv"), {QString::fromLatin1(command), root(folder)});
    ASSERT_TRUE(sv.waitForFinished(30000)) << command << " " << folder.toStdString();
}

// A file outside the root that holds "outside\n".
QString outsideFile(const QTemporaryDir& outside, const QString& name)
{
    const QString path = outside.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("outside\n");
    return path;
}

// Every file below `folder`, as "path: content" lines.
QByteArray filesBelow(const QString& folder)
{
    QByteArray found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        found += path.toUtf8() + ": " + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()) + "\n";
    }
    return found;
}

// A file that runit's scripts or the programs' own logs write, replaced by
// a link out of the root while the run runs, then written anew: by a
// restart (control writes asked, the programs open their logs), a crash
// (finish writes ends and reads started) and the stop (down): nothing is
// written outside, and the programs, which log to their files as on the
// instrument, say which file they do not write.
TEST(RunScriptSystem, FilesLinkedOutOfTheRootWhileItRunsAreNotWrittenThrough)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job, QStringLiteral(NIVRA_BINARY_DIR),
                         {QStringLiteral("LOG4CPLUS_APPENDER=ALL")});
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));

    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QStringList linked{QStringLiteral("/etc/service/webrin/asked"), QStringLiteral("/etc/service/webrin/ends"),
                             QStringLiteral("/etc/service/webrin/started"), QStringLiteral("/etc/service/webrin/down"),
                             QStringLiteral("/var/lib/nivra/log/meltra.log"),
                             QStringLiteral("/var/lib/nivra/log/vantel.log")};
    for (const QString& path : linked) {
        const QString target = outsideFile(outside, QFileInfo(path).fileName());
        QFile::remove(root(path));
        ASSERT_TRUE(QFile::link(target, root(path))) << path.toStdString();
    }
    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root.path());
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {QStringLiteral("restart"), QStringLiteral("webrin"),
                                                QStringLiteral("meltra"), QStringLiteral("vantel")});
    ASSERT_TRUE(sv.waitForFinished(60000));
    // The new meltra and vantel opened their logs.
    for (const char* name : {"meltra", "vantel"}) {
        const QString said = QStringLiteral("not writing %1/var/lib/nivra/log/%2.log: it is a link to")
                                 .arg(root.path(), QLatin1String(name));
        EXPECT_TRUE(consoleShows(root, name, said.toUtf8().constData(), 60000));
    }
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return startedPids(script.output(), QStringLiteral("webrin")).size() >= 2; }, 30000))
        << script.output().constData();
    const qint64 webrin = startedPids(script.output(), QStringLiteral("webrin")).constLast();
    ASSERT_EQ(0, ::kill(pid_t(webrin), SIGKILL));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: webrin ended with exit status 137 (signal 9), starting it again"),
                                     30000))
        << script.output().constData();
    ASSERT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();
    ASSERT_TRUE(nivra_test::waitFor([&] { return startedPids(script.output(), QStringLiteral("webrin")).size() >= 3; },
                                    30000));
    // The stop makes each service's down file.
    ::kill(-pid_t(script.script.pid()), SIGINT);
    EXPECT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_TRUE(script.output().contains(QStringLiteral("run: %1 is a link to %2: replaced by a file")
                                             .arg(root(QStringLiteral("/etc/service/webrin/down")),
                                                  outside.filePath(QStringLiteral("down")))
                                             .toUtf8()))
        << script.output().constData();
    for (const QString& path : linked) {
        QFile kept(outside.filePath(QFileInfo(path).fileName()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("outside\n")) << path.toStdString() << " was written through";
    }
}

// The log folders linked out while the run runs: a service log's `current`
// linked to nowhere outside, then its svlogd killed and started again; the
// programs' log folder swapped for a link out, then programs and an svlogd
// started again. Nothing is made or written outside, and each file that is
// not written is named.
TEST(RunScriptSystem, LogFoldersLinkedOutWhileItRunsAreNotWrittenThrough)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job, QStringLiteral(NIVRA_BINARY_DIR),
                         {QStringLiteral("LOG4CPLUS_APPENDER=ALL")});
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());

    const QString current = root(QStringLiteral("/var/lib/nivra/log/webrin/current"));
    ASSERT_TRUE(QFile::remove(current));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("current")), current));
    ASSERT_NO_FATAL_FAILURE(runitSv(root, "kill", QStringLiteral("/etc/service/webrin/log")));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: %1 is a link to %2: removed, not written through")
                                         .arg(current, outside.filePath(QStringLiteral("current"))),
                                     30000))
        << script.output().constData();
    // Its new svlogd keeps webrin's output in a file of its own.
    ASSERT_TRUE(nivra_test::waitFor([&] { return QFileInfo(current).isFile() && !QFileInfo(current).isSymLink(); },
                                    30000));
    rootSv(root, "restart", "webrin");
    EXPECT_TRUE(nivra_test::waitFor([&] { return !console(root, "webrin").isEmpty(); }, 60000));

    const QString logs = root(QStringLiteral("/var/lib/nivra/log"));
    ASSERT_EQ(0, ::rename(QFile::encodeName(logs).constData(), QFile::encodeName(logs + ".moved").constData()));
    ASSERT_TRUE(QFile::link(outside.path(), logs));
    ASSERT_NO_FATAL_FAILURE(runitSv(root, "kill", QStringLiteral("/etc/service/voltis/log")));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: %1/voltis leads through %1, a link").arg(logs), 30000))
        << script.output().constData();
    rootSv(root, "restart", "webrin");
    rootSv(root, "restart", "voltis");
    // voltis says it on the run's output, where its refused log service
    // leaves it; webrin in the log that its running svlogd keeps, moved.
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("not writing %1/voltis.log: the folder \"%1\" leads to \"%2\"")
                                         .arg(logs, outside.path()),
                                     60000))
        << script.output().constData();
    // A reader that waits on runsv's pipe keeps the refused log service
    // up: its refusal is named once, and nothing of its reading fails.
    nivra_test::waitFor([] { return false; }, 3000);
    EXPECT_EQ(script.output().count(QStringLiteral("run: %1/voltis leads through").arg(logs).toUtf8()), 1)
        << script.output().constData();
    EXPECT_FALSE(script.output().contains("Resource temporarily unavailable")) << script.output().constData();
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            return root.readFile(QStringLiteral("/var/lib/nivra/log.moved/webrin/current"))
                .contains(QStringLiteral("not writing %1/webrin.log").arg(logs).toUtf8());
        },
        60000))
        << root.readFile(QStringLiteral("/var/lib/nivra/log.moved/webrin/current")).right(3000).constData();
    EXPECT_EQ(filesBelow(outside.path()).toStdString(), "");
}

// The power button ends the whole run, as voltis powers the instrument
// off: the line names voltis as the process that asked.
TEST(RunScriptSystem, ThePowerButtonEndsTheRunNamingVoltis)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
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


// A kill -9 of the script at the moment its first process has forked the
// namespace's process 1, before either has looked whether its parent
// lives: nothing of the run is left, and the next run on the root is not
// refused. The run has one service of its own (the DSP simulator): what
// comes after the fork is no part of it.
TEST(RunScriptSystem, ARunKilledAsItsFirstProcessForksLeavesNothingAndTheNextStarts)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    const BuildTree tree({}, {QStringLiteral("sim/setup-root"), QStringLiteral("sim/runinit/runinit"),
                              QStringLiteral("sim/dspsim/dspsim")});
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        StartedScript script(root, QStringLiteral("offscreen"), Launch::Plain, tree.path());
        ASSERT_TRUE(script.started);
        qint64 first = 0;
        bool forked = false;
        QElapsedTimer waited;
        waited.start();
        while (!forked && waited.elapsed() < START_BOUND_MS && script.script.isRunning()) {
            if (!first)
                for (qint64 child : childrenOf(script.script.pid()))
                    if (nivra_test::commandLineOf(child).contains("runinit"))
                        first = child;
            forked = first && !childrenOf(first).isEmpty();
        }
        ASSERT_TRUE(forked) << script.script.output().constData() << script.script.errors().constData();
        ::kill(pid_t(script.script.pid()), SIGKILL);
        // The kernel ends them at once (runstop_bench times it); nothing
        // else would end them at all.
        EXPECT_TRUE(nivra_test::waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 10000))
            << stillRunningBelow(root.path());
        ASSERT_TRUE(script.waitForExit(10000));
        EXPECT_FALSE(script.script.errors().contains("in use")) << script.script.errors().constData();
    }
    StartedScript next(root, QStringLiteral("offscreen"), Launch::Plain, tree.path());
    ASSERT_TRUE(next.started);
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return !startedPids(next.output(), QStringLiteral("dsp-simulator")).isEmpty(); }, START_BOUND_MS))
        << next.script.output().constData() << next.script.errors().constData();
    EXPECT_FALSE(next.script.errors().contains("in use")) << next.script.errors().constData();
}

// What a service leaves that no SIGTERM ends, nor its own PID namespace,
// nor a name of runit's: a reboot names each once and ends it, as the
// machine's reboot ends every process. What is asked for while it does is
// kept for the next namespace: a reboot is the one under way, a power-off
// ends the run.
TEST(RunScriptSystem, ARebootEndsWhatTheRunLeftWhateverItIsAndKeepsWhatIsAskedMeanwhile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a nested PID namespace needs root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    // At its first start webrin leaves a sleep in a PID namespace of its
    // own, a loop that ignores SIGTERM and starts sleeps that ignore it
    // too, and a process named as runit's that ignores it.
    const BuildTree tree(
        {{QStringLiteral("src/arm/webrin/webrin"),
          "#!/bin/sh\n"
          "if [ ! -e \"$NIVRA_ROOT/left\" ]; then\n"
          "    unshare --pid --fork sleep 311 &\n"
          "    setsid sh -c 'trap \"\" TERM; while :; do sleep 312 & sleep 0.05; done' &\n"
          "    cp \"$(command -v sleep)\" \"$NIVRA_ROOT/tmp/runsv\"\n"
          "    sh -c 'trap \"\" TERM; exec \"$NIVRA_ROOT/tmp/runsv\" 313' &\n"
          "    : >\"$NIVRA_ROOT/left\"\n"
          "fi\n"
          "exec " NIVRA_BINARY_DIR "/src/arm/webrin/webrin\n"}});
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job, tree.path());
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    ASSERT_TRUE(nivra_test::waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/left"))); }, 30000));
    const auto leftover = [&](const QByteArray& what) {
        for (qint64 pid : nivra_test::runningBelow(root.path()))
            if (nivra_test::commandLineOf(pid).contains(what))
                return true;
        return false;
    };
    ASSERT_TRUE(nivra_test::waitFor([&] { return leftover("sleep 311") && leftover("runsv 313"); }, 30000));
    const HeldNamespace before(runsvdirPid(script.script.output()));
    ASSERT_FALSE((*before).isEmpty());

    const int start = script.output().size();
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4245: sh /update/prepare.sh)\n"));
    // Asked for once the old namespace has read its last request and ends
    // what was left (its leftovers ignore their SIGTERM for 2 s), before
    // the new one starts: the FIFO keeps both. The reboot is the one under
    // way; the power-off ends the run, as the new namespace starts.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return script.output().mid(start).contains("still running after its service stopped"); }, 60000))
        << script.output().constData();
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4250: meanwhile)\n"));
    ASSERT_NO_FATAL_FAILURE(askForPower(root, "poweroff /sbin/poweroff (from pid 4251: meanwhile)\n"));
    ASSERT_TRUE(script.waitForExit(60000)) << script.output().constData();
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
    EXPECT_TRUE(nivra_test::waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
    EXPECT_EQ(script.output().count("run: stopped; logs are in "), 1) << script.output().constData();
}

// A stop or a power-off asked for while a reboot's stop is under way is
// the run's end: no service starts again.
TEST(RunScriptSystem, AStopDuringARebootsStopStartsNothingAgain)
{
    nivra_test::ensureApplication();
    for (const bool powerOff : {false, true}) {
        SCOPED_TRACE(powerOff ? "power-off" : "Ctrl-C");
        nivra_test::TempRoot root;
        StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
        ASSERT_TRUE(script.started);
        ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
        ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from pid 4246: sh /update/prepare.sh)\n"));
        ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: reboot asked for by /sbin/reboot"), 30000))
            << script.output().constData();
        if (powerOff) {
            ASSERT_NO_FATAL_FAILURE(askForPower(root, "poweroff /sbin/poweroff (from pid 4247: sh)\n"));
        } else {
            ctrlC(script, StartedProcesses(script.output()));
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
        EXPECT_TRUE(nivra_test::waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
            << stillRunningBelow(root.path());
    }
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
        nivra_test::waitFor([] { return false; }, 3000);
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
TEST(RunScriptSystem, AnIdleRunStartsNoProcessForAMinute)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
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
    nivra_test::waitFor([] { return false; }, 60000);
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

// A run killed outright leaves the USB line's links in dev/, which by the
// next start lead to other programs' terminals: the next run names the
// line only once its own stand-in has made it, and none of it writes to
// those terminals.
TEST(RunScriptSystem, AfterAKilledRunTheUsbLineIsNamedOnceThisRunsStandInMadeIt)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    {
        StartedScript killed(root, QStringLiteral("offscreen"), Launch::Job);
        ASSERT_TRUE(killed.started);
        ASSERT_TRUE(killed.waitForOutput(QStringLiteral("run: USB serial line: "), START_BOUND_MS))
            << killed.output().constData();
        ::kill(pid_t(killed.script.pid()), SIGKILL);
        ASSERT_TRUE(killed.waitForExit(10000));
        ASSERT_TRUE(nivra_test::waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 10000))
            << stillRunningBelow(root.path());
    }
    ASSERT_TRUE(QFileInfo(root(QStringLiteral("/dev/ttyGS0"))).isSymLink());
    // The terminals the killed run's links lead to, now other programs'.
    nivra_test::UsbGadgetLine others[] = {nivra_test::UsbGadgetLine(root(QStringLiteral("/dev/ttyGS0"))),
                                          nivra_test::UsbGadgetLine(root(QStringLiteral("/dev/ttyGS0-pc")))};
    const QString slaves[] = {others[0].slave(), others[1].slave()};
    StartedScript next(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(next.started);
    ASSERT_TRUE(next.waitForOutput(QStringLiteral("run: USB serial line: "), START_BOUND_MS)) << next.output().constData();
    const QByteArray output = next.output();
    const int started = output.indexOf("run: started usb-line (pid ");
    EXPECT_GE(started, 0) << output.constData();
    EXPECT_LT(started, output.indexOf("run: USB serial line: ")) << output.constData();
    for (const char* link : {"/dev/ttyGS0", "/dev/ttyGS0-pc"})
        for (const QString& slave : slaves)
            EXPECT_NE(QFileInfo(root(QString::fromLatin1(link))).symLinkTarget(), slave) << link;
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(next, root));
    for (nivra_test::UsbGadgetLine& other : others)
        EXPECT_EQ(other.readFor(200), QByteArray());
}

// A service that waits for its peer waits on events: the run makes no
// process while the board's simulator stays down and meltra waits for it,
// and meltra starts once the simulator is up again.
TEST(RunScriptSystem, AServiceWaitingForItsDownPeerStartsNoProcess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root, false));
    const qint64 runsvdir = runsvdirPid(script.output());
    rootSv(root, "down", "dsp-simulator");
    ASSERT_TRUE(nivra_test::waitFor([&] { return svStatus(root, "dsp-simulator").startsWith("down: "); }, 30000))
        << svStatus(root, "dsp-simulator").constData();
    rootSv(root, "restart", "meltra");
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: meltra waits for dsp-simulator"), 30000))
        << script.output().constData();
    // Until a look finds nothing new but itself (the WLAN daemon's start
    // and the restart's own processes end within seconds).
    const qint64 start = settledLastPidOfTheRun(runsvdir);
    ASSERT_GT(start, 0);
    nivra_test::waitFor([] { return false; }, 10000);
    // The one process of the look at the end.
    EXPECT_EQ(lastPidOfTheRun(runsvdir), start + 1) << script.output().constData();
    EXPECT_EQ(startedPids(script.output(), QStringLiteral("meltra")).size(), 1) << script.output().constData();

    rootSv(root, "up", "dsp-simulator");
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return startedPids(script.output(), QStringLiteral("meltra")).size() == 2; }, 60000))
        << script.output().constData();
}

// Bytes written to the root's FIFO of power requests as a writer that waits
// for room does.
void writeToPowerFifo(const nivra_test::TempRoot& root, const QByteArray& bytes)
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
int powerTool(const nivra_test::TempRoot& root, const char* tool, QByteArray* errors)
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
// long to be one, one with a byte no request has, one cut short) is named
// once each and dropped, and never changes the request after it. A FIFO
// put in the place of the run's is named by the stand-in, which then asks
// nothing of it.
TEST(RunScriptSystem, ThePowerFifoNamesWhatIsNoRequestAndTakesTheRequestAfterIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping the run's process 1 needs root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, QByteArray(100 * 1024, 'a') + "\n"));
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "reboot\x01now\n"));
    // A line cut short, and a request right after it, read together: with
    // the run's process 1 stopped, the FIFO keeps both for one read.
    const HeldNamespace ns(runsvdirPid(script.output()));
    const qint64 processOne = processOneOf(ns);
    ASSERT_GT(processOne, 0);
    ASSERT_EQ(0, ::kill(pid_t(processOne), SIGSTOP));
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "xyz"));
    QByteArray errors;
    const int status = powerTool(root, "reboot", &errors);
    ::kill(pid_t(processOne), SIGCONT);
    EXPECT_EQ(status, 0) << errors.constData();
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: reboot asked for by %1 -f (from pid ").arg(root(QStringLiteral("/sbin/reboot"))),
                                     30000))
        << script.output().constData();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return script.output().count("run: runit supervises the services") == 2 && svStatus(root, "meltra").startsWith("run: "); },
        60000))
        << script.output().constData();
    // A line cut short with nothing after it is named as soon as it is read.
    ASSERT_NO_FATAL_FAILURE(writeToPowerFifo(root, "abc"));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: a line cut short on the power FIFO, dropped: \"abc\" (3 bytes)\n"),
                                     30000))
        << script.output().constData();
    const QString output = QString::fromUtf8(script.output());
    for (const QString& dropped :
         {QStringLiteral("(too long to be a request|cut short) on the power FIFO, dropped: \"a{120}\\.\\.\\.\" \\(\\d+ bytes\\)"),
          QStringLiteral("that is no request on the power FIFO, dropped: \"reboot\\?now\" \\(10 bytes\\)"),
          QStringLiteral("that is no request on the power FIFO, dropped: \"xyz\" \\(3 bytes\\)"),
          QStringLiteral("cut short on the power FIFO, dropped: \"abc\" \\(3 bytes\\)")}) {
        const QRegularExpression line(QStringLiteral("\nrun: a line ") + dropped + QStringLiteral("\n"));
        int lines = 0;
        for (auto match = line.globalMatch(output); match.hasNext(); match.next())
            ++lines;
        EXPECT_EQ(lines, 1) << dropped.toStdString() << ":\n" << output.toStdString();
    }
    EXPECT_EQ(output.count(QStringLiteral("on the power FIFO, dropped")), 4) << output.toStdString();

    const QString fifo = root(QStringLiteral("/var/lib/nivra-sim/power"));
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    EXPECT_EQ(powerTool(root, "poweroff", &errors), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("no run reads %1").arg(fifo).toUtf8())) << errors.constData();
    EXPECT_TRUE(script.script.isRunning());
    EXPECT_FALSE(script.output().contains("run: power-off asked for")) << script.output().constData();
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
TEST(RunScriptSystem, ARunsvdirThatEndsIsStartedAgainAndOneThatKeepsEndingEndsTheRun)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
    const QString restarted =
        QStringLiteral("\nrun: runsvdir ended of itself \\([^)\n]*\\): started again \\(runsvdir pid (\\d+)\\)\n");
    qint64 runsvdir = runsvdirPid(script.output());
    for (int ends = 1; ends < 5; ++ends) {
        SCOPED_TRACE(ends);
        ASSERT_EQ(0, ::kill(pid_t(runsvdir), SIGTERM));
        ASSERT_TRUE(nivra_test::waitFor([&] { return pidsNamed(script.output(), restarted).size() == ends; }, 30000))
            << script.output().constData();
        runsvdir = pidsNamed(script.output(), restarted).last();
        EXPECT_TRUE(svStatus(root, "meltra").startsWith("run: ")) << svStatus(root, "meltra").constData();
    }
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << script.output().constData();
    ASSERT_EQ(0, ::kill(pid_t(runsvdir), SIGTERM));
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
    EXPECT_TRUE(nivra_test::waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000))
        << stillRunningBelow(root.path());
}

// A SIGHUP, SIGTERM or SIGINT to the run's process 1 from inside the run
// (a package script, a shell entered into it) is named with its sender
// and ignored, as runit's process 1 ignores it: the run stops from outside.
TEST(RunScriptSystem, ASignalToProcessOneFromInsideTheRunIsNamedAndIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "entering the run's namespaces needs root";
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"), Launch::Job);
    ASSERT_TRUE(script.started);
    ASSERT_NO_FATAL_FAILURE(waitUntilItRunsWhole(script, root));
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
    ctrlC(script, StartedProcesses(script.output()));
    ASSERT_TRUE(script.waitForExit(60000));
    EXPECT_EQ(script.script.exitCode(), 130);
    EXPECT_EQ(script.output().count("run: stopped; logs are in "), 1) << script.output().constData();
}

} // namespace
