// A stop of scripts/run at each step of a start, the run's own and a
// reboot's, keyed on what that step writes as inotify sees it (or, for the
// run's process 1, on its fork): the run stops every time, within its
// bound, in runit's order where services had started, with nothing left;
// a second stop 5 s after the first never finds a run that ignores it; and
// a stop that comes before runsvdir starts starts nothing. A start's step
// that never ends, and a kill -9 of the script at each of its steps, leave
// nothing of the run and the root free for the next.
#include "support/runfixture.h"
#include "support/scopedstate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace nivra_test;

enum class Step {
    // setup-root writes the root's layout.
    Layout,
    // The first process's start's steps make the power FIFO.
    PowerFifo,
    // A reboot's start's steps take the services' down files away.
    DownFilesRemoved,
    // The start's steps write the platform record.
    PlatformRecord,
    // The first process forks process 1 into its namespace.
    ProcessOne,
    // Process 1 starts runsvdir, which opens the service folder.
    Runsvdir,
};

struct StartStopCase
{
    std::string name;
    Step step;
    bool reboot;
    // SIGTERM to the script, or SIGINT to its process group (Ctrl-C).
    int signal;
};

void PrintTo(const StartStopCase& c, std::ostream* os)
{
    *os << c.name;
}

// The processes below this one, zombies aside, by their parents as the
// kernel has them: with this process the subreaper of its descendants'
// orphans, what the run left is here whatever it did to its environment,
// session or parent.
std::vector<pid_t> descendants()
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const pid_t pid : processIds()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(0) != "Z")
            parents.push_back({pid, pid_t(fields.value(1).toLongLong())});
    }
    std::vector<pid_t> below;
    std::vector<pid_t> parentsToLook{::getpid()};
    while (!parentsToLook.empty()) {
        const pid_t parent = parentsToLook.back();
        parentsToLook.pop_back();
        for (const auto& [pid, ppid] : parents)
            if (ppid == parent && pid != ::getpid()) {
                below.push_back(pid);
                parentsToLook.push_back(pid);
            }
    }
    return below;
}

std::string describe(const std::vector<pid_t>& pids)
{
    QSet<qint64> set;
    for (const pid_t pid : pids)
        set.insert(pid);
    return describeProcesses(set);
}

// Events of the folders of a root that a start writes.
class RootWatch
{
public:
    explicit RootWatch(const TempRoot& root) : fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // Made before any is watched: only the run's own writes are seen.
        const std::vector<std::pair<QString, uint32_t>> watched{{QString(), IN_CREATE},
                                                                {QStringLiteral("/var/lib/nivra-sim"), IN_CREATE},
                                                                {QStringLiteral("/var/lib/nivra/versions"), IN_CREATE}};
        QDir().mkpath(root(QStringLiteral("/usr/share/nivra")));
        for (const auto& [folder, mask] : watched)
            QDir().mkpath(root(folder));
        for (const auto& [folder, mask] : watched)
            folders[::inotify_add_watch(fd, QFile::encodeName(root(folder)).constData(), mask)] = folder;
    }
    ~RootWatch() { ::close(fd); }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    // The service folders, which the layout makes anew: once laid out.
    void watchServices(const TempRoot& root)
    {
        add(root, QStringLiteral("/etc/service"), IN_OPEN);
        add(root, QStringLiteral("/etc/service/meltra"), IN_DELETE);
    }

    // Until an event in `folder` of a name `name` (any for an empty one)
    // of a kind in `mask` has come; whether it came within `timeoutMs`.
    bool waitFor(const QString& folder, const char* name, uint32_t mask, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            alignas(inotify_event) char buffer[8192];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (folders.value(event->wd) == folder && (event->mask & mask) &&
                    (!*name || (event->len > 0 && std::strcmp(event->name, name) == 0)))
                    return true;
            }
            if (n <= 0) {
                pollfd readable{fd, POLLIN, 0};
                ::poll(&readable, 1, 50);
            }
        }
        return false;
    }

