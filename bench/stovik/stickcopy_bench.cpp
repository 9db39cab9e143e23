// Copies 64 screenshots of 1 MiB each to a stick directory as the copy jobs
// do: 1024-byte blocks through the progress sink (reports answered by the
// vantel stand-in), the locking sink and the file sink. The baseline is cp
// of the same files. The ratio and the number of progress reports per copy
// are the figures to watch.
#include "ipc/devicelockclient.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "paldo/lockingdatasink.h"
#include "stovik/filedatasink.h"
#include "stovik/progresssink.h"
#include "support/vantelstandin.h"

#include "bench/benchroot.h"
#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int FILE_COUNT = 64;
constexpr int FILE_SIZE = 1 << 20;
QString g_source;
QString g_target;
nivra_test::VantelStandIn* g_vantel = nullptr;
std::unique_ptr<ipc::IpcClient> g_client;
int g_reportsPerCopy = 0;

QString sourceFile(int i)
{
    return QStringLiteral("%1/shot%2.png").arg(g_source).arg(i);
}

bool copyThroughChain(stovik::ProgressSink& progress, ipc::DeviceLockClient& lockClient, const QString& source,
                      const QString& destination)
{
    // Declared before the locking sink, which holds a pointer to it, so that it is destroyed after
    // it.
    stovik::FileDataSink file(QStringLiteral("USB Stick Copy"));
    paldo::LockingDataSink locking(&file, paldo::LockingDataSink::DEFAULT_RENEWAL_PERIOD, &lockClient,
                                   ipc::LOCK_TYPE_WITHOUT_SCREEN);
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly) || !file.open(destination))
        return false;
    progress.setCurrentFile(destination);
    progress.setDataSink(&locking);
    char block[1024];
    bool ok = true;
    // A full file takes 1048576 / 1024 = 1024 passes, so one copy of 64 files makes 65536
    // transfers.
    for (qint64 length; ok && (length = input.read(block, sizeof(block))) > 0;)
        ok = progress.transfer(block, size_t(length));
    // The progress sink outlives this call but the locking sink does not; without this it would
    // keep a dangling pointer between files.
    progress.setDataSink(nullptr);
    return ok;
}

void BM_SinkChain(benchmark::State& state)
{
    for (auto _ : state) {
        const int before = g_vantel->progressReports().size();
        bool ok = true;
        nivra_test::runInWorker([&] {
            ipc::IpcClientTimeoutHandler handler(g_client.get());
            ipc::DeviceLockClient lockClient(&handler);
            // The total is 64 * 1048576 = 67108864 bytes, which fits the 32-bit argument.
            stovik::ProgressSink progress(&handler, 0, uint32_t(FILE_COUNT) * FILE_SIZE, FILE_COUNT);
            for (int i = 0; i < FILE_COUNT && ok; ++i)
                ok = copyThroughChain(progress, lockClient, sourceFile(i),
                                      QStringLiteral("%1/shot%2.png").arg(g_target).arg(i));
            progress.reportFinalizing();
        });
        if (!ok)
            state.SkipWithError("copy failed");
        g_reportsPerCopy = g_vantel->progressReports().size() - before;
    }
}

void BM_Cp(benchmark::State& state)
{
    QStringList args;
    for (int i = 0; i < FILE_COUNT; ++i)
        args << sourceFile(i);
    // cp with several sources needs the existing target directory as its last argument.
    args << g_target;
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("cp"), args) != 0)
            state.SkipWithError("cp failed");
    }
}

// Real time is used because the copying happens in a worker here and in a child process for cp,
// outside the main thread's CPU time. Iterations and UseRealTime also extend the reported names,
// which printRatio() must match exactly.
BENCHMARK(BM_SinkChain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const nivra_bench::BenchRoot root;
    if (!root.isValid())
        return 1;
    // The final 0 keeps a value already set in the environment.
    setenv("LOG4CPLUS_APPENDER", "CONSOLE", 0);
    setenv("LOG4CPLUS_LOGGERS", "file_data_sink_logger=WARN", 0);
    QCoreApplication app(argc, argv);
    g_source = root.path() + QStringLiteral("/screenshots");
    g_target = root.path() + QStringLiteral("/stick");
    QDir().mkpath(g_source);
    QDir().mkpath(g_target);
    const QByteArray content(FILE_SIZE, 's');
    for (int i = 0; i < FILE_COUNT; ++i) {
        QFile file(sourceFile(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
    }
    {
        nivra_test::VantelStandIn vantel;
        g_vantel = &vantel;
        g_client = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY);

        benchmark::Initialize(&argc, argv);
        nivra_bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        reporter.printRatio("BM_SinkChain/iterations:3/real_time", "BM_Cp/iterations:3/real_time",
                            "64 MiB through the sink chain / cp");
        std::printf("progress reports per 64 MiB copy: %d\n", g_reportsPerCopy);
        g_client.reset();
    }
    return nivra_bench::Goals::exitStatus();
}
