// How long a live-data sample takes from the DSP board simulator writing its
// frame to a subscriber of meltra's events receiving it (median and 99th
// percentile), against a reader that takes the same frames straight off the
// simulator's line; and how much CPU time meltra spends per live event.
//
// Both programs run below a fresh root; the simulator stamps each sample
// with the host's wall clock, so the latency is the receive time minus the
// stamp.
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "support/instrumentrig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LIVE_MS = 20;
constexpr int COLLECT_MS = 2000;

double nowSeconds()
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

double stampSeconds(const KOVA_DATE_TIME& stamp)
{
    return double(stamp.seconds) + double(KOVA_EPOCH_UNIX_SECONDS) + double(stamp.microseconds) / 1e6;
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
// The programs log to files: console output would be part of what is timed.
class Rig
{
public:
    Rig() { m_rig.startSimulator({QStringLiteral("--live-ms"), QString::number(LIVE_MS)}); }

    QString line() const { return m_rig.root()(QStringLiteral("/dev/ttyS2")); }
    bool startMeltra()
    {
        return m_rig.start(QStringLiteral("meltra"), {}, {QStringLiteral("LOG4CPLUS_APPENDER=FILE")});
    }
    qint64 meltraPid() { return m_rig.program(QStringLiteral("meltra")).pid(); }

private:
    nivra_test::InstrumentRig m_rig;
};

// meltra's user and system time so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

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
    while (timer.elapsed() < COLLECT_MS) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        const double received = nowSeconds();
        if (n <= 0)
            break;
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
            if (uint8_t(buffer[start + 11]) == KOVA_MSG_EVT_LIVE_DATA && length == 4 + sizeof(KOVA_METERS_ENERGY)) {
                KOVA_DATE_TIME stamp;
                std::memcpy(&stamp, buffer.data() + start + 12, sizeof(stamp));
                swapByteOrder(stamp);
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
};

ThroughMeltra subscribeThroughMeltra()
{
    ThroughMeltra result;
    Rig rig;
    if (!rig.startMeltra())
        return result;
    ipc::IpcClient client(true);
    client.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    client.subscribe(ipc::IPC_MSG_EVENT_LIVE_DATA);
    std::vector<double> latencies;
    bool measuring = false;
    QObject::connect(&client, &ipc::IpcClient::eventPublished, [&](const ipc::IpcMessage& event) {
        const double received = nowSeconds();
        KOVA_METERS_ENERGY live;
        if (!measuring || event.getPayload().size() != int(sizeof(live)))
            return;
        std::memcpy(&live, event.getPayload().constData(), sizeof(live));
        latencies.push_back(received - stampSeconds(live.timestamp));
    });
    // Settle: meltra's start-up sequence and the subscription.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 700)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    measuring = true;
    const double cpuBefore = cpuSeconds(rig.meltraPid());
    timer.restart();
    while (timer.elapsed() < COLLECT_MS)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double cpuAfter = cpuSeconds(rig.meltraPid());
    result.figures = figuresOf(latencies);
    if (!latencies.empty())
        result.cpuUsPerEvent = (cpuAfter - cpuBefore) * 1e6 / double(latencies.size());
    return result;
}

Figures g_direct;
ThroughMeltra g_meltra;

void BM_LiveFrameReadOffTheLine(benchmark::State& state)
{
    for (auto _ : state) {
        g_direct = readLineDirectly();
        state.SetIterationTime(g_direct.medianUs / 1e6);
    }
    state.counters["median_us"] = g_direct.medianUs;
    state.counters["p99_us"] = g_direct.p99Us;
    state.counters["samples"] = double(g_direct.samples);
}
BENCHMARK(BM_LiveFrameReadOffTheLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LiveEventThroughMeltra(benchmark::State& state)
{
    for (auto _ : state) {
        g_meltra = subscribeThroughMeltra();
        state.SetIterationTime(g_meltra.figures.medianUs / 1e6);
    }
    state.counters["median_us"] = g_meltra.figures.medianUs;
    state.counters["p99_us"] = g_meltra.figures.p99Us;
    state.counters["samples"] = double(g_meltra.figures.samples);
    state.counters["meltra_cpu_us_per_event"] = g_meltra.cpuUsPerEvent;
}
BENCHMARK(BM_LiveEventThroughMeltra)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("live event through meltra: median %.0f us, p99 %.0f us (%zu samples); "
                "read off the line: median %.0f us, p99 %.0f us; ratio of medians %.1f; "
                "meltra CPU per live event %.0f us\n",
                g_meltra.figures.medianUs, g_meltra.figures.p99Us, g_meltra.figures.samples, g_direct.medianUs,
                g_direct.p99Us, g_direct.medianUs > 0 ? g_meltra.figures.medianUs / g_direct.medianUs : 0.0,
                g_meltra.cpuUsPerEvent);
    return 0;
}
