// One run per root, and what a root holds after a run: a second run on a
// root that one runs on names that one and starts nothing, two started
// together, a copy of a live root as a root of its own, and a run killed
// outright (during a stick job, as its first process forks) ending whole
// and leaving the root to the next.
#include "support/firmwarepackage.h"
#include "support/runfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace nivra_test;

class RunRoot : public RunFixture
{
};

// Whether a process below `root` runs a command line that holds `text`.
bool runsBelow(const QString& root, const QByteArray& text)
{
    for (qint64 pid : processesBelow(root))
        if (commandLineOf(pid).contains(text))
            return true;
    return false;
}

// A power loss during a stick job: every process below the root killed
// outright while a version script runs on the mounted stick, then the stick
// pulled. The next run starts as the instrument does after a power loss,
// and stovik releases the mount its predecessor left.
TEST_F(RunRoot, StartsAgainAfterEverythingWasKilledDuringAStickJob)
{
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    // Its version script waits for the file "go" in the root.
    ASSERT_NO_FATAL_FAILURE(makeFirmwarePackage(stick.path(), "2.0", true));
    const QString usbStick = QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick");
    {
        StartedScript first(root, {Launch::Job});
        ASSERT_TRUE(first.started);
        ASSERT_TRUE(first.script.waitForOutput(QStringLiteral("run: PC data transfer"), 120000))
            << first.script.output().constData() << first.script.errors().constData();
        // runit starts the services side by side, and a stick that is in
        // before stovik watches /dev is never noticed, as on the instrument.
        ASSERT_TRUE(consoleShows(root, "stovik", "Watching /dev for new devices.", 60000));
        ASSERT_EQ(QProcess::execute(usbStick, {QStringLiteral("plug"), stick.path()}), 0);
        ASSERT_TRUE(waitFor(
            [&] {
                return QFileInfo(root(QStringLiteral("/update"))).isSymLink() &&
                       runsBelow(root.path(), "checkversion.sh");
            },
            60000))
            << console(root, "stovik").constData();

        QSet<qint64> left = processesBelow(root.path());
        for (int round = 0; round < 50 && !left.isEmpty(); ++round) {
            for (qint64 pid : left)
                signalProcess(pid, SIGKILL, IfEnded::Pass);
            first.script.waitForExit(100);
            left = runningBelow(root.path());
        }
        ASSERT_TRUE(left.isEmpty()) << left.size() << " processes below the root outlived SIGKILL";
    }
    ASSERT_EQ(QProcess::execute(usbStick, {QStringLiteral("pull")}), 0);
    ASSERT_TRUE(QFileInfo(root(QStringLiteral("/update"))).isSymLink()) << "the stick was not left mounted";

    ASSERT_NO_FATAL_FAILURE(start());
    ChildProcess& run = this->run().script;
    // A script that stopped at once is not waited for.
    waitFor([&] { return run.output().contains("run: started vantel") || !run.isRunning(); }, 120000);
    ASSERT_TRUE(run.output().contains("run: started vantel")) << run.output().constData() << run.errors().constData();
    EXPECT_TRUE(waitFor(answers, 60000)) << run.output().constData();
    // The console output of the second run's stovik.
    EXPECT_TRUE(consoleShows(root, "stovik", "Released a mount left on /update.", 30000));
    const QFileInfo mountPoint(root(QStringLiteral("/update")));
    EXPECT_TRUE(mountPoint.isDir() && !mountPoint.isSymLink());
}

