#pragma once

#include "support/buildtree.h"
#include "support/childprocess.h"
#include "support/temproot.h"
#include "support/usbgadgetline.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <csignal>

namespace nivra_test {

// A run's start, or the check that refuses a run, on a machine busy with
// a whole suite: the script runs some hundreds of commands before it
// starts a service, and each fork then takes a tenth of a second.
constexpr int START_BOUND_MS = 120000;

// How the script is started: as a command is started by another program
// (in its process group), as a terminal's shell starts a job (a process
// group of its own), as the terminal's session itself (the session
// leader, with a pseudo-terminal as its controlling terminal and its
// standard channels, whose master the test holds), or typed into an
// interactive shell that leads that terminal's session, as its foreground
// job.
enum class Launch { Plain, Job, Terminal, Shell };

// What a test starts scripts/run with: by default the built tree as it is
// (no package check, no build), on free ports, under the offscreen
// platform.
struct RunOptions
{
    // A few scripts in place of built files, and more of the script's
    // environment (NAME=VALUE each).
    RunOptions(Launch launch = Launch::Plain, QHash<QString, QByteArray> scripts = {}, QStringList extra = {})
        : launch(launch), scripts(std::move(scripts)), extra(std::move(extra))
    {
    }
    RunOptions& onPlatform(const QString& name)
    {
        platform = name;
        return *this;
    }
    // A run of fewer services: the build tree holds only these files.
    RunOptions& onlyFiles(const QStringList& files)
    {
        only = files;
        return *this;
    }

    Launch launch;
    // Built files that shell scripts replace (a path below the build tree
    // and the script): the run then runs on a BuildTree of its own.
    QHash<QString, QByteArray> scripts;
    QStringList extra;
    QString platform = QStringLiteral("offscreen");
    QStringList only;
};

// scripts/run as a user starts it, below `root`. Stops the script as
// SIGTERM would, so that it ends what it started, also when a test ends
// early; what it leaves running is killed.
class StartedScript
{
public:
    StartedScript(TempRoot& root, const RunOptions& options = {});
    ~StartedScript();
    StartedScript(const StartedScript&) = delete;
    StartedScript& operator=(const StartedScript&) = delete;

    // What it printed, on its terminal too while the test holds that.
    QByteArray output();
    // Its output channels are the terminal's when it has one.
    bool waitForExit(int timeoutMs);
    bool waitForOutput(const QString& text, int timeoutMs);

    // Until the script has started every service of the table: one that
    // the table lists and the run does not start fails here.
    void waitUntilAllStarted();
    // Until the script runs whole: every service started, brisko watching
    // the access point's stations, the GUI answering (unless it is a
    // stand-in).
    void waitUntilItRunsWhole(bool guiAnswers = true);

    // A signal to the script, or to its whole process group as a terminal
    // sends Ctrl-C (SIGINT) or its hang-up (SIGHUP); one to a script that
    // has ended fails the test (signalProcess). Whether it was sent.
    bool signal(int signalNumber);
    bool signalGroup(int signalNumber);
    bool ctrlC() { return signalGroup(SIGINT); }

    TempRoot& root;
    // The free ports it was given for brisko's TCP server and webrin's HTTP.
    const quint16 briskoPort;
    const quint16 webrinPort;
    std::unique_ptr<BuildTree> tree;
    std::unique_ptr<UsbGadgetLine> terminal;
    QByteArray fromTerminal;
    ChildProcess script;
    bool started = false;
    // Whether it stops the root's processes at its end: not for a run that
    // left the root to another.
    bool cleanUp = true;
};

// The children of process `pid`, as the kernel lists them.
QList<qint64> childrenOf(qint64 pid);

// The run's first process: the script itself once it has become runinit
// (0 before).
qint64 firstProcessOf(StartedScript& script);

// Whether the run's first process `pid` has armed the stop's limit: it
// has the stop, or process 1 told it of an end begun.
bool stopLimitArmed(qint64 pid);

// The pid the run names its runsvdir by.
qint64 runsvdirPid(const QByteArray& output);

} // namespace nivra_test
