// Each service's resident memory under a flood of requests on its request
// socket from a client of the same user, sent as fast as the socket takes
// them (see support/requestflood.h: requests the service queues, requests
// from an unknown identity, 64 KiB requests): quiet before, the largest
// reading during 3 s of flood, and 2 s after it ended. meltra runs on the
// DSP board simulator, vantel offscreen; all five run at once, each flooded
// in turn.
#include "bench/processmemory.h"
#include "ipc/ipcendpoints.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/requestflood.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

using nivra_bench::residentMiB;
using nivra_bench::runEventsFor;

constexpr int QUIET_MS = 2000;
constexpr int FLOOD_MS = 3000;
constexpr int AFTER_MS = 2000;

struct Service
{
    const char* name;
    ipc::IPC_ORIGIN server;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    nivra_test::InstrumentRig rig;
    const char* failed = nullptr;
    if (!rig.startSimulator() || !rig.startMeltra())
        failed = "meltra";
    else if (!rig.start(QStringLiteral("voltis")))
        failed = "voltis";
    else if (!rig.start(QStringLiteral("stovik")))
        failed = "stovik";
    else if (!rig.start(QStringLiteral("brisko"), {},
                        {QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort())}))
        failed = "brisko";
    else if (!rig.start(QStringLiteral("vantel"), {},
                        {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                         QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")}))
        failed = "vantel";
    if (failed) {
        std::printf("ipcflood_bench: %s did not start\n", failed);
        return 1;
    }
    runEventsFor(QUIET_MS);

    const Service services[] = {{"meltra", ipc::IPC_ORIGIN_SERVER_MELTRA},
                                {"vantel", ipc::IPC_ORIGIN_SERVER_VANTEL},
                                {"stovik", ipc::IPC_ORIGIN_SERVER_STOVIK},
                                {"voltis", ipc::IPC_ORIGIN_SERVER_VOLTIS},
                                {"brisko", ipc::IPC_ORIGIN_SERVER_BRISKO}};
    for (const Service& service : services) {
        nivra_test::ChildProcess& program = rig.program(QString::fromLatin1(service.name));
        const ipc::ServerEndpoints* endpoints = ipc::serverEndpoints(service.server);
        // An identity the service answers; its answers, if any, go to the
        // last client of the table, which is not this bench.
        const ipc::IPC_ORIGIN origin = endpoints->clients.back().origin;
        const double quiet = residentMiB(program.pid());
        double peak = quiet;
        long long sent = 0;
        {
            nivra_test::RequestFlood flood(ipc::localEndpoint(endpoints->requests), ipc::IPC_MSG_GET_DSP_STATUS,
                                           origin);
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < FLOOD_MS) {
                QThread::msleep(100);
                QCoreApplication::processEvents();
                peak = std::max(peak, residentMiB(program.pid()));
            }
            sent = flood.sent();
        }
        runEventsFor(AFTER_MS);
        const double after = residentMiB(program.pid());
        std::printf("%-7s resident %6.1f MiB quiet, %6.1f MiB at most during %d s of flood (+%.1f MiB, %lld "
                    "requests sent), %6.1f MiB %d s after%s\n",
                    service.name, quiet, peak, FLOOD_MS / 1000, peak - quiet, sent, after, AFTER_MS / 1000,
                    program.isRunning() ? "" : " (it has ended)");
    }
    return 0;
}
