#include "fakemeltra.h"

#include "model/buffers/modeldefaults.h"

namespace webrin_test {

kova::KOVA_METERS_ENERGY scenarioLiveRecord()
{
    kova::KOVA_METERS_ENERGY record = model::DEFAULT_METERS_ENERGY;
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
        // Phase A gives 230.1 V x 12.5 A = 2876.25 VA, of which 0.95 is active, about 2732 W. The
        // factor 0.3122 is the root of 1 - 0.95 squared, so the three powers fit together.
        record.apparentPower[i] = voltages[i] * currents[i];
        record.activePower[i] = 0.95f * record.apparentPower[i];
        record.nonActivePower[i] = 0.3122f * record.apparentPower[i];
        record.powerFactor[i] = 0.95f;
        total += record.apparentPower[i];
    }
    // Index 3 holds the total. The phases share one power factor, so the same factors apply to the
    // sum.
    record.apparentPower[3] = total;
    record.activePower[3] = 0.95f * total;
    record.nonActivePower[3] = 0.3122f * total;
    record.powerFactor[3] = 0.95f;
    return record;
}

FakeMeltra::FakeMeltra()
    : ServiceStandIn(ipc::IPC_ORIGIN_SERVER_MELTRA)
    , dspConfig(kova::DEFAULT_DSP_CONFIG)
    , probeConfig(kova::DEFAULT_DSP_PROBE_CONFIG)
    , instrumentConfig(nivra_system::DEFAULT_INSTRUMENT_CONFIG)
    , live(scenarioLiveRecord())
{
    deviceInfo.serialNumber = 4719001u;
    answerFrom(ipc::IPC_MSG_GET_DEVICE_INFO, &deviceInfo);
    answerFrom(ipc::IPC_MSG_GET_DSP_CONFIG, &dspConfig);
    answerFrom(ipc::IPC_MSG_GET_DSP_PROBE_INFO, &probeConfig);
    answerFrom(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, &instrumentConfig);
    answerFrom(ipc::IPC_MSG_GET_MEASUREMENT, &live);
    answerWith(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, [this](const ipc::IpcMessage& request, QByteArray& payload) {
        ipc::IpcMessage answer(request.getId(), origin());
        answer.appendSerialized(loggingSession);
        payload = answer.getPayload();
        return true;
    });
}

} // namespace webrin_test
