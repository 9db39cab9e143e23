// How long a live-data sample takes from the DSP board simulator writing its
// frame to a subscriber of meltra's events receiving it (median and 99th
// percentile), against a reader that takes the same frames straight off the
// simulator's line, each on a quiet machine and again with a busy loop on
// every core; how much CPU time meltra spends per live event once start-up
// has settled; the resident memory of meltra and webrin after start-up
// beside a bare Qt + ZeroMQ program, and meltra's over 10,000 live events.
//
// Both programs run below a fresh root; the simulator stamps each sample
// with the host's wall clock, so the latency is the receive time minus the
// stamp.
//
// Usage: liveevent_bench [--seconds=N] [--events=N] [benchmark options]
// (each latency window N seconds, default 20; the memory run N events,
// default 10000).
#include "bench/goals.h"
#include "bench/programwatch.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "nivra/guardedprocess.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LIVE_MS = 20;
int g_collectMs = 20000;
int g_memoryEvents = 10000;

double nowSeconds()
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

double stampSeconds(const kova::KOVA_DATE_TIME& stamp)
{
    return double(stamp.seconds) + double(kova::KOVA_EPOCH_UNIX_SECONDS) + double(stamp.microseconds) / 1e6;
}

struct Figures
{
    double medianUs = 0;
    double p99Us = 0;
    size_t samples = 0;
};

Figures figuresOf(std::vector<double> latencies)
{
    Figures figures;
    if (latencies.empty())
        return figures;
    std::sort(latencies.begin(), latencies.end());
    figures.samples = latencies.size();
    figures.medianUs = latencies[latencies.size() / 2] * 1e6;
    figures.p99Us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e6;
    return figures;
}

// A fresh root with the fake device tree, and the simulator on its line.
// The programs it starts are watched, and log to files: console output
// would be part of what is timed.
class Rig
{
public:
    explicit Rig(int liveMs = LIVE_MS)
    {
        const bool started = m_rig.startSimulator({QStringLiteral("--live-ms"), QString::number(liveMs)});
        m_watch.add(QStringLiteral("dspsim"), m_rig.simulator().process(), started);
    }

    const nivra_bench::ProgramWatch& watch() const { return m_watch; }
    QString line() const { return m_rig.root()(QStringLiteral("/dev/ttyS2")); }
    void startMeltra() { start(QStringLiteral("meltra"), {}); }
    qint64 meltraPid() { return m_rig.program(QStringLiteral("meltra")).pid(); }
    void startWebrin()
    {
        start(QStringLiteral("webrin"), {QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort())});
    }

private:
    void start(const QString& name, const QStringList& environment)
    {
        const bool started = m_rig.start(name, {}, QStringList{QStringLiteral("LOG4CPLUS_APPENDER=FILE")} + environment);
        m_watch.add(name, m_rig.program(name).process(), started);
    }

    nivra_test::InstrumentRig m_rig;
    nivra_bench::ProgramWatch m_watch;
};

// CPU time of every thread of a process so far, in seconds, from the
// scheduler's nanosecond counters (the clock-tick figures of /proc/PID/stat
// are too coarse for a few hundred microseconds per event).
double cpuSeconds(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += double(stat.readAll().split(' ').value(0).toLongLong()) / 1e9;
    }
    return total;
}