private:
    void add(const TempRoot& root, const QString& folder, uint32_t mask)
    {
        folders[::inotify_add_watch(fd, QFile::encodeName(root(folder)).constData(), mask)] = folder;
    }

    int fd;
    QHash<int, QString> folders;
};

// A child of the script in PID and mount namespaces of its own, other
// than `not`: the run's process 1 the moment it is forked. The start's
// steps run in a PID namespace of their own too, but in this computer's
// mounts.
qint64 processOneForked(StartedScript& script, qint64 notThis, int timeoutMs)
{
    const QByteArray ours = pidNamespaceOf(::getpid());
    const QByteArray ourMounts = pidNamespaceOf(::getpid(), "mnt");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (const qint64 child : childrenOf(script.script.pid())) {
            const QByteArray ns = pidNamespaceOf(child);
            const QByteArray mounts = pidNamespaceOf(child, "mnt");
            if (child != notThis && !ns.isEmpty() && ns != ours && !mounts.isEmpty() && mounts != ourMounts)
                return child;
        }
        ::usleep(200);
    }
    return 0;
}

class RunStartStop : public RunFixture, public testing::WithParamInterface<StartStopCase>
{
};

TEST_P(RunStartStop, StopsEveryTimeInOrderWithNothingLeft)
{
    const StartStopCase& c = GetParam();
    if ((c.step == Step::ProcessOne || c.step == Step::Runsvdir || c.reboot) && ::geteuid() != 0)
        GTEST_SKIP() << "the run's own namespaces need root";
    const ScopedChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.active());
    RootWatch watch(root);
    ASSERT_NO_FATAL_FAILURE(start({Launch::Job}));
    StartedScript& script = run();
    qint64 oldOne = 0;
    if (c.reboot) {
        ASSERT_NO_FATAL_FAILURE(script.waitUntilItRunsWhole(false));
        oldOne = processOneOf(HeldNamespace(runsvdirPid(script.output())));
        watch.watchServices(root);
        // What the first start wrote is behind us.
        watch.waitFor(QString(), "", 0, 100);
        ASSERT_NO_FATAL_FAILURE(askForPower(root, "reboot /sbin/reboot (from a test)\n"));
    }

    bool reached = false;
    qint64 one = 0;
    switch (c.step) {
    case Step::Layout:
        reached = watch.waitFor(QString(), "", IN_CREATE, START_BOUND_MS);
        break;
    case Step::PowerFifo:
        reached = watch.waitFor(QStringLiteral("/var/lib/nivra-sim"), "power", IN_CREATE, START_BOUND_MS);
        break;
    case Step::DownFilesRemoved:
        reached = watch.waitFor(QStringLiteral("/etc/service/meltra"), "down", IN_DELETE, START_BOUND_MS);
        break;
    case Step::PlatformRecord:
        reached = watch.waitFor(QStringLiteral("/var/lib/nivra/versions"), "platform.info.new", IN_CREATE,
                                START_BOUND_MS);
        break;
    case Step::ProcessOne:
        if (c.reboot) {
            ASSERT_TRUE(watch.waitFor(QStringLiteral("/var/lib/nivra/versions"), "platform.info.new", IN_CREATE,
                                      START_BOUND_MS))
                << script.output().constData();
        }
        // Held still from its fork until the first process has passed the
        // stop on: the stop comes before process 1 has done anything.
        one = processOneForked(script, oldOne, START_BOUND_MS);
        reached = one > 0 && signalProcess(one, SIGSTOP);
        break;
    case Step::Runsvdir:
        if (!c.reboot) {
            ASSERT_TRUE(watch.waitFor(QStringLiteral("/var/lib/nivra-sim"), "power", IN_CREATE, START_BOUND_MS))
                << script.output().constData();
            watch.watchServices(root);
        }
        ASSERT_TRUE(watch.waitFor(QStringLiteral("/var/lib/nivra/versions"), "platform.info.new", IN_CREATE,
                                  START_BOUND_MS))
            << script.output().constData();
        reached = watch.waitFor(QStringLiteral("/etc/service"), "", IN_OPEN, START_BOUND_MS);
        break;
    }
    const qsizetype beforeTheStop = script.output().size();
    if (c.signal == SIGINT)
        script.ctrlC();
    else
        script.signal(SIGTERM);
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(reached) << script.output().constData();
    // Before runsvdir process 1 has no child: a hold that came after it
    // (this test not given the processor in time) shows nothing of a stop
    // before runit.
    const bool heldBeforeRunit = one > 0 && childrenOf(one).isEmpty();
    if (one > 0) {
        const qint64 first = firstProcessOf(script);
        EXPECT_TRUE(waitFor([&] { return stopLimitArmed(first); }, 30000)) << script.output().constData();
        ASSERT_TRUE(signalProcess(one, SIGCONT));
    }

    // Until the run has ended whole, with when each of its services ended;
    // a second stop 5 s after the first, to a run still stopping.
    StartedProcesses started(QByteArray{});
    QHash<qint64, qint64> endedAt;
    bool secondSent = false;
    qint64 all = -1;
    while (stopping.elapsed() < STOP_BOUND_MS) {
        const QByteArray output = script.output();
        started = StartedProcesses(c.reboot ? output.mid(output.indexOf("run: reboot asked for")) : output);
        for (const auto* group : {&started.programs, &started.standIns})
            for (auto it = group->begin(); it != group->end(); ++it)
                if (!endedAt.contains(it.key()) && ended(it.key()))
                    endedAt.insert(it.key(), stopping.elapsed());
        if (!secondSent && stopping.elapsed() >= 5000 && script.script.isRunning()) {
            secondSent = true;
            signalProcess(script.script.pid(), SIGTERM, IfEnded::Pass);
        }
        if (!script.script.isRunning() && descendants().empty()) {
            all = stopping.elapsed();
            break;
        }
        script.waitForExit(20);
    }
    const QByteArray output = script.output();
    EXPECT_GE(all, 0) << "still running after " << STOP_BOUND_MS << " ms:\n"
                      << describe(descendants()) << output.constData();
    // Ended by the stop, as its caller sees it: the status a shell gives a
    // program that ended of the signal.
    const int status = script.script.crashed() ? 128 + c.signal : script.script.exitCode();
    EXPECT_EQ(status, 128 + c.signal) << output.constData();
    if (c.step != Step::Layout) {
        EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
        EXPECT_FALSE(output.mid(output.indexOf("run: stopped")).contains("run: started")) << output.constData();
        EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra-sim/power"))));
    }
    const QByteArray afterTheStop = output.mid(beforeTheStop);
    if (heldBeforeRunit) {
        EXPECT_FALSE(afterTheStop.contains("run: runit supervises")) << output.constData();
        EXPECT_FALSE(afterTheStop.contains("run: started")) << output.constData();
    } else if (one > 0) {
        std::cerr << "process 1 had started runsvdir before it was held\n";
    }
    Ends ends(root.path(), started, stopping, 0);
    ends.at = endedAt;
    expectProgramsEndedFirst(started, ends);
    EXPECT_FALSE(output.contains("did not stop within")) << output.constData();
}

