/*
 * Runs an IPC server inside the test process under meltra's identity. Each request that arrives
 * goes through answer(), which records it and replies only to a device-information request; others
 * stay unanswered. Tests can also push responses and events themselves, over the same server.
 */
#include "standinmeltra.h"

#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "support/temproot.h"

#include <QElapsedTimer>

#include <cstring>

namespace stovik_test {

StandInMeltra::StandInMeltra() : deviceInfoAnswer(deviceInfo(0)), m_server(new ipc::IpcServer())
{
    ipc::registerMetaTypes();
    m_server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_STOVIK,
                                  ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_TO_MELTRA).c_str());
    connect(m_server.get(), &ipc::IpcServer::requestReceived, this, &StandInMeltra::answer);
}

StandInMeltra::~StandInMeltra() = default;

QByteArray StandInMeltra::deviceInfo(uint32_t serialNumber)
{
    // Cleared as raw memory because the whole struct is copied out byte by byte: padding and unset
    // fields are then zero too.
    KOVA_RES_GET_DEVICE_INFO info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    info.serialNumber = serialNumber;
    return QByteArray(reinterpret_cast<const char*>(&info), int(sizeof(info)));
}

int StandInMeltra::requestCount(ipc::IPC_MSG id) const
{
    int count = 0;
    for (const ipc::IpcMessage& request : requests)
        count += request.getId() == id ? 1 : 0;
    return count;
}

void StandInMeltra::answer(const ipc::IpcMessage& request)
{
    // Recorded before the answer goes out, so a test that has seen the answer also finds the
    // request counted.
    requests.append(request);
    if (request.getId() == ipc::IPC_MSG_GET_DEVICE_INFO)
        sendResponse(request.getId(), deviceInfoAnswer);
}

bool StandInMeltra::sendResponse(ipc::IPC_MSG id, const QByteArray& payload)
{
    ipc::IpcMessage response(id, ipc::IPC_ORIGIN_SERVER_MELTRA);
    response.payload() = payload;
    return m_server->sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_STOVIK, response);
}

bool StandInMeltra::publishUntil(ipc::IPC_MSG id, const QByteArray& payload, const std::function<bool()>& done,
                                 int timeoutMs)
{
    ipc::IpcMessage event(id, ipc::IPC_ORIGIN_SERVER_MELTRA);
    event.payload() = payload;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Sent again after each wait of up to 200 ms, so a subscriber may get the same event
        // several times.
        m_server->publishMessage(event);
        if (nivra_test::waitFor(done, 200))
            return true;
    }
    // One last check, for a condition that came true as the time ran out.
    return done();
}

} // namespace stovik_test
