// Round trip of one emulated key press: a client under brisko's remote
// identity asks the GUI (application object, request manager, main window
// on the meter screen, offscreen) and waits for the 2-byte answer; the
// baseline is a bare PUSH/PULL request and answer on the same transport.
// Prints both and their ratio.
#include "ipc/defaultresponse.h"
#include "ipc/emulateevent.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"

#include "bench/benchroot.h"
#include "bench/plainzmqroundtrip.h"
#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One client under brisko's remote identity for the whole run, as brisko
// has one: a client made anew for each of the benchmark library's passes
// would measure its own connection each time.
ipc::IpcClient* remote = nullptr;

ipc::EMULATE_KEY_EVENT upKey()
{
    ipc::EMULATE_KEY_EVENT key{};
    key.type = QEvent::KeyPress;
    key.key = Qt::Key_Up;
    return key;
}

bool roundTrip(int timeoutMs)
{
    ipc::DEFAULT_RESPONSE answer{};
    return remote->sendSynchronousRequest(ipc::IPC_MSG_EMULATE_KEY, upKey(), timeoutMs) &&
           remote->getSynchronousResponseData(answer) && answer.status == 0;
}

// Until the GUI answers a key: its start, the connections of both sockets
// and the first passes of its loop are not measured. A key sent before the
// answer socket had its peer may go unanswered; it is sent again.
bool waitUntilTheGuiAnswers()
{
    QElapsedTimer waiting;
    waiting.start();
    while (!roundTrip(int(ipc::IpcClient::MINIMUM_SYNCHRONOUS_TIMEOUT_MS))) {
        if (waiting.hasExpired(60000))
            return false;
    }
    return true;
}

void BM_EmulatedKeyRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        if (!roundTrip(3000))
            state.SkipWithError("no answer");
    }
}

void BM_PlainZmqRoundTrip(benchmark::State& state)
{
    const char request[20] = {27, 0, 0, 0, 10, 0, 0, 0, 6, 0, 0, 0, 0x13, 0, 0, 0x01, 0, 0, 0, 0};
    const char response[10] = {27, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    nivra_bench::plainZmqRoundTrip(state, request, sizeof(request), response, sizeof(response));
}

BENCHMARK(BM_EmulatedKeyRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainZmqRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const nivra_bench::BenchRoot root;
    if (!root.isValid())
        return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LOG4CPLUS_APPENDER", "CONSOLE", 0);
    setenv("VANTEL_MEMORY_LIMIT_BYTES", "0", 1);
    int result = 0;
    {
        nivra_ui::NivraCoreApplication app(argc, argv);
        app.initialize();
        nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::getInstance();
        window->show();
        window->requestInstrumentMode(nivra_ui::FrontPanelManager::MODE_METER);
        QWidget* view = window->getCurrentView();
        QApplication::setActiveWindow(view);
        view->setFocus();

        ipc::IpcClient client(true);
        client.connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE,
                               ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                               ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL).c_str(),
                               ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
        remote = &client;
        if (!waitUntilTheGuiAnswers()) {
            std::fprintf(stderr, "The GUI did not answer an emulated key within 60 s.\n");
            return 1;
        }

        benchmark::Initialize(&argc, argv);
        nivra_bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        const double ours = reporter.time("BM_EmulatedKeyRoundTrip");
        const double plain = reporter.time("BM_PlainZmqRoundTrip");
        if (ours > 0 && plain > 0)
            std::printf("Emulated key round trip: %.1f us, plain libzmq round trip: %.1f us, ratio %.2f\n", ours, plain,
                        ours / plain);
        else
            result = 1;
    }
    return result;
}