std::vector<StartStopCase> startStopCases()
{
    return {
        {"TermAtTheLayout", Step::Layout, false, SIGTERM},
        {"TermAtThePowerFifo", Step::PowerFifo, false, SIGTERM},
        {"TermAtThePlatformRecord", Step::PlatformRecord, false, SIGTERM},
        {"CtrlCAtThePlatformRecord", Step::PlatformRecord, false, SIGINT},
        {"TermAtProcessOnesStart", Step::ProcessOne, false, SIGTERM},
        {"TermAtRunsvdirsStart", Step::Runsvdir, false, SIGTERM},
        {"TermAtARebootsDownFilesRemoved", Step::DownFilesRemoved, true, SIGTERM},
        {"TermAtARebootsPlatformRecord", Step::PlatformRecord, true, SIGTERM},
        {"TermAtARebootsProcessOneStart", Step::ProcessOne, true, SIGTERM},
        {"TermAtARebootsRunsvdirStart", Step::Runsvdir, true, SIGTERM},
    };
}

INSTANTIATE_TEST_SUITE_P(Steps, RunStartStop, testing::ValuesIn(startStopCases()),
                         [](const testing::TestParamInfo<StartStopCase>& info) { return info.param.name; });

class RunStartSteps : public RunFixture
{
};

