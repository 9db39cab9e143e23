// Computing the history (330 points) and recomputing the overview (320
// points) of a stored session on the buffers' worker threads, against
// reading the same records from the same files. The session is made with
// FileDataStorage below a temporary root; the pauses that leave the screen
// time to draw are switched off.
//
// Usage: sessionbuffers_bench [--records=N] [benchmark options]
// (default 50000 records, a run of a few seconds; --records=1000000 for
// the full-size figure: about 680 MB of trend records on disk and most of a
// minute to store them record by record).
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"

#include "bench/goals.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const QString SESSION = QStringLiteral("BENCH");
// Fixed in UTC so that the record times do not depend on the time zone of the machine.
const QDateTime START(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);

// Makes the record of second k after START, so records k and k + 1 join without a gap. The values
// repeat every 1000 records: for k = 1234 the wave is 234, the average voltage 230.234 and the
// average power 2234.
kova::KOVA_TREND_ENERGY record(int k)
{
    kova::KOVA_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    // START is counted from the Unix epoch while records count from the KOVA epoch, hence the
    // subtraction before k is added.
    const uint32_t begin =
        static_cast<uint32_t>(START.toSecsSinceEpoch() - kova::KOVA_EPOCH_UNIX_SECONDS) + uint32_t(k);
    r.begin = kova::KOVA_DATE_TIME{begin, 0u};
    r.end = kova::KOVA_DATE_TIME{begin + 1u, 0u};
    r.interval = 1;
    const float wave = float(k % 1000);
    for (auto& v : r.voltage)
        v = kova::KOVA_MIN_MAX_AVG{229.0f, 231.0f, 230.0f + wave / 1000.0f};
    for (auto& c : r.current)
        c = kova::KOVA_MIN_MAX_AVG{9.0f, 11.0f, 10.0f + wave / 100.0f};
    r.frequency = kova::KOVA_MIN_MAX_AVG{49.9f, 50.1f, 50.0f};
    for (auto& group : r.power)
        for (auto& p : group)
            p = kova::KOVA_MIN_MAX_AVG{0.0f, 0.0f, 2000.0f + wave};
    // Has to follow the loop above, which fills every group with the power values. Group 6 changes
    // sign with each record, group 7 stays at 0.95.
    for (int p = 0; p < 4; ++p) {
        r.power[6][p].avg = (k % 2) ? 0.9f : -0.9f;
        r.power[7][p].avg = 0.95f;
    }
    return r;
}

// Seconds of the fastest run of each measured body.
struct Figures
{
    // The value 1e9 also marks a body that has not run. main treats anything above 1e8 as missing,
    // so a real time must stay well below that.
    double read = 1e9;
    double history = 1e9;
    double overview = 1e9;
};
Figures g_figures;
int g_records = 50000;
// Filled by makeSession before the benchmarks start. The history and overview benchmarks load this
// one session by reference, so it has to stay alive while their tasks run.
std::unique_ptr<session::LoggingSession> g_session;

