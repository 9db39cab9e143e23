// meltra's memory and service under a flood of requests from a client that
// is not there for the answers, sent as fast as meltra takes them (see
// support/requestflood.h): resident memory before and after, live events
// received and the time a GUI request takes, against the same figures over
// an equally long quiet period of the same meltra.
#include "bench/programwatch.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "support/instrumentrig.h"
#include "support/requestflood.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

// The benchmark runs one scenario and leaves its results in a global that main prints at the end.
// run() starts the simulator, then meltra, and connects a single GUI client that counts live
// events. The same measurement is then taken twice on that connection, first quiet and then with
// the flooder sending. Both periods share one meltra process, so the second starts from the memory
// the first left behind.
constexpr int PERIOD_MS = 5000;

struct Period
{
    double rssAfterMiB = 0;
    int liveEvents = 0;
    // Stays -1 when the request does not succeed, which keeps a missing answer apart from one that
    // took 0 ms.
    qint64 guiAnswerMs = -1;
    long long sent = 0;
};

struct Figures
{
    double rssStartMiB = 0;
    Period quiet;
    Period flood;
} g_figures;

void run()
{
    // Declared before the watch, so the watch is destroyed first, while the processes it was given
    // still exist.
    nivra_test::InstrumentRig rig;
    nivra_bench::ProgramWatch watch;
    const QString dspsim = QStringLiteral("dspsim");
    const QString meltra = QStringLiteral("meltra");
    const bool simulatorStarted = rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("200")});
    watch.add(dspsim, rig.simulator().process(), simulatorStarted);
    // meltra logs to a file: its console would be collected here all
    // through the flood.
    const bool meltraStarted = rig.start(meltra, {}, {QStringLiteral("LOG4CPLUS_APPENDER=FILE")});
    watch.add(meltra, rig.program(meltra).process(), meltraStarted);

    ipc::IpcClient gui(true);
    gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    gui.subscribe(ipc::IPC_MSG_EVENT_LIVE_DATA);
    int live = 0;
    // The slot holds live by reference, so measure() can restart the count by setting it to 0.
    QObject::connect(&gui, &ipc::IpcClient::eventPublished, [&](const ipc::IpcMessage&) { ++live; });
    watch.runEventsFor(1500);
    g_figures.rssStartMiB = watch.residentMiB(meltra);

    auto measure = [&](Period& period, bool flood) {
        live = 0;
        {
            // Nobody listens for the flooder's answers.
            std::unique_ptr<nivra_test::RequestFlood> flooder;
            if (flood)
                flooder.reset(new nivra_test::RequestFlood(ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA),
                                                           ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_CLIENT_VOLTIS));
            watch.runEventsFor(PERIOD_MS);
            if (flooder)
                period.sent = flooder->sent();
        }
        // The flooder was destroyed with the block above, so this times a request sent just after
        // the flood, not during it.
        QElapsedTimer answer;
        answer.start();
        if (gui.sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 3000))
            period.guiAnswerMs = answer.elapsed();
        period.liveEvents = live;
        // Both periods get the same extra 500 ms before memory is read; the event count is already
        // stored and leaves them out.
        watch.runEventsFor(500);
        period.rssAfterMiB = watch.residentMiB(meltra);
    };
    // Quiet must come first: its closing memory figure is the base from which the flood's growth
    // is subtracted.
    measure(g_figures.quiet, false);
    measure(g_figures.flood, true);
}

void BM_RequestFlood(benchmark::State& state)
{
    for (auto _ : state) {
        run();
        // The reported time is the nominal period, 5000 / 1000.0 = 5 s, not a measurement; the
        // results are in the counters and the printed line.
        state.SetIterationTime(double(PERIOD_MS) / 1000.0);
    }
    state.counters["rss_start_mib"] = g_figures.rssStartMiB;
    state.counters["rss_quiet_mib"] = g_figures.quiet.rssAfterMiB;
    state.counters["rss_flood_mib"] = g_figures.flood.rssAfterMiB;
}
BENCHMARK(BM_RequestFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A Gone that leaves run() ends the program here with status 1, before any figures are
    // printed.
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const nivra_bench::ProgramWatch::Gone& gone) {
        std::fprintf(stderr, "requestflood_bench: %s\n", gone.what());
        return 1;
    }
    const Figures& f = g_figures;
    // With 40.0 MiB at start, 40.5 after quiet and 43.0 after the flood, the growth reads 2.5 /
    // 0.5 MiB.
    std::printf("meltra RSS %.1f MiB at start; after %d s quiet %.1f MiB (live events %d, GUI answer %lld ms); "
                "after %d s of flood (%lld requests) %.1f MiB (live events %d, GUI answer %lld ms); "
                "growth under flood / quiet growth: %.1f / %.1f MiB\n",
                f.rssStartMiB, PERIOD_MS / 1000, f.quiet.rssAfterMiB, f.quiet.liveEvents,
                static_cast<long long>(f.quiet.guiAnswerMs), PERIOD_MS / 1000, f.flood.sent, f.flood.rssAfterMiB,
                f.flood.liveEvents, static_cast<long long>(f.flood.guiAnswerMs),
                f.flood.rssAfterMiB - f.quiet.rssAfterMiB, f.quiet.rssAfterMiB - f.rssStartMiB);
    return 0;
}
