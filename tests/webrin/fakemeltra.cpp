#include "fakemeltra.h"

#include "ipc/ipcendpoints.h"
#include "model/buffers/modeldefaults.h"
#include "support/temproot.h"

#include <QElapsedTimer>

namespace webrin_test {

KOVA_METERS_ENERGY scenarioLiveRecord()
{
    KOVA_METERS_ENERGY record = DEFAULT_METERS_ENERGY;
    record.timestamp = {500000000u, 0u};
    record.frequency = 50.02f;
    const float voltages[6] = {230.1f, 231.2f, 229.8f, 398.6f, 399.1f, 397.9f};
    const float currents[3] = {12.5f, 11.75f, 10.25f};
    const float thd[6] = {1.5f, 2.5f, 9.5f, 12.0f, 15.0f, 20.0f};
    for (int i = 0; i < 6; ++i) {
        record.voltage[i] = voltages[i];
        record.thd[i] = thd[i];
    }
    float total = 0.0f;
    for (int i = 0; i < 3; ++i) {
        record.current[i] = currents[i];
        record.apparentPower[i] = voltages[i] * currents[i];
        record.activePower[i] = 0.95f * record.apparentPower[i];
        record.nonActivePower[i] = 0.3122f * record.apparentPower[i];
        record.powerFactor[i] = 0.95f;
        total += record.apparentPower[i];
    }
    record.apparentPower[3] = total;
    record.activePower[3] = 0.95f * total;
    record.nonActivePower[3] = 0.3122f * total;
    record.powerFactor[3] = 0.95f;
    return record;
}

FakeMeltra::FakeMeltra()
    : dspConfig(DEFAULT_DSP_CONFIG)
    , probeConfig(DEFAULT_DSP_PROBE_CONFIG)
    , instrumentConfig(nivra_system::DEFAULT_INSTRUMENT_CONFIG)
    , live(scenarioLiveRecord())
    , m_server(new ipc::IpcServer())
{
    deviceInfo.serialNumber = 4719001u;
    ipc::registerMetaTypes();
    m_server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_TOMREL,
                                  ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_TOMREL_TO_MELTRA).c_str());
    connect(m_server.get(), &ipc::IpcServer::requestReceived, this, &FakeMeltra::answer);
}

FakeMeltra::~FakeMeltra() = default;

void FakeMeltra::answer(const ipc::IpcMessage& request)
{
    const ipc::IPC_MSG id = request.getId();
    const ipc::IPC_ORIGIN to = request.getOrigin();
    requests.append(id);
    switch (id) {
    case ipc::IPC_MSG_GET_DEVICE_INFO:
        m_server->sendResponse(to, id, deviceInfo);
        break;
    case ipc::IPC_MSG_GET_DSP_CONFIG:
        m_server->sendResponse(to, id, dspConfig);
        break;
    case ipc::IPC_MSG_GET_DSP_PROBE_INFO:
        m_server->sendResponse(to, id, probeConfig);
        break;
    case ipc::IPC_MSG_GET_INSTRUMENT_CONFIG:
        m_server->sendResponse(to, id, instrumentConfig);
        break;
    case ipc::IPC_MSG_GET_MEASUREMENT:
        m_server->sendResponse(to, id, live);
        break;
    case ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS:
        m_server->sendResponseSerialized(to, id, loggingSession);
        break;
    default:
        break;
    }
}

bool FakeMeltra::repeatUntil(const std::function<void()>& publish, const std::function<bool()>& done,
                             int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        publish();
        if (nivra_test::waitFor(done, 100))
            return true;
    }
    return done();
}

} // namespace webrin_test