template <class Body>
double timed(Body body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

// Polls every 200 microseconds, which can add about that much to a measured time. The calling
// thread handles no events meanwhile; the benchmarks do so after the clock has stopped.
void waitForTask(const model::SessionTaskThread& task)
{
    while (task.isTaskRunning())
        QThread::usleep(200);
}

// The baseline: opens the stored session anew, takes its start and end from the metadata and reads
// the trend records batch by batch. Opening and reading the metadata count as part of the time.
void readAll()
{
    session::FileDataStorage storage;
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    session::META_SESSION_DATA meta;
    // Without the session there is no baseline to compare with, so the program stops here.
    if (!storage.reopen(SESSION, config, dsp, probes, instrument) || !storage.read(meta))
        std::abort();
    QList<kova::KOVA_TREND_ENERGY> batch;
    bool more = false;
    float sum = 0.0f;
    bool ok = storage.readTrendData(meta.start, meta.end, batch, more);
    while (ok) {
        for (const kova::KOVA_TREND_ENERGY& r : batch)
            sum += r.power[0][3].avg;
        // The batch just summed was the last one. Checking after the sum makes sure that its
        // records are included.
        if (!more)
            break;
        ok = storage.readMoreTrendData(meta.start, meta.end, batch, more);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_ReadStoredRecords(benchmark::State& state)
{
    // Keeps the fastest iteration for the ratios, while the benchmark library reports its own time
    // over all iterations.
    for (auto _ : state)
        g_figures.read = std::min(g_figures.read, timed(readAll));
    state.SetItemsProcessed(state.iterations() * g_records);
}

// Times the load from the call until the worker has finished. One buffer object serves all
// iterations and is initialized once. The library's own time also includes clearing, checking and
// event handling, which g_figures.history leaves out.
void BM_HistoryOfStoredSession(benchmark::State& state)
{
    model::SessionHistoryBuffer history;
    history.initialize();
    for (auto _ : state) {
        history.clear(); // forget the session so that it is computed again
        g_figures.history = std::min(g_figures.history, timed([&] {
            history.loadSession(*g_session, false);
            waitForTask(history);
        }));
        // Fewer than the full number of points would mean less work and a time that cannot be
        // compared, so the run is reported as an error.
        if (history.getSampleCount() != model::SESSION_HISTORY_POINT_COUNT)
            state.SkipWithError("history incomplete");
        // Handles what was queued for this thread during the wait, before the next iteration
        // clears the buffer.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * g_records);
}

// Works like the history benchmark but depends on the stored overview being incomplete, which
// makeSession arranges. If loading found it complete, nothing would be recalculated and the time
// would say little.
void BM_OverviewRecalculation(benchmark::State& state)
{
    model::SessionOverviewBuffer overview;
    for (auto _ : state) {
        overview.clear();
        g_figures.overview = std::min(g_figures.overview, timed([&] {
            overview.loadSession(*g_session);
            waitForTask(overview);
        }));
        if (!overview.isComplete())
            state.SkipWithError("overview not recalculated");
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * g_records);
}

// A finished session of g_records one-second records, planned for 30 days so
// that its stored overview is incomplete and loading it recalculates.
void makeSession()
{
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // 30 days are 2,592,000 seconds. The default 50000 records cover about 13.9 hours and a
    // million about 11.6 days, so both end well short of the plan. From 2,592,000 records on, the
    // planned time would be filled.
    config.timing = session::SessionTiming(START, session::DURATION_OPTION_30_DAYS, 1, 300, 0);
    config.name = QStringLiteral("Bench");
    // Must match the one-second interval that record() writes.
    dsp.trendInterval = 1;
    dsp.studyType = 1;
    session::FileDataStorage storage;
    if (!storage.create(SESSION, config, dsp, probes, instrument))
        std::abort();
    // Any result other than APPEND_OK ends the program, because the item counts and ratios rely on
    // exactly g_records stored records.
    for (int k = 0; k < g_records; ++k)
        if (storage.append(record(k)) != session::IDataStorage::APPEND_OK)
            std::abort();
    session::META_SESSION_DATA sessionData;
    session::META_TREND_ENERGY trendMeta;
    session::META_DEMAND_ENERGY demandMeta;
    // The session is closed and opened again before its metadata is read, so g_session gets what
    // the finished files hold. The calls run from left to right and the first failure aborts.
    if (!storage.close() || !storage.reopen(SESSION, config, dsp, probes, instrument) ||
        !storage.read(sessionData) || !storage.read(trendMeta) || !storage.read(demandMeta))
        std::abort();
    g_session.reset(new session::LoggingSession());
    g_session->setData(SESSION, config, sessionData, dsp, probes, instrument, trendMeta, demandMeta);
}

} // namespace

int main(int argc, char** argv)
{
    // Our own option first; the rest goes to the benchmark library.
    int kept = 1;
    // Compacts argv in place: kept never exceeds i, so no unread argument is overwritten. From
    // "prog --records=1000 --benchmark_list_tests" the library sees two arguments, the program
    // name and the last option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The prefix is 10 characters long, so the number starts at offset 10. Text that is not a
        // number gives 0 and is raised to 1 record.
        if (arg.rfind("--records=", 0) == 0)
            g_records = std::max(1, std::atoi(arg.c_str() + 10));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    // Removes the directory and the session in it when main returns. It is declared before app and
    // so destroyed after it.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/nvb.XXXXXX"));
    if (!root.isValid())
        return 1;
    // The environment is set before makeSession first uses the storage, so that writing, the
    // baseline and the worker threads all use the same temporary root.
    qputenv("NIVRA_ROOT", root.path().toLocal8Bit());
    qputenv("NIVRA_DATA_FREE_BYTES", "1000000000000");
    qputenv("LOG4CPLUS_APPENDER", "NONE");
    QCoreApplication app(argc, argv);
    model::SessionHistoryBuffer::setPartialUpdatePause(0);
    model::SessionOverviewBuffer::setPartialUpdatePause(0);

    const double made = timed(makeSession);
    std::printf("stored %d records with FileDataStorage in %.1f s\n", g_records, made);

    // Three fixed iterations keep the library from repeating a slow body until its minimum time is
    // reached.
    benchmark::RegisterBenchmark("ReadStoredRecords", BM_ReadStoredRecords)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HistoryOfStoredSession", BM_HistoryOfStoredSession)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OverviewRecalculation", BM_OverviewRecalculation)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_figures.read > 1e8 || g_figures.history > 1e8 || g_figures.overview > 1e8)
        return 0; // filtered: no figure
    std::printf("read %d stored records: %.1f ms (baseline)\n", g_records, g_figures.read * 1e3);
    // A baseline of 100 ms and a history of 150 ms give 1.50, which meets the goal. The overview
    // ratio below is printed without a goal.
    const double historyRatio = g_figures.history / g_figures.read;
    std::printf("history of the session (330 points): %.1f ms, ratio %.2f (goal <= 2.0x: %s)\n",
                g_figures.history * 1e3, historyRatio, nivra_bench::Goals::verdict(historyRatio <= 2.0));
    std::printf("overview recalculation (320 points): %.1f ms, ratio %.2f\n", g_figures.overview * 1e3,
                g_figures.overview / g_figures.read);
    return nivra_bench::Goals::exitStatus();
}
