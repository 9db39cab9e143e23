// The PC data transfer's throughput: a 64 MiB screenshot downloaded from
// the engine (real consumer, lock server of a stand-in vantel) over
// loopback TCP, and as the baseline the same bytes sent over a plain
// loopback socket in 65535-byte writes. Prints both, their ratio and the
// growth of the process's peak memory during the downloads.
#include "engine/boostcommunicationserver.h"
#include "engine/boosttcphandler.h"
#include "engine/paldoframing.h"
#include "engine/paldoprotocolfactory.h"
#include "ipc/devicelockclient.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "paldo/paldoconsumerfactory.h"
#include "paldo/paldostructures.h"
#include "shared/common.h"
#include "support/temproot.h"
#include "support/vantelstandin.h"

#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 FILE_SIZE = 64ll * 1024 * 1024;

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int connectTo(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Reads `count` bytes, keeping the last 32; turns the event loop meanwhile
// (the lock server lives on it).
bool drain(int fd, qint64 count, QByteArray* head = nullptr)
{
    static char buffer[1 << 20];
    while (count > 0) {
        const ssize_t n = ::recv(fd, buffer, size_t(std::min<qint64>(count, sizeof(buffer))), 0);
        if (n > 0) {
            if (head && head->size() < 32)
                head->append(buffer, int(std::min<ssize_t>(n, 32 - head->size())));
            count -= n;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        QCoreApplication::processEvents();
        ::usleep(100);
    }
    return true;
}

QByteArray request(uint16_t type, const QByteArray& fields = QByteArray())
{
    QByteArray bytes(32, '\0');
    bytes[0] = char(0x0B);
    bytes[1] = char(0xBA);
    bytes[2] = char(type & 0xFF);
    bytes[3] = char(type >> 8);
    bytes.replace(8, fields.size(), fields);
    return bytes.left(32);
}

struct Engine
{
    Engine()
    {
        // Written in pieces: the peak memory must not hold the file already.
        root.writeFile(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-bench.png"), QByteArray());
        QFile file(root(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-bench.png")));
        file.open(QIODevice::WriteOnly);
        const QByteArray piece(1 << 20, 'p');
        for (qint64 written = 0; written < FILE_SIZE; written += piece.size())
            file.write(piece);
        file.close();
        struct stat info;
        ::stat(
            QFile::encodeName(root(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-bench.png"))).constData(),
            &info);
        handle = uint32_t(info.st_ino);
        vantelClient = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        vantelHandler.reset(new ipc::IpcClientTimeoutHandler(vantelClient.get()));
        meltraClient.reset(new ipc::IpcClient(false));
        meltraClient->connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO,
                                      ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                      ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA).c_str(),
                                      ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        meltraHandler.reset(new ipc::IpcClientTimeoutHandler(meltraClient.get()));
        lockClient.reset(new DeviceLockClient(vantelHandler.get()));
        factory.reset(new PALDOConsumerFactory(lockClient.get(), meltraHandler.get(), true));
        tcp = new BoostTcpHandler(server, 0, new PALDOProtocolFactory(*factory), 3);
        server.enroll(tcp);
        thread.reset(QThread::create([this] { server.run(); }));
        thread->start();
    }
    ~Engine()
    {
        server.stop();
        while (!thread->wait(20))
            QCoreApplication::processEvents();
    }

    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    std::unique_ptr<ipc::IpcClient> vantelClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> vantelHandler;
    std::unique_ptr<ipc::IpcClient> meltraClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> meltraHandler;
    std::unique_ptr<DeviceLockClient> lockClient;
    std::unique_ptr<PALDOConsumerFactory> factory;
    BoostCommunicationServer server;
    BoostTcpHandler* tcp = nullptr;
    std::unique_ptr<QThread> thread;
    uint32_t handle = 0;
};

Engine* g_engine = nullptr;
long g_peakBefore = 0;
long g_peakAfter = 0;

void BM_EngineScreenshotDownload(benchmark::State& state)
{
    const qint64 chunks = (FILE_SIZE + ALDO_SCREENSHOT_CHUNK - 1) / ALDO_SCREENSHOT_CHUNK;
    const qint64 streamed = FILE_SIZE + chunks * 16 + 64;
    g_peakBefore = peakKiB();
    for (auto _ : state) {
        const int fd = connectTo(g_engine->tcp->port());
        uint32_t handle = g_engine->handle;
        const QByteArray requests = request(paldo_framing::REQUEST_LOCK, QByteArray("\x01", 1)) +
                                    request(paldo_framing::REQUEST_DOWNLOAD,
                                            QByteArray(16, '\0') + QByteArray(reinterpret_cast<char*>(&handle), 4));
        QByteArray lockReply;
        if (fd < 0 || ::send(fd, requests.constData(), size_t(requests.size()), 0) != requests.size() ||
            !drain(fd, 32, &lockReply) || !drain(fd, 32 + streamed)) {
            state.SkipWithError("download failed");
        }
        ::close(fd);
    }
    g_peakAfter = peakKiB();
    state.SetBytesProcessed(int64_t(state.iterations()) * FILE_SIZE);
}

void BM_PlainSocketSend(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener, 4);
    socklen_t size = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const QByteArray chunk(65535, 'p');
    for (auto _ : state) {
        std::thread sender([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            for (qint64 left = FILE_SIZE; left > 0;) {
                const ssize_t n = ::send(fd, chunk.constData(), size_t(std::min<qint64>(left, chunk.size())), 0);
                if (n <= 0)
                    break;
                left -= n;
            }
            ::close(fd);
        });
        const int fd = connectTo(ntohs(address.sin_port));
        if (!drain(fd, FILE_SIZE))
            state.SkipWithError("send failed");
        ::close(fd);
        sender.join();
    }
    ::close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * FILE_SIZE);
}

BENCHMARK(BM_EngineScreenshotDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketSend)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Engine engine;
    g_engine = &engine;
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_EngineScreenshotDownload/real_time", "BM_PlainSocketSend/real_time",
                        "64 MiB screenshot through the engine / plain socket send");
    std::printf("Peak memory growth during the downloads: %ld KiB for a %lld KiB file\n", g_peakAfter - g_peakBefore,
                FILE_SIZE / 1024);
    g_engine = nullptr;
    return 0;
}
