#pragma once

// When a run's services end, and what a stop must hold of their order.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <string>

namespace nivra_test {

// The stop's grace for a program's or a stand-in's SIGTERM.
constexpr qint64 STOP_GRACE_MS = 5000;
// A stop bound by its graces (5 s for each group, 2 s for what the run
// left and 2 s for runit's own) ends well before the run's limit of 60 s,
// at which the run is killed whole; one that waits for that limit, or
// for what nothing ends, does not. How fast a stop is, is measured by a
// benchmark, not here: on a machine busy with other work it takes what it
// takes.
constexpr qint64 STOP_BOUND_MS = 50000;

// The programs and the stand-ins that the script's output names as started.
struct StartedProcesses
{
    explicit StartedProcesses(const QByteArray& output);
    QHash<qint64, QString> programs;
    QHash<qint64, QString> standIns;
};

// When each started process and every process below the root had ended,
// in ms after `since` (-1: not within `timeoutMs`).
struct Ends
{
    Ends(const QString& root, const StartedProcesses& started, const QElapsedTimer& since, int timeoutMs);
    QHash<qint64, qint64> at;
    qint64 all = -1;
};

// Every stand-in ended after the last program, so that a program that
// stops still finds its peers.
void expectProgramsEndedFirst(const StartedProcesses& started, const Ends& ends);

// No grace of the stop was waited out: each would have been said, with
// what was killed after it.
void expectNoneKilled(const QByteArray& output);

// The processes below `root` that still run, a line each with its
// command line, PID namespace, state and the processor time it got, for a
// failure to show what was left; where some were ready to run, they are
// watched for two seconds, and a line says so when they got no processor
// time in that while, so that a computer busy with other work is not taken
// for a run that hangs.
std::string stillRunningBelow(const QString& root);

} // namespace nivra_test
