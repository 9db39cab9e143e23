// A stored session of many trend records (1,000,000 unless --records=N):
// appending through the storage, a range read near the end, and the
// transfer stream, each against plain sequential writing or reading of the
// same bytes measured in the same run. The ratios are the figures to watch.
// --appends=M sets how many records the append run writes (20,000).
#include "session/filedatastorage.h"
#include "session/idatasink.h"
#include "support/largesession.h"

#include "bench/goals.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// main keeps this at 1000 or more, which the range read needs: it starts 1000 records before the
// end and must not reach back past BEGIN.
qint64 g_records = 1000000;
qint64 g_appends = 20000;
constexpr uint32_t INTERVAL = 1;
const kova::KOVA_DATE_TIME BEGIN{400000000u, 0u};
const QString BIG = QStringLiteral("BIG");
std::map<std::string, double> g_seconds; // best time per run

// Record i covers the second from BEGIN + i to BEGIN + i + 1, so the time of any record can be
// worked out from its index. The range read uses this to know how many records to expect.
kova::KOVA_TREND_ENERGY record(qint64 i)
{
    kova::KOVA_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    r.begin = kova::KOVA_DATE_TIME{BEGIN.seconds + uint32_t(i) * INTERVAL, 0u};
    r.end = kova::KOVA_DATE_TIME{BEGIN.seconds + uint32_t(i + 1) * INTERVAL, 0u};
    r.interval = INTERVAL;
    r.power[session::POWER_ACTIVE][3].avg = float(i % 1000);
    r.current[0].avg = float(i % 50);
    return r;
}

struct Setup
{
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    Setup()
    {
        // The session starts with its first record. Twelve weeks are 7,257,600 seconds, which
        // leaves room for the default million one-second records.
        config.timing = session::SessionTiming(kova::toQDateTime(BEGIN), session::DURATION_OPTION_12_WEEKS, 1, 60, 0);
        dsp.trendInterval = INTERVAL;
    }
};

QString sessionFile(const QString& name, const QString& file)
{
    return session::FileDataStorage::baseDir().absolutePath() + "/" + name + "/" + file;
}

// Keeps the smallest time under each name: 12, 9 and 11 ms leave 9. main looks the times up by the
// same strings, so a name changed here or in a benchmark has to be changed there too.
void note(const char* name, double seconds)
{
    auto it = g_seconds.find(name);
    if (it == g_seconds.end() || seconds < it->second)
        g_seconds[name] = seconds;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes the session that the plain read, range read and transfer share, calling record for its
// contents. Without it those runs have nothing to work on, so a failure ends the program.
void buildBigSession()
{
    Setup s;
    if (!storage_test::writeLargeSession(BIG, s.config, s.dsp, s.probes, s.instrument, g_records, record)) {
        std::fprintf(stderr, "could not write the session\n");
        std::exit(1);
    }
}

// The baseline for appending. The tables are converted before the clock starts, so the time covers
// opening, writing and closing. One write per table mirrors a session that grows record by record;
// a single large write would be no fair comparison.
void BM_PlainWriteTables(benchmark::State& state)
{
    const QString path = session::FileDataStorage::baseDir().absolutePath() + "/plain.bin";
    std::vector<session::TREND_TABLE> tables(static_cast<size_t>(g_appends));
    for (qint64 i = 0; i < g_appends; ++i)
        tables[size_t(i)] = session::toTrendTable(record(i));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // O_TRUNC empties the file, so each iteration writes from the start and not over the
        // previous content.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (const session::TREND_TABLE& t : tables)
            benchmark::DoNotOptimize(::write(fd, &t, sizeof(t)));
        ::close(fd);
        note("plain write", since(start));
    }
    QFile::remove(path);
    state.SetItemsProcessed(state.iterations() * g_appends);
}

