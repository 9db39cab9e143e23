// How much processor time voltis uses while nothing happens: the real
// voltis beside the real meltra on the DSP board simulator, below a fresh
// root with the fake device tree (its power button a plain file nobody
// writes), measured over a minute once start-up has settled. Beside it, over
// the same minute, a bare Qt + ZeroMQ program: the floor of an idle program
// of this system. The goal is under 0.5 s of processor time in the minute;
// the button thread's own share is given too, since its wait on the button
// is what used to cost the most.
//
// Usage: idlecpu_bench [--seconds=N] (the window, default 60)
#include "bench/goals.h"
#include "bench/programwatch.h"
#include "support/instrumentrig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

constexpr double GOAL_SECONDS_PER_MINUTE = 0.5;

struct CpuTime
{
    double total = 0;
    // The threads whose name starts with `thread`.
    double thread = 0;
};

// Processor time of every thread of a process so far, in seconds, from the
// scheduler's nanosecond counters.
CpuTime cpuTime(qint64 pid, const QByteArray& thread)
{
    CpuTime time;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const double seconds = double(stat.readAll().split(' ').value(0).toLongLong()) / 1e9;
        time.total += seconds;
        if (!thread.isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(thread))
            time.thread += seconds;
    }
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::max(1, std::atoi(argv[i] + 10));

    try {
        nivra_test::InstrumentRig rig;
        nivra_bench::ProgramWatch watch;
        const bool simulated = rig.startSimulator();
        watch.add(QStringLiteral("dspsim"), rig.simulator().process(), simulated);
        const bool meltra = rig.startMeltra();
        watch.add(QStringLiteral("meltra"), rig.program(QStringLiteral("meltra")).process(), meltra);
        nivra_test::ChildProcess& voltis = rig.program(QStringLiteral("voltis"));
        const bool started = rig.start(QStringLiteral("voltis")) &&
                             voltis.waitForOutput(QStringLiteral("Sending buffer initialization request"), 30000);
        watch.add(QStringLiteral("voltis"), voltis.process(), started);

        QTemporaryDir bareDir;
        QProcess bare;
        bare.start(QStringLiteral(BAREQTZMQ), {bareDir.path()});
        watch.add(QStringLiteral("bareqtzmq"), bare, bare.waitForStarted(10000));

        // Start-up (meltra's answers, the first battery readings) is over.
        watch.runEventsFor(5000);
        // Qt names a thread after its QThread's class.
        const QByteArray buttonThread("power_manager::");
        const CpuTime voltisBefore = cpuTime(voltis.pid(), buttonThread);
        const CpuTime bareBefore = cpuTime(bare.processId(), QByteArray());
        watch.runEventsFor(seconds * 1000);
        const CpuTime voltisAfter = cpuTime(voltis.pid(), buttonThread);
        const CpuTime bareAfter = cpuTime(bare.processId(), QByteArray());
        watch.check();

        const double perMinute = 60.0 / seconds;
        const double used = (voltisAfter.total - voltisBefore.total) * perMinute;
        std::printf("voltis idle: %.3f s of processor time per minute (goal < %.1f s: %s), "
                    "%.3f s of it its power-button thread\n",
                    used, GOAL_SECONDS_PER_MINUTE, nivra_bench::Goals::verdict(used < GOAL_SECONDS_PER_MINUTE),
                    (voltisAfter.thread - voltisBefore.thread) * perMinute);
        std::printf("a bare Qt + ZeroMQ program idle: %.3f s per minute\n",
                    (bareAfter.total - bareBefore.total) * perMinute);
        bare.terminate();
        bare.waitForFinished(5000);
        return nivra_bench::Goals::exitStatus();
    } catch (const nivra_bench::ProgramWatch::Gone& gone) {
        std::fprintf(stderr, "idlecpu_bench: no measurement: %s\n", gone.what());
        return 1;
    }
}
