/*
 * Starts scripts/run below a test's root, waits on what it prints and ends it again. The
 * constructor picks the command and channels by the launch kind; with a terminal, everything
 * printed is gathered in fromTerminal, otherwise the child process keeps it. The waits build on
 * output() and on the table in SERVICES, and the destructor empties the root of processes. The
 * free functions at the end look at a run from outside, through /proc and its printed lines.
 */
#include "support/startedscript.h"

#include "support/freeport.h"
#include "support/rootprocesses.h"
#include "support/runends.h"
#include "support/runprobes.h"
#include "support/servicetable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace nivra_test {

StartedScript::StartedScript(TempRoot& root, const RunOptions& options)
    : root(root), briskoPort(freePort()), webrinPort(freePort())
{
    // A tree of its own is needed only when built files are replaced or left out; otherwise the
    // run uses the shared build directory.
    if (!options.scripts.isEmpty() || !options.only.isEmpty())
        tree = std::make_unique<BuildTree>(options.scripts, options.only);
    // The script gathers the licence texts from the packages of the GUI's
    // libraries when there are none yet (a minute on a loaded PC).
    root.writeFile(QStringLiteral("/usr/share/nivra/licenses.txt"), "licence\n");
    const QStringList environment =
        QStringList{QStringLiteral("NIVRA_ROOT=") + root.path(),
                    QStringLiteral("BUILD_DIR=") + (tree ? tree->path() : QStringLiteral(NIVRA_BINARY_DIR)),
                    QStringLiteral("RUN_PREBUILT=1"),
                    QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(webrinPort),
                    QStringLiteral("BRISKO_TCP_PORT=%1").arg(briskoPort),
                    QStringLiteral("QT_QPA_PLATFORM=") + options.platform} +
        options.extra;
    const Launch launch = options.launch;
    QStringList command{QStringLiteral("/bin/sh"), QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")};
    if (launch == Launch::Terminal || launch == Launch::Shell) {
        terminal = std::make_unique<UsbGadgetLine>();
        // Leaves started false, which waitUntilAllStarted() reports.
        if (!terminal->isOpen())
            return;
        // An option of setsid, which is prepended below: the result is "setsid --ctty /bin/sh
        // .../scripts/run", and for a Job the same without --ctty.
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
    started = script.start(command.first(), {QStringLiteral("--ctty"), QStringLiteral("/bin/sh"), QStringLiteral("-i")},
                           {QStringLiteral("NIVRA_ROOT"), QStringLiteral("PS1=$ ")});
    // Assignments ahead of a command hold for that command alone: "NIVRA_ROOT=... BUILD_DIR=...
    // /bin/sh .../scripts/run". They are typed unquoted, so no value may hold a space.
    QByteArray line;
    for (const QString& entry : environment)
        line += entry.toUtf8() + ' ';
    terminal->write(line + "/bin/sh " NIVRA_SOURCE_DIR "/scripts/run\n");
}

StartedScript::~StartedScript()
{
    if (!cleanUp)
        return;
    // With a terminal, closing it below takes the place of SIGTERM.
    if (script.isRunning() && !terminal) {
        script.signal(SIGTERM);
        waitForExit(30000);
    }
    if (terminal)
        terminal->close();
    // Gives the services time to end by themselves; only what is left after 30 seconds is killed.
    // One may still end between the listing and its kill, hence IfEnded::Pass.
    waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 30000);
    for (qint64 pid : processesBelow(root.path()))
        signalProcess(pid, SIGKILL, IfEnded::Pass);
}

QByteArray StartedScript::output()
{
    // Takes in what has arrived since the last read; after the terminal is closed, the text
    // gathered so far is still returned.
    if (terminal && terminal->isOpen())
        fromTerminal += terminal->readFor(1);
    return terminal ? fromTerminal : script.output();
}

bool StartedScript::waitForExit(int timeoutMs)
{
    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended.
    return terminal ? script.process().state() == QProcess::NotRunning || script.process().waitForFinished(timeoutMs)
                    : script.waitForExit(timeoutMs);
}

bool StartedScript::waitForOutput(const QString& text, int timeoutMs)
{
    if (!terminal)
        return script.waitForOutput(text, timeoutMs);
    QElapsedTimer timer;
    timer.start();
    // The whole gathered text is searched, so a text split between two reads is found, and so is
    // one read by an earlier call. The check after the loop counts what the last read brought.
    while (!fromTerminal.contains(text.toUtf8()) && terminal->isOpen() && timer.elapsed() < timeoutMs &&
           script.isRunning())
        fromTerminal += terminal->readFor(50);
    return fromTerminal.contains(text.toUtf8());
}

void StartedScript::waitUntilAllStarted()
{
    ASSERT_TRUE(started) << "scripts/run did not start";
    // all_of is true for an empty list, so without this check a table that could not be read would
    // pass as a run with everything started.
    ASSERT_GE(SERVICES.size(), 2U) << "no table of the services at " NIVRA_SOURCE_DIR "/sim/runit/services";
    ASSERT_TRUE(waitFor(
        [&] {
            // Read once per round, so that all names are looked up in the same output.
            const QByteArray printed = output();
            return std::all_of(std::begin(SERVICES), std::end(SERVICES), [&](const char* name) {
                return !startedPids(printed, QString::fromLatin1(name)).isEmpty();
            });
        },
        START_BOUND_MS))
        << output().constData() << (terminal ? QByteArray() : script.errors()).constData()
        << "what runs below the root:\n"
        << stillRunningBelow(root.path());
}

void StartedScript::waitUntilItRunsWhole(bool guiAnswers)
{
    // A failed ASSERT returns only from the function it stands in; this wrapper ends the caller
    // too.
    ASSERT_NO_FATAL_FAILURE(waitUntilAllStarted());
    ASSERT_TRUE(briskoAttached(root)) << output().constData();
    if (guiAnswers) {
        ASSERT_TRUE(waitFor(answers, 60000)) << output().constData();
    }
}

bool StartedScript::signal(int signalNumber)
{
    return signalProcess(script.pid(), signalNumber);
}

bool StartedScript::signalGroup(int signalNumber)
{
    // Qualified because the member of the same name hides the free function.
    return nivra_test::signalGroup(script.pid(), signalNumber);
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // The kernel keeps this list per thread; the pid given twice names the main thread's. A
    // process that has ended has no such file and yields an empty list.
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& word : file.readAll().split(' '))
            if (!word.trimmed().isEmpty())
                children << word.trimmed().toLongLong();
    return children;
}

