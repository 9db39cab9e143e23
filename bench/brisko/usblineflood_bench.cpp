// What a stream without line ends costs on the USB serial line: 1 MiB of
// bytes after a leading 'I' in the line switch, and 1 MiB without CR in
// remote mode, each ended by a line that must still be answered. The
// baseline, measured in the same run, is the same bytes through the same
// pseudo-terminal to a serial device whose client takes everything at once.
#include "brisko/comswitcher.h"
#include "brisko/remotemanager.h"
#include "serial/serialdevice.h"
#include "support/usbgadgetline.h"

#include "bench/benchroot.h"
#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int FLOOD_BYTES = 1 << 20;
constexpr int ROUNDS = 5;
const QByteArray UNKNOWN = "\nUnknown command! \n";
const QByteArray ECHOED = "0\rafter\r";

const QByteArray& flood()
{
    static const QByteArray bytes(FLOOD_BYTES, 'x');
    return bytes;
}

// Takes everything it is handed and counts it.
class Sink : public serial::SerialDeviceClient
{
public:
    void processIncomingData(QByteArray& buffer) override
    {
        taken += buffer.size();
        buffer.clear();
    }
    qint64 taken = 0;
};

void BM_PlainDrain(benchmark::State& state)
{
    nivra_test::UsbGadgetLine line;
    Sink sink;
    serial::SerialDevice device(line.slave(), 115200, &sink, 4096, true, 0);
    device.initialize();
    for (auto _ : state) {
        const qint64 wanted = sink.taken + flood().size();
        if (!line.write(flood())) {
            state.SkipWithError("the line took too long");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        while (sink.taken < wanted && timer.elapsed() < 10000)
            QCoreApplication::processEvents();
    }
}

void BM_SwitchEndlessLine(benchmark::State& state)
{
    const QString link = QString::fromLocal8Bit(qgetenv("NIVRA_ROOT")) + QStringLiteral("/dev/ttyGS0");
    nivra_test::UsbGadgetLine line(link);
    std::unique_ptr<brisko::ComSwitcher> switcher(new brisko::ComSwitcher);
    for (auto _ : state) {
        if (!line.write("IX" + flood() + "\r") || line.read(UNKNOWN.size(), 10000) != UNKNOWN) {
            state.SkipWithError("the switch did not answer the line's end");
            break;
        }
    }
}

void BM_RemoteEndlessLine(benchmark::State& state)
{
    nivra_test::UsbGadgetLine line;
    brisko::RemoteManager manager;
    manager.connectIpcClients();
    QByteArray none;
    manager.startRemoteManager(line.slave(), none);
    for (auto _ : state) {
        if (!line.write(flood() + "\rECHO after\r") || line.read(ECHOED.size(), 10000) != ECHOED) {
            state.SkipWithError("remote mode did not answer the next line");
            break;
        }
    }
}

BENCHMARK(BM_PlainDrain)->Iterations(ROUNDS)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchEndlessLine)->Iterations(ROUNDS)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteEndlessLine)->Iterations(ROUNDS)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("LOG4CPLUS_APPENDER", "NONE", 0);
    ::setenv("LOG4CPLUS_LOGGERS", "ALL:OFF", 0);
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    benchmark::Initialize(&argc, argv);
    nivra_bench::BenchRoot root;
    if (!root.isValid())
        return 1;
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string suffix = "/iterations:" + std::to_string(ROUNDS) + "/real_time";
    reporter.printRatio("BM_SwitchEndlessLine" + suffix, "BM_PlainDrain" + suffix,
                        "1 MiB line after 'I' through the line switch / plain drain");
    reporter.printRatio("BM_RemoteEndlessLine" + suffix, "BM_PlainDrain" + suffix,
                        "1 MiB line without CR in remote mode / plain drain");
    benchmark::Shutdown();
    return nivra_bench::Goals::exitStatus();
}