// Gives each iteration a session of its own, APPEND.0, APPEND.1 and so on. The noted time covers
// the append loop, including the making of each record, but not creating, closing or removing the
// session. The library's own time includes all of it.
void BM_AppendTrendRecords(benchmark::State& state)
{
    Setup s;
    int run = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("APPEND.%1").arg(run++);
        session::FileDataStorage storage;
        storage.create(name, s.config, s.dsp, s.probes, s.instrument);
        const auto start = std::chrono::steady_clock::now();
        for (qint64 i = 0; i < g_appends; ++i)
            benchmark::DoNotOptimize(storage.append(record(i)));
        note("append", since(start));
        storage.close();
        // Removed after each run so that the sessions do not pile up on the disk.
        storage.remove({name});
    }
    state.SetItemsProcessed(state.iterations() * g_appends);
}

// The baseline for the range read and the transfer: reads the trend file of the big session from
// start to end in blocks of 256 KiB. Opening and closing the file are part of the time.
void BM_PlainReadSession(benchmark::State& state)
{
    std::vector<char> buffer(262144);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd =
            ::open(QFile::encodeName(sessionFile(BIG, session::FileDataStorage::s_trend)).constData(), O_RDONLY);
        qint64 total = 0;
        ssize_t n = 0;
        // read returns 0 at the end of the file and -1 on an error; both end the loop.
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
        note("plain read", since(start));
    }
    state.SetBytesProcessed(state.iterations() * g_records * qint64(sizeof(session::TREND_TABLE)));
}

// Reads the last 1000 seconds of the big session through the storage. The session is opened once
// before the loop, so the time covers finding and reading the records but not opening.
void BM_RangeReadNearEnd(benchmark::State& state)
{
    Setup s;
    session::FileDataStorage storage;
    storage.reopen(BIG, s.config, s.dsp, s.probes, s.instrument);
    // With 1,000,000 records the range is 400999000 to 401000000. It holds records 999000 to
    // 999999, and record 998999 ends exactly at its start, which makes 1001. With 1000 records the
    // range starts at BEGIN, where no earlier record exists, so 1000 are expected.
    const kova::KOVA_DATE_TIME from{BEGIN.seconds + uint32_t(g_records - 1000) * INTERVAL, 0u};
    const kova::KOVA_DATE_TIME to{BEGIN.seconds + uint32_t(g_records) * INTERVAL, 0u};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<kova::KOVA_TREND_ENERGY> batch;
        bool more = false;
        qint64 count = 0;
        // The first call sets more; the loop tests it before asking again, so no further read
        // follows the last batch.
        if (storage.readTrendData(from, to, batch, more)) {
            count += batch.size();
            while (more && storage.readMoreTrendData(from, to, batch, more))
                count += batch.size();
        }
        // The record ending at `from` counts too.
        if (count != std::min<qint64>(1001, g_records))
            state.SkipWithError("wrong record count");
        note("range read", since(start));
    }
    storage.close();
}

// Takes the place of a real destination: it counts the bytes and drops them. It accepts every
// block and always reports TRANSFER_OK, so the measured time is that of producing the stream and
// not of a slow receiver.
class CountingSink : public session::IDataSink
{
public:
    bool transfer(const void* data, size_t size) override
    {
        bytes += size;
        // Reads the last byte so that the compiler must treat the data as used. A block therefore
        // has to hold at least one byte.
        benchmark::DoNotOptimize(static_cast<const char*>(data)[size - 1]);
        return true;
    }
    void setTransferState(session::ETransferState) override { }
    session::ETransferState getTransferState() const override { return session::TRANSFER_OK; }
    const char* getSinkId() const override { return "counting sink"; }
    size_t bytes = 0;
};

void BM_TransferSession(benchmark::State& state)
{
    Setup s;
    session::FileDataStorage storage;
    storage.reopen(BIG, s.config, s.dsp, s.probes, s.instrument);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new sink for each iteration, so that the byte count starts at 0 and can be compared
        // with the expected size.
        CountingSink sink;
        session::COPY_INFO info{};
        // A complete stream is the configuration tables followed in size by one TREND_TABLE per
        // record. A successful copy of any other length counts as incomplete too.
        if (!storage.copy(sink, info) || sink.bytes != session::FileDataStorage::getConfigTablesSize() +
                                                           size_t(g_records) * sizeof(session::TREND_TABLE))
            state.SkipWithError("transfer incomplete");
        note("transfer", since(start));
    }
    storage.close();
    state.SetBytesProcessed(state.iterations() * g_records * qint64(sizeof(session::TREND_TABLE)));
}