// Whether the root's lock is free within 0.3 s: no process of a run holds
// it then.
bool lockFreed(const TempRoot& root)
{
    const int fd = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_CLOEXEC);
    bool free = false;
    for (int waited = 0; waited <= 300 && !free; waited += 10)
        free = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (::usleep(10000), false);
    ::close(fd);
    return free;
}

// A start's step that never ends (the platform's version file a FIFO that
// a writer holds open and never writes, as a hung disk would hold the
// read) is ended by the stop with a line that names it, and by a kill -9
// of the first process with it: nothing of the run is left, and the next
// run on the root starts at once.
TEST_F(RunStartSteps, AStepThatNeverEndsEndsWithTheRunAndTheNextStartsAtOnce)
{
    const QString readme = root(QStringLiteral("/usr/share/nivra/README"));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/usr/share/nivra"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(readme).constData(), 0644), 0);
    for (const int end : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(end == SIGTERM ? "SIGTERM to scripts/run" : "SIGKILL of the first process");
        StartedScript script(root, {Launch::Job});
        ASSERT_TRUE(script.started);
        // A writer opens once the step has the FIFO open for its read.
        int writer = -1;
        ASSERT_TRUE(waitFor(
            [&] {
                writer = ::open(QFile::encodeName(readme).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0;
            },
            START_BOUND_MS))
            << script.output().constData();
        ASSERT_GT(firstProcessOf(script), 0) << script.output().constData();
        ASSERT_TRUE(script.signal(end));
        EXPECT_TRUE(script.waitForExit(STOP_BOUND_MS)) << script.output().constData();
        EXPECT_TRUE(lockFreed(root)) << stillRunningBelow(root.path());
        EXPECT_TRUE(runningBelow(root.path()).isEmpty()) << stillRunningBelow(root.path());
        ::close(writer);
        if (end == SIGTERM) {
            const QByteArray output = script.output();
            EXPECT_EQ(script.script.exitCode(), 143) << output.constData();
            EXPECT_EQ(output.count("run: the stop ended the start's step under way: the platform's version file read (" +
                                   QFile::encodeName(readme) + ")\n"),
                      1)
                << output.constData();
            EXPECT_EQ(output.count("run: stopped; logs are in "), 1) << output.constData();
        }
    }
    ASSERT_TRUE(QFile::remove(readme));
    StartedScript next(root, {Launch::Job});
    ASSERT_NO_FATAL_FAILURE(next.waitUntilAllStarted());
    EXPECT_FALSE(next.output().contains(root.path().toUtf8() + " is")) << next.output().constData();
    EXPECT_FALSE(next.script.errors().contains("in use")) << next.script.errors().constData();
}

// A kill -9 of scripts/run at each of its steps before it becomes the
// run's first process, the step held (stopped) so that it is under way
// then and continued at once after: the step dies with the script rather
// than run on to its end, and the next run on the root, the next step's
// own, starts at once.
TEST_F(RunStartSteps, AKillOfTheScriptAtEachStepLeavesNothingAndTheNextStartsAtOnce)
{
    const ScopedChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.active());
    for (const char* step : {"setup-root --run-check ", "setup-root --run-layout ", "setup-root --run-services "}) {
        SCOPED_TRACE(step);
        StartedScript script(root);
        ASSERT_TRUE(script.started);
        qint64 held = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                for (const qint64 child : childrenOf(script.script.pid()))
                    if (commandLineOf(child).contains(step) && signalProcess(child, SIGSTOP, IfEnded::Pass))
                        held = child;
                return held > 0;
            },
            START_BOUND_MS))
            << script.output().constData() << script.script.errors().constData();
        ASSERT_TRUE(script.signal(SIGKILL));
        ASSERT_TRUE(script.waitForExit(10000));
        signalProcess(held, SIGCONT, IfEnded::Pass);
        ::usleep(300000);
        // This process, the subreaper, is its parent now.
        int status = 0;
        EXPECT_EQ(::waitpid(pid_t(held), &status, WNOHANG), pid_t(held)) << describeProcesses({held});
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the step ran on to its end without its script";
        EXPECT_TRUE(runningBelow(root.path()).isEmpty()) << stillRunningBelow(root.path());
        EXPECT_TRUE(lockFreed(root)) << stillRunningBelow(root.path());
        EXPECT_FALSE(script.script.errors().contains("in use")) << script.script.errors().constData();
        for (const qint64 pid : runningBelow(root.path()))
            signalProcess(pid, SIGKILL, IfEnded::Pass);
    }
    StartedScript next(root);
    ASSERT_NO_FATAL_FAILURE(next.waitUntilAllStarted());
    EXPECT_FALSE(next.output().contains(root.path().toUtf8() + " is")) << next.output().constData();
    EXPECT_FALSE(next.script.errors().contains("in use")) << next.script.errors().constData();
}

