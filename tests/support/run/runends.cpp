#include "support/runends.h"

#include "support/heldnamespace.h"
#include "support/rootprocesses.h"
#include "support/servicetable.h"
#include "support/temproot.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace nivra_test {

StartedProcesses::StartedProcesses(const QByteArray& output)
{
    for (const char* name : PROGRAMS)
        for (qint64 pid : startedPids(output, QString::fromLatin1(name)))
            programs.insert(pid, QString::fromLatin1(name));
    for (const char* name : STANDINS)
        for (qint64 pid : startedPids(output, QString::fromLatin1(name)))
            standIns.insert(pid, QString::fromLatin1(name));
}

Ends::Ends(const QString& root, const StartedProcesses& started, const QElapsedTimer& since, int timeoutMs)
{
    waitFor(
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

void expectNoneKilled(const QByteArray& output)
{
    EXPECT_FALSE(output.contains(": killed\n")) << output.constData();
}

namespace {

// How long the processes that are ready to run are watched for the
// processor time they get.
constexpr unsigned READY_WATCH_MS = 2000;

// Its processor time in ms, user and system, and whether it is ready to
// run (state R); -1 once it is gone. The name in /proc/PID/stat may hold
// any character, ")" and spaces too.
qint64 processorTimeOf(qint64 pid, bool& ready)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // From the state on: utime and stime are the 12th and 13th.
    if (fields.size() < 13)
        return -1;
    ready = fields[0] == "R";
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

} // namespace

std::string stillRunningBelow(const QString& root)
{
    std::string text;
    QHash<qint64, qint64> ready;
    for (qint64 pid : processesBelow(root)) {
        const QString space = QString::fromLatin1(pidNamespaceOf(pid));
        // The state shows a process that was stopped (T) or waits in the
        // kernel (D) beside one that runs.
        const std::string state = stateOfProcess(pid);
        bool runnable = false;
        const qint64 processorMs = processorTimeOf(pid, runnable);
        if (runnable)
            ready.insert(pid, processorMs);
        text += "still running: pid " + std::to_string(pid) + " (" + space.toStdString() + ", " +
                (state.empty() ? std::string("gone") : state) +
                (processorMs < 0 ? std::string() : ", " + std::to_string(processorMs) + " ms of processor time") +
                "): " + commandLineOf(pid).toStdString() + "\n";
    }
    // Ready to run and still not on is a computer whose processors go to
    // other work, not a run that waits: watched for a while, those that
    // stay ready get a good share of it when they are scheduled at all.
    if (ready.isEmpty())
        return text;
    ::usleep(READY_WATCH_MS * 1000);
    qint64 got = 0;
    bool stillReady = false;
    for (auto it = ready.begin(); it != ready.end(); ++it) {
        bool runnable = false;
        const qint64 processorMs = processorTimeOf(it.key(), runnable);
        if (processorMs >= 0 && runnable) {
            stillReady = true;
            got += processorMs - it.value();
        }
    }
    if (stillReady && got * 20 < qint64(READY_WATCH_MS))
        text += "ready to run, they got no processor time in " + std::to_string(READY_WATCH_MS / 1000) + " s (" +
                std::to_string(got) + " ms): this computer did not schedule them\n";
    return text;
}

} // namespace nivra_test
