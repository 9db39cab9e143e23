/*
 * Finds processes by reading /proc and turns what it reads into text for failure messages. The
 * searches start from processIds(), keep the pids whose environment names the root and, for
 * runningBelow(), drop those that have ended. The descriptions build on the same state letter that
 * ended() uses. A process can end between two reads, so a file that does not open gives an empty
 * value here, not an error.
 */
#include "support/rootprocesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace nivra_test {

std::vector<pid_t> processIds()
{
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only a name that is a positive number to its last character is a pid: "1234" passes,
        // "self" has no digits to convert, and "12ab" stops at the "a".
        if (end != entry->d_name && !*end && pid > 0)
            pids.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return pids;
}

QSet<qint64> processesBelow(const QString& root)
{
    QSet<qint64> found;
    const QByteArray entry = "NIVRA_ROOT=" + root.toUtf8();
    for (const pid_t pid : processIds()) {
        if (pid == ::getpid())
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // The file holds NAME=value entries parted by zero bytes. Comparing whole entries keeps
        // the root "/tmp/a" from matching a process of "/tmp/ab". A process whose environment
        // cannot be opened is left out.
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(entry))
            found << pid;
    }
    return found;
}

namespace {

// Its state letter as /proc gives it ("R", "S", "Z", ...); empty once it
// is gone. The name before it may hold any character, ")" too.
QByteArray stateIn(const QString& statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray line = stat.readAll();
    // In "42 (a) b) S 1" the last ")" is followed by a space and the state, so two characters on
    // is "S". An empty read gives -1 + 2 = 1, past the end, and so an empty result.
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

QByteArray stateOf(qint64 pid)
{
    return stateIn(QStringLiteral("/proc/%1/stat").arg(pid));
}

QByteArray firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readLine().trimmed();
}

// gdb's stack of every thread of `pid`; empty without gdb. Bounded, as the
// failure it explains may have left the process in any state.
std::string stacksOf(qint64 pid)
{
    const QString gdb = QStringLiteral("/usr/bin/gdb");
    if (!QFileInfo(gdb).isExecutable())
        return std::string();
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid),
                         QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!debugger.waitForStarted(5000))
        return std::string();
    // Past the 30 s gdb is killed, and whatever it had printed by then is still used below.
    if (!debugger.waitForFinished(30000)) {
        debugger.kill();
        debugger.waitForFinished(5000);
    }
    // Only the stacks: gdb's notes on symbols and the detach say nothing.
    std::string stacks;
    for (const QByteArray& line : debugger.readAll().split('\n')) {
        if (line.startsWith("Thread ") || line.startsWith("#"))
            stacks += line.toStdString() + "\n";
    }
    return stacks;
}

} // namespace

bool ended(qint64 pid)
{
    const QByteArray state = stateOf(pid);
    // A stat file that cannot be read counts as ended, so a pid that never existed does too.
    return state.isEmpty() || state == "Z";
}

QByteArray commandLineOf(qint64 pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray command = commandLine.readAll();
    // Each argument ends in a zero byte: "sleep", "5" becomes "sleep 5 ", and trimming takes off
    // the last space. An argument with spaces of its own cannot be told from several.
    command.replace('\0', ' ');
    return command.trimmed();
}

QSet<qint64> runningBelow(const QString& root)
{
    QSet<qint64> running = processesBelow(root);
    // erase() invalidates the iterator it is given and returns the next one, so the loop steps on
    // in its body and not in its header.
    for (auto it = running.begin(); it != running.end();)
        it = ended(*it) ? running.erase(it) : std::next(it);
    return running;
}

std::string stateOfProcess(qint64 pid)
{
    const QByteArray state = stateOf(pid);
    if (state.isEmpty())
        return std::string();
    // Where in the kernel one that does not run waits.
    const QByteArray waitsIn = firstLineOf(QStringLiteral("/proc/%1/wchan").arg(pid));
    // A wchan of "0" means no wait in the kernel, so it is dropped like an unreadable one: "state
    // R" alone, but "state S, in do_wait".
    return "state " + state.toStdString() +
           (waitsIn.isEmpty() || waitsIn == "0" ? std::string() : ", in " + waitsIn.toStdString());
}

std::string describeProcesses(const QSet<qint64>& pids)
{
    // A QSet has no fixed order; sorted, the same pids give their lines in the same order.
    QList<qint64> sorted(pids.begin(), pids.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (qint64 pid : sorted) {
        const std::string state = stateOfProcess(pid);
        text += "pid " + std::to_string(pid) +
                (state.empty() ? std::string(": gone") : " (" + state + "): " + commandLineOf(pid).toStdString()) +
                "\n";
    }
    return text;
}

std::string describeThreads(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    QList<qint64> threads;
    for (const QString& name : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads << name.toLongLong();
    // A process that ended unnoticed by its parent is not the process's
    // own fault: its parent has yet to reap it.
    const QByteArray state = stateOf(pid);
    if (state == "Z")
        return "pid " + std::to_string(pid) + " (state Z): it has ended; its parent has yet to reap it\n";
    // The threads were listed before the state was read, so a process that ended in between has
    // threads but no state; both are checked.
    if (threads.isEmpty() || state.isEmpty())
        return "pid " + std::to_string(pid) + ": gone\n";
    // The directory comes sorted by name, with "10" before "9"; this puts the ids in numeric
    // order.
    std::sort(threads.begin(), threads.end());
    std::string text;
    for (qint64 thread : threads) {
        const QString dir = QStringLiteral("%1/%2/").arg(tasks).arg(thread);
        // A thread that has ended since the listing keeps its line, with empty fields and "-" for
        // the wait.
        const QByteArray wchan = firstLineOf(dir + QStringLiteral("wchan"));
        text += "thread " + std::to_string(thread) + " (" + firstLineOf(dir + QStringLiteral("comm")).toStdString() +
                ") state " + stateIn(dir + QStringLiteral("stat")).toStdString() + " in " +
                (wchan.isEmpty() || wchan == "0" ? std::string("-") : wchan.toStdString()) + "\n";
    }
    return text + stacksOf(pid);
}

} // namespace nivra_test
