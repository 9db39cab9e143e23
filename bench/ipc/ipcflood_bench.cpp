// Each service's resident memory under a flood of requests on its request
// socket from a client of the same user, sent as fast as the socket takes
// them (see support/requestflood.h: requests the service queues, requests
// from an unknown identity, 64 KiB requests): quiet before, the largest
// reading during 3 s of flood, and 2 s after it ended. Then the same with
// requests the service answers from a client that connects to its answer
// endpoint and never reads. meltra runs on the DSP board simulator, vantel
// offscreen; all five run at once, each flooded in turn. Then vantel's
// memory while meltra is flooded in vantel's name, so that meltra answers
// vantel, with a busy loop on every core (vantel takes its answers in more
// slowly than meltra answers). Last, stovik's
// firmware information with a package on the stick: one client keeps its
// whole share of requests waiting while a second one asks, and the bench
// counts the flooder's answers that came before the second one's.
#include "bench/programwatch.h"
#include "ipc/clientrequestqueue.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "support/firmwarepackage.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/requestflood.h"

#include <zmq.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using nivra_bench::ProgramWatch;

constexpr int QUIET_MS = 2000;
constexpr int FLOOD_MS = 3000;
constexpr int AFTER_MS = 2000;
constexpr qint64 PADDING_BYTES = 16 * 1024 * 1024;

struct Service
{
    const char* name;
    ipc::IPC_ORIGIN server;
    // A request it answers, carrying nothing.
    ipc::IPC_MSG answered;
};

// A peer of an answer endpoint that takes one answer in and then no more:
// what it is sent stays with the service.
class NeverReader
{
public:
    explicit NeverReader(const std::string& responses) : m_socket(m_context, zmq::socket_type::pull)
    {
        m_socket.set(zmq::sockopt::linger, 0);
        m_socket.set(zmq::sockopt::rcvhwm, 1);
        m_socket.set(zmq::sockopt::rcvbuf, 4096);
        m_socket.connect(responses);
    }

private:
    zmq::context_t m_context{1};
    zmq::socket_t m_socket;
};

// A flood of requests the service answers, while a busy loop runs on
// every core.
class FloodOnBusyCores
{
public:
    FloodOnBusyCores(const std::string& requests, ipc::IPC_MSG id, ipc::IPC_ORIGIN origin)
        : m_flood(requests, id, origin, true)
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            m_busy.emplace_back([this] {
                while (!m_stop) {
                }
            });
    }

    ~FloodOnBusyCores()
    {
        m_stop = true;
        for (std::thread& thread : m_busy)
            thread.join();
    }

    long long sent() const { return m_flood.sent(); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_busy;
    nivra_test::RequestFlood m_flood;
};

struct Memory
{
    double quiet = 0;
    double peak = 0;
    double after = 0;
    long long sent = 0;
};

// Quiet, the largest reading while `flood` lasts FLOOD_MS, and AFTER_MS
// after it ended.
template <class Flood>
Memory measure(const ProgramWatch& watch, const QString& program, const Flood& startFlood)
{
    Memory memory;
    memory.quiet = watch.residentMiB(program);
    memory.peak = memory.quiet;
    {
        const auto flood = startFlood();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < FLOOD_MS) {
            watch.runEventsFor(100);
            memory.peak = std::max(memory.peak, watch.residentMiB(program));
        }
        memory.sent = flood->sent();
    }
    watch.runEventsFor(AFTER_MS);
    memory.after = watch.residentMiB(program);
    return memory;
}

void print(const char* name, const char* what, const Memory& memory)
{
    std::printf("%-7s %-13s resident %6.1f MiB quiet, %6.1f MiB at most during %d s of flood (+%.1f MiB, %lld "
                "requests sent), %6.1f MiB %d s after\n",
                name, what, memory.quiet, memory.peak, FLOOD_MS / 1000, memory.peak - memory.quiet, memory.sent,
                memory.after, AFTER_MS / 1000);
}

// One client keeps its whole share of firmware-information requests
// waiting at stovik; a second client asks ROUNDS times meanwhile. Prints
// how many of the flooder's answers came between the second client's
// request and its answer, and how long one request takes when quiet.
void stovikTurns(const ProgramWatch& watch)
{
    constexpr int ROUNDS = 5;
    const std::string requests = ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK);
    const std::string events = ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK);
    ipc::IpcClient flooder(true);
    ipc::IpcClient second(true);
    flooder.connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, requests.c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK).c_str(),
                            events.c_str());
    second.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, requests.c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_STOVIK).c_str(), events.c_str());
    int flooderAnswers = 0;
    int secondAnswers = 0;
    ipc::FW_INFO info{};
    QObject::connect(&second, &ipc::IpcClient::responseReceived, [&](const ipc::IpcMessage& answer) {
        ++secondAnswers;
        answer.readRecord(info);
    });

    // Quiet: one request on its own, once the stick's own check is over
    // (until then the answer is "busy").
    QElapsedTimer timer;
    qint64 quietMs = 0;
    for (int i = 0; i < 60 && (i == 0 || info.status == ipc::FW_STATUS_BUSY); ++i) {
        if (i > 0)
            watch.runEventsFor(500);
        timer.start();
        second.postRequest(ipc::IPC_MSG_GET_FW_INFO);
        watch.waitFor([&] { return secondAnswers != i; }, 120000);
        quietMs = timer.elapsed();
    }
    std::printf("stovik  turns         one firmware information alone: %lld ms (status %d)\n",
                static_cast<long long>(quietMs), int(info.status));
    secondAnswers = 0;

    // The flooder asks again as each answer comes, so its share stays full.
    const int share = ipc::ClientRequestQueue::DEFAULT_MAX_PER_CLIENT;
    // A request that finds a device job running is answered "busy" at
    // once; only the others unpacked the package.
    int flooderUnpacked = 0;
    QObject::connect(&flooder, &ipc::IpcClient::responseReceived, [&](const ipc::IpcMessage& answer) {
        ++flooderAnswers;
        ipc::FW_INFO flooded{};
        answer.readRecord(flooded);
        if (flooded.status != ipc::FW_STATUS_BUSY)
            ++flooderUnpacked;
        flooder.postRequest(ipc::IPC_MSG_GET_FW_INFO);
    });
    for (int i = 0; i <= share; ++i)
        flooder.postRequest(ipc::IPC_MSG_GET_FW_INFO);
    for (int round = 0; round < ROUNDS; ++round) {
        const int before = flooderAnswers;
        watch.waitFor([&] { return flooderAnswers >= before + 2; }, int(600000 - timer.elapsed()));
        const int asked = flooderAnswers;
        const int askedUnpacked = flooderUnpacked;
        timer.start();
        second.postRequest(ipc::IPC_MSG_GET_FW_INFO);
        watch.waitFor([&] { return secondAnswers != round; }, 600000);
        std::printf("stovik  turns         a second client waited %5lld ms for its firmware information during "
                    "the flood; %d of the flooder's answers came in between (%d unpacked, the rest busy)\n",
                    static_cast<long long>(timer.elapsed()), flooderAnswers - asked, flooderUnpacked - askedUnpacked);
    }
}