// Passing an error code keeps remove_all from throwing, so a directory that cannot be deleted does
// not stop the program from returning its result.
void removeRoot(const std::string& root)
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    // Collects the arguments meant for the library, starting with the program name at index 0,
    // which Initialize expects.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Small or unreadable numbers are raised to the minimum: --records=10 and --records=abc
        // both give 1000, and --appends=0 gives 1.
        if (arg.rfind("--records=", 0) == 0)
            g_records = std::max<qint64>(1000, std::atoll(arg.c_str() + 10));
        else if (arg.rfind("--appends=", 0) == 0)
            g_appends = std::max<qint64>(1, std::atoll(arg.c_str() + 10));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());

    // mkdtemp replaces the X characters in the string itself, so this has to be a writable array
    // and not a pointer to a literal.
    char templ[] = "/tmp/nvbench.XXXXXX";
    if (!mkdtemp(templ))
        return 1;
    const std::string root = templ;
    setenv("NIVRA_ROOT", templ, 1);
    setenv("NIVRA_DATA_FREE_BYTES", "1099511627776", 1);
    // The last argument 0 keeps a value the caller has already set, so logging can be turned on
    // from outside. The two settings above replace any existing value.
    setenv("LOG4CPLUS_APPENDER", "NONE", 0);

    std::printf("session of %lld trend records (%.0f MB), %lld appends\n", static_cast<long long>(g_records),
                double(g_records) * sizeof(session::TREND_TABLE) / 1e6, static_cast<long long>(g_appends));
    // Comes after the environment is set, so the session lands below the temporary root, and
    // before the benchmarks that read it.
    buildBigSession();

    // The fixed iteration counts bound the run time, as each iteration here writes or reads a
    // whole set of records.
    benchmark::RegisterBenchmark("BM_PlainWriteTables", BM_PlainWriteTables)->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AppendTrendRecords", BM_AppendTrendRecords)->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainReadSession", BM_PlainReadSession)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RangeReadNearEnd", BM_RangeReadNearEnd)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TransferSession", BM_TransferSession)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A goal of 0: none set.
    auto ratio = [](const char* name, const char* baseline, double goal) {
        // A benchmark left out by a filter has no entry, and its line is skipped. Testing with
        // count first also avoids the empty entries that operator[] would add.
        if (!g_seconds.count(name) || !g_seconds.count(baseline) || g_seconds[baseline] <= 0.0)
            return;
        // An append run of 60 ms against a plain write of 20 ms gives x3.00, within the goal of
        // 4.0.
        const double figure = g_seconds[name] / g_seconds[baseline];
        std::printf("%-11s %9.1f ms   %-11s %9.1f ms   x%.2f", name, g_seconds[name] * 1e3, baseline,
                    g_seconds[baseline] * 1e3, figure);
        if (goal > 0)
            std::printf("   (goal <= %.1fx: %s)", goal, nivra_bench::Goals::verdict(figure <= goal));
        std::printf("\n");
    };
    // Appending writes three record files and the table, takes the
    // session-record lock and asks the partition for space: seven system
    // calls where a plain write makes one.
    ratio("append", "plain write", 4.0);
    // About 1001 records are set against the whole trend file, so with a million records the
    // figure should be far below 1. A value near 1 would suggest that the read goes through the
    // entire file.
    ratio("range read", "plain read", 0);
    ratio("transfer", "plain read", 0);
    // Uses the fastest run: 20,000 appends in 0.05 s are 400,000 records/s.
    if (g_seconds.count("append"))
        std::printf("append rate: %.0f records/s\n", double(g_appends) / g_seconds["append"]);
    // mkdtemp leaves deletion to the caller, so the sessions are removed here, after the
    // benchmarks have closed them.
    removeRoot(root);
    return nivra_bench::Goals::exitStatus();
}
