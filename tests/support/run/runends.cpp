#include "support/runends.h"

#include "support/heldnamespace.h"
#include "support/rootprocesses.h"
#include "support/servicetable.h"
#include "support/temproot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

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

std::string stillRunningBelow(const QString& root)
{
    std::string text;
    for (qint64 pid : processesBelow(root)) {
        const QString space = QString::fromLatin1(pidNamespaceOf(pid));
        // The state shows a process that was stopped (T) or waits in the
        // kernel (D) beside one that runs.
        const std::string state = stateOfProcess(pid);
        text += "still running: pid " + std::to_string(pid) + " (" + space.toStdString() + ", " +
                (state.empty() ? std::string("gone") : state) + "): " + commandLineOf(pid).toStdString() + "\n";
    }
    return text;
}

} // namespace nivra_test