// All five services flooded in turn, then stovik's turns; 1 when the stick
// could not be plugged.
int run()
{
    nivra_test::InstrumentRig rig;
    ProgramWatch watch;
    const auto start = [&](const QString& name, bool started) {
        watch.add(name, rig.program(name).process(), started);
    };
    start(QStringLiteral("dspsim"), rig.startSimulator());
    start(QStringLiteral("meltra"), rig.startMeltra());
    start(QStringLiteral("voltis"), rig.start(QStringLiteral("voltis")));
    start(QStringLiteral("stovik"), rig.start(QStringLiteral("stovik")));
    start(QStringLiteral("brisko"), rig.start(QStringLiteral("brisko"), {},
                                              {QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort())}));
    start(QStringLiteral("vantel"),
          rig.start(QStringLiteral("vantel"), {},
                    {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                     QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")}));
    watch.runEventsFor(QUIET_MS);

    const Service services[] = {{"meltra", ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::IPC_MSG_GET_INSTRUMENT_CONFIG},
                                {"vantel", ipc::IPC_ORIGIN_SERVER_VANTEL, ipc::IPC_MSG_GET_SCREEN_SHOT},
                                {"stovik", ipc::IPC_ORIGIN_SERVER_STOVIK, ipc::IPC_MSG_GET_FW_INFO},
                                {"voltis", ipc::IPC_ORIGIN_SERVER_VOLTIS, ipc::IPC_MSG_GET_BATTERY_STATUS},
                                {"brisko", ipc::IPC_ORIGIN_SERVER_BRISKO, ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS}};
    for (const Service& service : services) {
        const QString program = QString::fromLatin1(service.name);
        const ipc::ServerEndpoints* endpoints = ipc::serverEndpoints(service.server);
        // An identity the service answers; its answers, if any, go to the
        // last client of the table, which is not this bench.
        const ipc::ServerEndpoints::Client& client = endpoints->clients.back();
        const std::string requests = ipc::localEndpoint(endpoints->requests);
        const Memory flooded = measure(watch, program, [&] {
            return std::make_unique<nivra_test::RequestFlood>(requests, ipc::IPC_MSG_GET_DSP_STATUS, client.origin);
        });
        print(service.name, "", flooded);
        // Now the answers go to this bench too, which never reads them.
        const NeverReader reader(ipc::localEndpoint(client.responses));
        const Memory unread = measure(watch, program, [&] {
            return std::make_unique<nivra_test::RequestFlood>(requests, service.answered, client.origin);
        });
        print(service.name, "never reading", unread);
    }

    const Memory answered = measure(watch, QStringLiteral("vantel"), [] {
        return std::make_unique<FloodOnBusyCores>(ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA),
                                                  ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    });
    print("vantel", "meltra's answers", answered);

    // The second client's and the flooder's identities are the GUI's and
    // the remote line's: those two programs end first.
    for (const QString& name : {QStringLiteral("vantel"), QStringLiteral("brisko")}) {
        watch.remove(name);
        rig.stop(name);
    }
    const QString stick = rig.root()(QStringLiteral("/stick"));
    nivra_test::makeFirmwarePackage(stick);
    // A package of some size, so that each request takes a while to unpack
    // it as it does on the instrument: the flooder's answers are then
    // counted one by one, none still on its way when the second one asks.
    QTemporaryDir staging;
    const QString padding = staging.filePath(QStringLiteral("4719_firmware/padding.bin"));
    QDir().mkpath(QFileInfo(padding).path());
    {
        QFile file(padding);
        QFile random(QStringLiteral("/dev/urandom"));
        if (file.open(QIODevice::WriteOnly) && random.open(QIODevice::ReadOnly))
            file.write(random.read(PADDING_BYTES));
    }
    QProcess zip;
    zip.setWorkingDirectory(staging.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"),
                                      stick + QStringLiteral("/Tarvo4719/4719_firmware_2.0.zip"),
                                      QStringLiteral("4719_firmware/padding.bin")});
    zip.waitForFinished(60000);
    if (QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), stick}) != 0) {
        std::printf("ipcflood_bench: the stick could not be plugged\n");
        return 1;
    }
    stovikTurns(watch);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const ProgramWatch::Gone& gone) {
        std::fprintf(stderr, "ipcflood_bench: %s\n", gone.what());
        return 1;
    }
}
