#pragma once

// Stands in for meltra towards webrin: binds meltra's endpoints, answers the
// buffers' initial requests from the records it holds and publishes events.

#include "ipc/ipcmessage.h"
#include "ipc/ipcserver.h"
#include "kova/kovastructures.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"

#include <QList>
#include <QObject>

#include <memory>

namespace webrin_test {

// A plausible three-phase live record: 230.1/231.2/229.8 V, 12.5/11.75/
// 10.25 A, 50.02 Hz, THD and powers with power factor 0.95.
KOVA_METERS_ENERGY scenarioLiveRecord();

class FakeMeltra : public QObject
{
    Q_OBJECT

public:
    FakeMeltra();
    ~FakeMeltra() override;

    // Publishes `id` with `record` until `done` holds (a subscriber misses
    // what is published before its subscription has arrived).
    template <class T, class Pred>
    bool publishUntil(ipc::IPC_MSG id, const T& record, Pred done, int timeoutMs = 5000);
    template <class Pred>
    bool publishSessionUntil(ipc::IPC_MSG id, const session::LoggingSession& session, Pred done,
                             int timeoutMs = 5000);

    KOVA_RES_GET_DEVICE_INFO deviceInfo{};
    KOVA_DSP_CONFIG dspConfig;
    KOVA_DSP_PROBE_CONFIG probeConfig;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig;
    KOVA_METERS_ENERGY live;
    session::LoggingSession loggingSession;
    QList<ipc::IPC_MSG> requests;

private:
    void answer(const ipc::IpcMessage& request);
    bool repeatUntil(const std::function<void()>& publish, const std::function<bool()>& done, int timeoutMs);

    std::unique_ptr<ipc::IpcServer> m_server;
};

template <class T, class Pred>
bool FakeMeltra::publishUntil(ipc::IPC_MSG id, const T& record, Pred done, int timeoutMs)
{
    return repeatUntil([this, id, record] { m_server->publishEvent(id, record); }, done, timeoutMs);
}

template <class Pred>
bool FakeMeltra::publishSessionUntil(ipc::IPC_MSG id, const session::LoggingSession& session, Pred done,
                                     int timeoutMs)
{
    return repeatUntil([this, id, &session] { m_server->publishEventSerialized(id, session); }, done, timeoutMs);
}

} // namespace webrin_test