// The USB line's hint names a line there is: none once the stop has come,
// also when the stand-in makes its line during the stop (its socat held
// until the first process has the stop).
TEST_F(RunStartSteps, TheUsbLinesHintIsNotGivenAfterTheStop)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString realSocat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    ASSERT_FALSE(realSocat.isEmpty());
    QFile socat(bin.filePath(QStringLiteral("socat")));
    ASSERT_TRUE(socat.open(QIODevice::WriteOnly));
    socat.write("#!/bin/sh\n"
                "while [ ! -e \"$NIVRA_ROOT/line-goes\" ]; do sleep 0.05; done\n"
                "exec " +
                QFile::encodeName(realSocat) + " \"$@\"\n");
    socat.close();
    ASSERT_TRUE(socat.setPermissions(socat.permissions() | QFile::ExeOwner));
    ASSERT_NO_FATAL_FAILURE(start({Launch::Job, {}, {QStringLiteral("PATH=") + bin.path() + QLatin1Char(':') +
                                                     QString::fromLocal8Bit(qgetenv("PATH"))}}));
    StartedScript& script = run();
    ASSERT_TRUE(script.waitForOutput(QStringLiteral("run: started usb-line "), START_BOUND_MS))
        << script.output().constData();
    const qint64 first = firstProcessOf(script);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(script.signal(SIGTERM));
    ASSERT_TRUE(waitFor([&] { return stopLimitArmed(first); }, 30000)) << script.output().constData();
    root.writeFile(QStringLiteral("/line-goes"), "");
    const bool made = waitFor(
        [&] { return QFileInfo(root(QStringLiteral("/dev/ttyGS0"))).isSymLink() || !script.script.isRunning(); },
        STOP_BOUND_MS) &&
                      script.script.isRunning();
    EXPECT_TRUE(script.waitForExit(STOP_BOUND_MS)) << script.output().constData();
    ASSERT_TRUE(made) << "the USB line was not made during the stop:\n" << script.output().constData();
    EXPECT_FALSE(script.output().contains("run: USB serial line")) << script.output().constData();
}

} // namespace
