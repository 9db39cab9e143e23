#pragma once

// The programs a benchmark runs and measures. A program that never came up,
// or that ended halfway, still leaves figures behind (0 MiB, no events, no
// answer) that read like a measurement; the watch ends the benchmark
// instead, as soon as it notices, by throwing Gone, which names the program
// and how it ended. It notices while it runs the event loop and when it
// reads a program's memory; the benchmark's main catches Gone, prints it
// and fails.
//
//   nivra_bench::ProgramWatch watch;
//   const bool started = rig.startMeltra();
//   watch.add(QStringLiteral("meltra"), rig.program(QStringLiteral("meltra")).process(), started);
//   watch.runEventsFor(5000);
//   const double mib = watch.residentMiB(QStringLiteral("meltra"));

#include "bench/processmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace nivra_bench {

class ProgramWatch
{
public:
    // A watched program did not come up or has ended.
    class Gone : public std::runtime_error
    {
    public:
        explicit Gone(const QString& what) : std::runtime_error(what.toStdString()) { }
    };

    // Watches `process` under `name` from now on; `started` is whether the
    // caller's start of it succeeded (its ready line seen, where it has one).
    // A program that did not start ends the benchmark here.
    void add(const QString& name, QProcess& process, bool started)
    {
        if (!started) {
            if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
                throw Gone(QStringLiteral("%1 could not be started: %2").arg(name, process.errorString()));
            if (process.state() == QProcess::NotRunning)
                throw Gone(QStringLiteral("%1 did not come up: it %2").arg(name, ending(process)));
            throw Gone(QStringLiteral("%1 did not come up").arg(name));
        }
        Program program{name, &process, QElapsedTimer(), std::make_shared<qint64>(-1)};
        program.since.start();
        // The end is timed as it comes, though it may be noticed only
        // after a request that waited for it.
        QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &m_context,
                         [since = program.since, endedAfterMs = program.endedAfterMs] {
                             *endedAfterMs = since.elapsed();
                         });
        m_programs.push_back(program);
    }

    // For a program that the benchmark itself is about to stop.
    void remove(const QString& name)
    {
        for (auto it = m_programs.begin(); it != m_programs.end(); ++it)
            if (it->name == name) {
                m_programs.erase(it);
                return;
            }
    }

    // Takes in the events that are due, an end among them, and throws for
    // the first watched program that has ended.
    void check() const
    {
        QCoreApplication::processEvents();
        for (const Program& program : m_programs)
            if (program.process->state() == QProcess::NotRunning)
                throw gone(program);
    }

    // Runs the event loop for `ms` (the clients of the programs measured
    // take their messages meanwhile).
    void runEventsFor(int ms) const
    {
        waitFor([] { return false; }, ms);
    }

    // Runs the event loop until `done` or `timeoutMs` passed; the last
    // value of `done`.
    bool waitFor(const std::function<bool()>& done, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            check();
            if (done())
                return true;
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::min<qint64>(left, 50)));
        }
    }

    // A sign that `name` is gone (its memory unreadable, its line closed):
    // its end is waited for a moment to say how it ended.
    [[noreturn]] void lost(const QString& name, const QString& sign) const
    {
        const Program& program = find(name);
        if (program.process->state() == QProcess::NotRunning || program.process->waitForFinished(2000))
            throw gone(program);
        throw Gone(QStringLiteral("%1: %2").arg(name, sign));
    }

    ProcessMemory memory(const QString& name) const
    {
        const ProcessMemory memory = processMemory(find(name).process->processId());
        if (memory.residentKb <= 0)
            lost(name, QStringLiteral("its memory could not be read"));
        return memory;
    }

    double residentMiB(const QString& name) const
    {
        const double mib = nivra_bench::residentMiB(find(name).process->processId());
        if (mib <= 0)
            lost(name, QStringLiteral("its memory could not be read"));
        return mib;
    }

private:
    struct Program
    {
        QString name;
        QProcess* process;
        QElapsedTimer since;
        std::shared_ptr<qint64> endedAfterMs;
    };

    const Program& find(const QString& name) const
    {
        for (const Program& program : m_programs)
            if (program.name == name)
                return program;
        throw std::logic_error("not a watched program: " + name.toStdString());
    }

    // QProcess keeps the signal's number as the exit code of a crash.
    static QString ending(const QProcess& process)
    {
        if (process.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("ended by signal %1 (%2)")
                .arg(process.exitCode())
                .arg(QString::fromLocal8Bit(::strsignal(process.exitCode())));
        return QStringLiteral("ended with exit code %1").arg(process.exitCode());
    }

    static Gone gone(const Program& program)
    {
        const qint64 ms = *program.endedAfterMs >= 0 ? *program.endedAfterMs : program.since.elapsed();
        return Gone(QStringLiteral("%1 %2, %3 s after it came up")
                        .arg(program.name, ending(*program.process))
                        .arg(double(ms) / 1000.0, 0, 'f', 1));
    }

    std::vector<Program> m_programs;
    // Ends the connections to the programs' ends with the watch.
    QObject m_context;
};

} // namespace nivra_bench