qint64 firstProcessOf(StartedScript& script)
{
    // exec keeps the pid, so only the command line tells whether the script has become runinit
    // yet.
    const qint64 pid = script.script.pid();
    return commandLineOf(pid).contains("runinit/runinit run ") ? pid : 0;
}

bool stopLimitArmed(qint64 pid)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The time left, in seconds and nanoseconds: "(0, 0)" is a timer that is not armed, "(4, 120)"
    // one that is.
    const QRegularExpression armed(QStringLiteral("\\nit_value: \\((\\d+), (\\d+)\\)"));
    // These links point at no real path, and Qt lists such broken links only with QDir::System.
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
        // One byte less than the zeroed buffer, as readlink() adds no terminator.
        if (::readlink(link.constData(), target, sizeof target - 1) <= 0 ||
            std::strcmp(target, "anon_inode:[timerfd]") != 0)
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        // The descriptor may have been closed since the listing.
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch value = armed.match(QString::fromLatin1(info.readAll()));
        if (value.hasMatch() && (value.captured(1) != QLatin1String("0") || value.captured(2) != QLatin1String("0")))
            return true;
    }
    return false;
}

qint64 runsvdirPid(const QByteArray& output)
{
    const QRegularExpression runsvdir(QStringLiteral("runsvdir pid (\\d+)"));
    // Without such a line the capture is empty and the result 0.
    return runsvdir.match(QString::fromUtf8(output)).captured(1).toLongLong();
}

} // namespace nivra_test
