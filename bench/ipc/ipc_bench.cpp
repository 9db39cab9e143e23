// Round trip of one request and its 2-byte answer: through the messaging's
// server and client (synchronous request, answer from the server's signal)
// and, as the baseline, through two bare PUSH/PULL pairs on the same
// transport. Prints both and their ratio.
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"

#include "bench/benchroot.h"
#include "bench/plainzmqroundtrip.h"
#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The answer's payload: the server sends it and the client copies it back out, so both sides share
// this layout.
struct DefaultResponse
{
    uint16_t status;
};

// Server and client live in this one process. The client is declared later, so it goes first when
// the function ends.
void BM_IpcServerClientRoundTrip(benchmark::State& state)
{
    ipc::IpcServer server;
    server.bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                         ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    // Has to name the same origin and endpoint that the client passes to connectToServer below, or
    // the answers would not reach it.
    server.addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                               ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str());
    // Each request is answered from within the signal, to the origin and with the id it came with.
    // The lambda holds the server by reference, which is sound because the connection ends with
    // the server.
    QObject::connect(&server, &ipc::IpcServer::requestReceived, [&server](const ipc::IpcMessage& request) {
        server.sendResponse(request.getOrigin(), request.getId(), DefaultResponse{0});
    });
    ipc::IpcClient client(true);
    client.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    DefaultResponse answer{};
    for (auto _ : state) {
        // The data is fetched only if the request succeeded; either failure marks the benchmark as
        // failed.
        if (!client.sendSynchronousRequest(ipc::IPC_MSG_RESET_STATE, 3000) || !client.getSynchronousResponseData(answer))
            state.SkipWithError("no answer");
    }
}

void BM_PlainZmqRoundTrip(benchmark::State& state)
{
    // Eight bytes go out and ten come back, the answer being longer by the two bytes of
    // DefaultResponse.
    const char request[8] = {25, 0, 0, 0, 6, 0, 0, 0};
    const char response[10] = {25, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    nivra_bench::plainZmqRoundTrip(state, request, sizeof(request), response, sizeof(response));
}

BENCHMARK(BM_IpcServerClientRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainZmqRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so it outlives the application and everything the benchmarks open.
    const nivra_bench::BenchRoot root;
    if (!root.isValid())
        return 1;
    // The final 0 keeps an appender already set in the environment.
    setenv("LOG4CPLUS_APPENDER", "CONSOLE", 0);
    QCoreApplication app(argc, argv);
    ipc::registerMetaTypes();

    benchmark::Initialize(&argc, argv);
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.time("BM_IpcServerClientRoundTrip");
    const double plain = reporter.time("BM_PlainZmqRoundTrip");
    // Both times must be above zero, which also rules out dividing by zero. Times of 120 and 60
    // would print a ratio of 2.00.
    if (ours > 0 && plain > 0)
        std::printf("IPC round trip: %.1f us, plain libzmq round trip: %.1f us, ratio %.2f\n", ours, plain,
                    ours / plain);
    return nivra_bench::Goals::exitStatus();
}
