#pragma once

// meltra as webrin sees it: a stand-in for meltra that answers the buffers'
// initial requests from the records it holds (read when a request comes, so
// a test may change them first) and publishes events.

#include "kova/kovastructures.h"
#include "session/loggingsession.h"
#include "support/recordimage.h"
#include "support/servicestandin.h"
#include "system/instrumentconfig.h"

namespace webrin_test {

// A plausible three-phase live record: 230.1/231.2/229.8 V, 12.5/11.75/
// 10.25 A, 50.02 Hz, THD and powers with power factor 0.95.
kova::KOVA_METERS_ENERGY scenarioLiveRecord();

class FakeMeltra : public nivra_test::ServiceStandIn
{
public:
    FakeMeltra();

    // Publishes `id` with `record` until `done` holds (a subscriber misses
    // what is published before its subscription has arrived).
    template <class T, class Pred> bool publishUntil(ipc::IPC_MSG id, const T& record, Pred done, int timeoutMs = 5000)
    {
        return ServiceStandIn::publishUntil(id, nivra_test::imageOf(record), done, timeoutMs);
    }
    template <class Pred>
    bool publishSessionUntil(ipc::IPC_MSG id, const session::LoggingSession& session, Pred done, int timeoutMs = 5000)
    {
        ipc::IpcMessage message(id, origin());
        message.appendSerialized(session);
        return ServiceStandIn::publishUntil(id, message.getPayload(), done, timeoutMs);
    }

    kova::KOVA_RES_GET_DEVICE_INFO deviceInfo{};
    kova::KOVA_DSP_CONFIG dspConfig;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig;
    kova::KOVA_METERS_ENERGY live;
    session::LoggingSession loggingSession;

private:
    template <class T> void answerFrom(ipc::IPC_MSG id, const T* record)
    {
        answerWith(id, [record](const ipc::IpcMessage&, QByteArray& payload) {
            payload = nivra_test::imageOf(*record);
            return true;
        });
    }
};

} // namespace webrin_test