// A compile-like load: one process per core that allocates, fills and
// hashes memory without end. Stopped (by the ids it started) when it goes.
class BusyMachine
{
public:
    BusyMachine()
    {
        const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                std::vector<uint32_t> block;
                uint32_t hash = 2166136261u;
                for (uint32_t round = 0;; ++round) {
                    block.assign(size_t(1) << 18, round);
                    for (uint32_t& word : block)
                        hash = (hash ^ word) * 16777619u, word = hash;
                    if (hash == 0)
                        std::printf("%u", hash);
                }
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyMachine()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// Baseline: the frames read straight off the simulator's line.
Figures readLineDirectly()
{
    Rig rig;
    const int fd = ::open(rig.line().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return {};
    termios tio;
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    std::vector<double> latencies;
    std::string buffer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < g_collectMs) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        const double received = nowSeconds();
        if (n <= 0) {
            ::close(fd);
            rig.watch().lost(QStringLiteral("dspsim"), QStringLiteral("its line was closed"));
        }
        buffer.append(chunk, size_t(n));
        // Frames: CA FE, length, transaction, identifier, payload, CRC.
        for (;;) {
            const size_t start = buffer.find("\xCA\xFE");
            if (start == std::string::npos || buffer.size() < start + 14)
                break;
            const size_t length = (uint8_t(buffer[start + 2]) << 8) | uint8_t(buffer[start + 3]);
            const size_t total = length + 10;
            if (buffer.size() < start + total)
                break;
            if (uint8_t(buffer[start + 11]) == kova::KOVA_MSG_EVT_LIVE_DATA &&
                length == 4 + sizeof(kova::KOVA_METERS_ENERGY)) {
                kova::KOVA_DATE_TIME stamp;
                std::memcpy(&stamp, buffer.data() + start + 12, sizeof(stamp));
                kova::swapByteOrder(stamp);
                latencies.push_back(received - stampSeconds(stamp));
            }
            buffer.erase(0, start + total);
        }
    }
    ::close(fd);
    return figuresOf(latencies);
}

struct ThroughMeltra
{
    Figures figures;
    double cpuUsPerEvent = 0;
    double cpuWindowSeconds = 0;
};

struct Subscriber
{
    explicit Subscriber(std::function<void(const kova::KOVA_METERS_ENERGY&, double)> received) : client(true)
    {
        client.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                               ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                               ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        client.subscribe(ipc::IPC_MSG_EVENT_LIVE_DATA);
        QObject::connect(&client, &ipc::IpcClient::eventPublished, [received](const ipc::IpcMessage& event) {
            const double now = nowSeconds();
            kova::KOVA_METERS_ENERGY live;
            if (event.getPayload().size() != int(sizeof(live)))
                return;
            std::memcpy(&live, event.getPayload().constData(), sizeof(live));
            received(live, now);
        });
    }
    ipc::IpcClient client;
};

// Start-up has settled when live events have flowed for a while.
constexpr int SETTLE_MS = 3000;

ThroughMeltra subscribeThroughMeltra()
{
    ThroughMeltra result;
    Rig rig;
    rig.startMeltra();
    std::vector<double> latencies;
    bool measuring = false;
    Subscriber subscriber([&](const kova::KOVA_METERS_ENERGY& live, double received) {
        if (measuring)
            latencies.push_back(received - stampSeconds(live.timestamp));
    });
    rig.watch().runEventsFor(SETTLE_MS);
    measuring = true;
    const double cpuBefore = cpuSeconds(rig.meltraPid());
    QElapsedTimer window;
    window.start();
    rig.watch().runEventsFor(g_collectMs);
    const double cpuAfter = cpuSeconds(rig.meltraPid());
    rig.watch().check();
    result.cpuWindowSeconds = double(window.elapsed()) / 1e3;
    result.figures = figuresOf(latencies);
    if (!latencies.empty())
        result.cpuUsPerEvent = (cpuAfter - cpuBefore) * 1e6 / double(latencies.size());
    return result;
}

struct Memory
{
    double meltraMiB = 0;
    double webrinMiB = 0;
    double bareMiB = 0;
    double meltraBeforeMiB = 0;
    double meltraAfterMiB = 0;
    int events = 0;
};

double bareProgramMiB()
{
    QTemporaryDir dir;
    nivra::GuardedProcess child;
    QProcess& bare = child.process();
    bare.start(QStringLiteral(BAREQTZMQ), {dir.path()});
    nivra_bench::ProgramWatch watch;
    const QString name = QStringLiteral("bareqtzmq");
    watch.add(name, bare, bare.waitForStarted());
    watch.runEventsFor(SETTLE_MS);
    const double mib = watch.residentMiB(name);
    child.killAndWait(30000);
    return mib;
}

// Live events as fast as the simulator sends them (one a millisecond), so
// that 10,000 take seconds rather than minutes.
Memory measureMemory()
{
    Memory memory;
    memory.bareMiB = bareProgramMiB();
    Rig rig(1);
    rig.startMeltra();
    rig.startWebrin();
    const nivra_bench::ProgramWatch& watch = rig.watch();
    const QString meltra = QStringLiteral("meltra");
    int events = 0;
    Subscriber subscriber([&](const kova::KOVA_METERS_ENERGY&, double) { ++events; });
    watch.runEventsFor(SETTLE_MS);
    memory.meltraMiB = watch.residentMiB(meltra);
    memory.webrinMiB = watch.residentMiB(QStringLiteral("webrin"));
    // The first thousand events fill what is filled once (buffers, caches).
    QElapsedTimer timer;
    timer.start();
    const int warm = events + 1000;
    watch.waitFor([&] { return events >= warm; }, 120000);
    memory.meltraBeforeMiB = watch.residentMiB(meltra);
    const int start = events;
    watch.waitFor([&] { return events - start >= g_memoryEvents; }, int(600000 - timer.elapsed()));
    memory.meltraAfterMiB = watch.residentMiB(meltra);
    memory.events = events - start;
    return memory;
}

Figures g_direct;
Figures g_directBusy;
ThroughMeltra g_meltra;
ThroughMeltra g_meltraBusy;
Memory g_memory;

void latencyCounters(benchmark::State& state, const Figures& figures)
{
    state.counters["median_us"] = figures.medianUs;
    state.counters["p99_us"] = figures.p99Us;
    state.counters["samples"] = double(figures.samples);
}

void BM_LiveFrameReadOffTheLine(benchmark::State& state)
{
    for (auto _ : state) {
        g_direct = readLineDirectly();
        state.SetIterationTime(g_direct.medianUs / 1e6);
    }
    latencyCounters(state, g_direct);
}
BENCHMARK(BM_LiveFrameReadOffTheLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LiveEventThroughMeltra(benchmark::State& state)
{
    for (auto _ : state) {
        g_meltra = subscribeThroughMeltra();
        state.SetIterationTime(g_meltra.figures.medianUs / 1e6);
    }
    latencyCounters(state, g_meltra.figures);
    state.counters["meltra_cpu_us_per_event"] = g_meltra.cpuUsPerEvent;
}
BENCHMARK(BM_LiveEventThroughMeltra)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LiveFrameReadOffTheLineBusy(benchmark::State& state)
{
    for (auto _ : state) {
        BusyMachine busy;
        g_directBusy = readLineDirectly();
        state.SetIterationTime(g_directBusy.medianUs / 1e6);
    }
    latencyCounters(state, g_directBusy);
}
BENCHMARK(BM_LiveFrameReadOffTheLineBusy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LiveEventThroughMeltraBusy(benchmark::State& state)
{
    for (auto _ : state) {
        BusyMachine busy;
        g_meltraBusy = subscribeThroughMeltra();
        state.SetIterationTime(g_meltraBusy.figures.medianUs / 1e6);
    }
    latencyCounters(state, g_meltraBusy.figures);
}
BENCHMARK(BM_LiveEventThroughMeltraBusy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        g_memory = measureMemory();
        state.SetIterationTime(1);
    }
    state.counters["meltra_MiB"] = g_memory.meltraMiB;
    state.counters["webrin_MiB"] = g_memory.webrinMiB;
    state.counters["bare_MiB"] = g_memory.bareMiB;
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void printLatency(const char* machine, const ThroughMeltra& meltra, const Figures& direct)
{
    if (meltra.figures.samples == 0 || direct.samples == 0)
        return;
    const double ratio = meltra.figures.medianUs / direct.medianUs;
    std::printf("%s: live event through meltra median %.0f us, p99 %.0f us (%zu samples); "
                "read off the line median %.0f us, p99 %.0f us\n",
                machine, meltra.figures.medianUs, meltra.figures.p99Us, meltra.figures.samples, direct.medianUs,
                direct.p99Us);
    std::printf("  median through meltra / off the line: %.2fx (goal <= 2.0x: %s); "
                "p99 %.0f us (goal <= 5000 us: %s)\n",
                ratio, nivra_bench::Goals::verdict(ratio <= 2.0), meltra.figures.p99Us,
                nivra_bench::Goals::verdict(meltra.figures.p99Us <= 5000));
}

} // namespace

int main(int argc, char** argv)
{
    // Our own options first; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--seconds=", 0) == 0)
            g_collectMs = std::max(1, std::atoi(arg.c_str() + 10)) * 1000;
        else if (arg.rfind("--events=", 0) == 0)
            g_memoryEvents = std::max(1, std::atoi(arg.c_str() + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const nivra_bench::ProgramWatch::Gone& gone) {
        std::fprintf(stderr, "liveevent_bench: %s\n", gone.what());
        return 1;
    }
    printLatency("without added load", g_meltra, g_direct);
    printLatency("with a busy process per core", g_meltraBusy, g_directBusy);
    if (g_meltra.figures.samples > 0)
        std::printf("meltra CPU per live event: %.0f us over %.0f s after start-up settled (%zu events)\n",
                    g_meltra.cpuUsPerEvent, g_meltra.cpuWindowSeconds, g_meltra.figures.samples);
    if (g_memory.events > 0) {
        std::printf("resident memory after start-up: meltra %.1f MiB, webrin %.1f MiB, bare Qt + ZeroMQ %.1f MiB\n",
                    g_memory.meltraMiB, g_memory.webrinMiB, g_memory.bareMiB);
        // A few pages come and go with the allocator and the log; a leak of
        // even 16 bytes an event would be 160 KiB here.
        const double growthKiB = (g_memory.meltraAfterMiB - g_memory.meltraBeforeMiB) * 1024.0;
        std::printf("meltra over %d live events: %.1f MiB -> %.1f MiB, growth %.0f KiB "
                    "(goal: no growth beyond 64 KiB of page noise: %s)\n",
                    g_memory.events, g_memory.meltraBeforeMiB, g_memory.meltraAfterMiB, growthKiB,
                    nivra_bench::Goals::verdict(growthKiB <= 64));
    }
    return nivra_bench::Goals::exitStatus();
}