// The programs of the root, by name, as their executables say.
QHash<QString, int> programsRunning(const QString& root)
{
    QHash<QString, int> running;
    for (qint64 pid : runningBelow(root))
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

// A second run on a root that one runs on names that one and starts
// nothing. A run whose script is killed outright (kill -9) ends whole
// within a second, and the next starts as on a fresh root.
TEST_F(RunRoot, OneRunPerRootAndARunKilledOutrightEndsWhole)
{
    {
        StartedScript first(root, {Launch::Job});
        ASSERT_NO_FATAL_FAILURE(first.waitUntilItRunsWhole());
        const StartedProcesses started(first.script.output());

        StartedScript second(root);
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
        ASSERT_TRUE(first.signal(SIGKILL));
        // The kernel ends them at once (runstop_bench times it); nothing
        // else would end them at all.
        EXPECT_TRUE(waitFor([&] { return processesIn(ns).isEmpty(); }, 10000))
            << processesIn(ns).size() << " processes of the run left";
        ASSERT_TRUE(first.waitForExit(10000));
    }
    // The script's own last nap, which outlived it, too.
    EXPECT_TRUE(waitFor([&] { return programsRunning(root.path()).isEmpty(); }, 5000));

    ASSERT_NO_FATAL_FAILURE(runWhole());
    StartedScript& next = run();
    EXPECT_FALSE(next.script.output().contains("earlier run")) << next.script.output().constData();
    const QHash<QString, int> running = programsRunning(root.path());
    for (const char* program : {"meltra", "voltis", "stovik", "brisko", "webrin", "vantel", "dspsim", "hostapdsim",
                                "runsvdir"})
        EXPECT_EQ(running.value(QString::fromLatin1(program)), 1) << program;
    EXPECT_EQ(running.value(QStringLiteral("runsv")), 9);
    EXPECT_TRUE(answers());
}

// The root's record names a run whose process has ended.
void recordARunThatHasEnded(TempRoot& root)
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
TEST_F(RunRoot, OfTwoRunsStartedTogetherOneRunsAndTheOtherNamesIt)
{
    ASSERT_NO_FATAL_FAILURE(recordARunThatHasEnded(root));
    StartedScript one(root);
    StartedScript other(root);
    ASSERT_TRUE(one.started && other.started);
    ASSERT_TRUE(waitFor([&] { return !one.script.isRunning() || !other.script.isRunning(); }, START_BOUND_MS));
    StartedScript& runs = one.script.isRunning() ? one : other;
    StartedScript& refused = one.script.isRunning() ? other : one;
    refused.cleanUp = false;
    ASSERT_TRUE(refused.script.waitForExit(1000));
    expectRefused(refused, runs.script.pid());
    ASSERT_NO_FATAL_FAILURE(runs.waitUntilItRunsWhole());
}

// A refused run that comes before the run holding the root has written
// its record names that run once it has, not the one the record named
// before. The holder here holds the lock as a run does, and its record is
// written once the refused run has opened the root for its lock.
TEST_F(RunRoot, ARefusedRunNamesTheHolderOnceItsRecordIsWritten)
{
    ASSERT_NO_FATAL_FAILURE(recordARunThatHasEnded(root));
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9<\"$1\"; flock -n 9 || exit 1; : >\"$1/locked\"; exec sleep 60"),
                  QStringLiteral("sh"), root.path()});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/locked"))); }, 10000));

    StartedScript refused(root);
    refused.cleanUp = false;
    ASSERT_TRUE(waitFor(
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

// A lock held by what no record names (what an ended run left, ending) is
// waited for with one line, and the run starts once it is free.
TEST_F(RunRoot, ALockHeldByWhatARunLeftIsWaitedForWithALine)
{
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9<\"$1\"; flock -n 9 || exit 1; : >\"$1/locked\"; exec sleep 8"),
                  QStringLiteral("sh"), root.path()});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/locked"))); }, 10000));
    StartedScript next(root);
    ASSERT_NO_FATAL_FAILURE(next.waitUntilAllStarted());
    EXPECT_EQ(next.output().count(root.path().toUtf8() + " is still held by what an ended run left: starting once it "
                                                         "is free\n"),
              1)
        << next.output().constData();
    EXPECT_EQ(holder.state(), QProcess::NotRunning) << "started before the lock was free";
    holder.waitForFinished(10000);
}

// A copy of a root that a run runs on (cp -a) is a root of its own: a run
// on it leaves the first run and its services as they were.
TEST_F(RunRoot, ARunOnACopyOfALiveRootLeavesTheFirstRunning)
{
    ASSERT_NO_FATAL_FAILURE(runWhole({Launch::Job}));
    StartedScript& first = run();
    const StartedProcesses started(first.script.output());

    TempRoot copy;
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), root.path() + QStringLiteral("/."),
                                                        copy.path()}),
              0);
    {
        StartedScript second(copy, {Launch::Job});
        ASSERT_NO_FATAL_FAILURE(second.waitUntilAllStarted());
        EXPECT_FALSE(second.script.output().contains("in use")) << second.script.errors().constData();
    }
    EXPECT_TRUE(first.script.isRunning()) << first.script.output().constData();
    for (const auto* group : {&started.programs, &started.standIns})
        for (auto it = group->begin(); it != group->end(); ++it)
            EXPECT_FALSE(ended(it.key())) << it.value().toStdString() << " of the first run was ended";
    EXPECT_FALSE(first.script.output().contains("run: stopped")) << first.script.output().constData();
}

// A kill -9 of the script, which has become the run's first process, at
// the moment it has forked the namespace's process 1, before that has
// looked whether its parent lives: nothing of the run is left, and the
// next run on the root is not refused. The run has one service of its own (the DSP simulator): what
// comes after the fork is no part of it.
TEST_F(RunRoot, ARunKilledAsItsFirstProcessForksLeavesNothingAndTheNextStarts)
{
    const RunOptions boardOnly = RunOptions().onlyFiles(
        {QStringLiteral("sim/setup-root"), QStringLiteral("sim/runinit/runinit"), QStringLiteral("sim/dspsim/dspsim")});
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        StartedScript script(root, boardOnly);
        ASSERT_TRUE(script.started);
        bool forked = false;
        QElapsedTimer waited;
        waited.start();
        while (!forked && waited.elapsed() < START_BOUND_MS && script.script.isRunning()) {
            const qint64 first = firstProcessOf(script);
            for (qint64 child : first ? childrenOf(first) : QList<qint64>())
                forked = forked || commandLineOf(child).contains("runinit");
        }
        ASSERT_TRUE(forked) << script.script.output().constData() << script.script.errors().constData();
        ASSERT_TRUE(script.signal(SIGKILL));
        // The kernel ends them at once (runstop_bench times it); nothing
        // else would end them at all.
        EXPECT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 10000))
            << stillRunningBelow(root.path());
        ASSERT_TRUE(script.waitForExit(10000));
        EXPECT_FALSE(script.script.errors().contains("in use")) << script.script.errors().constData();
    }
    ASSERT_NO_FATAL_FAILURE(start(boardOnly));
    StartedScript& next = run();
    EXPECT_TRUE(waitFor(
        [&] { return !startedPids(next.output(), QStringLiteral("dsp-simulator")).isEmpty(); }, START_BOUND_MS))
        << next.script.output().constData() << next.script.errors().constData();
    EXPECT_FALSE(next.script.errors().contains("in use")) << next.script.errors().constData();
}

} // namespace
