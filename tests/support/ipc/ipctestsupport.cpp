#include "support/ipctestsupport.h"

#include "support/testapplication.h"

#include <algorithm>

namespace ipc_test {

void ensureApplication()
{
    nivra_test::ensureApplication();
    ipc::registerMetaTypes();
}

IpcPair::IpcPair(bool processEventsWhileWaiting)
{
    ensureApplication();
    server.reset(new ipc::IpcServer);
    server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, endpoints.requests.c_str(), endpoints.events.c_str());
    server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_VANTEL, endpoints.responses.c_str());
    client.reset(new ipc::IpcClient(processEventsWhileWaiting));
    client->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, endpoints.requests.c_str(), endpoints.responses.c_str(),
                            endpoints.events.c_str());
    QObject::connect(server.get(), &ipc::IpcServer::requestReceived,
                     [this](const ipc::IpcMessage& m) { requests.append(m); });
    QObject::connect(client.get(), &ipc::IpcClient::responseReceived,
                     [this](const ipc::IpcMessage& m) { responses.append(m); });
    QObject::connect(client.get(), &ipc::IpcClient::eventPublished,
                     [this](const ipc::IpcMessage& m) { events.append(m); });
}

IpcPair::~IpcPair()
{
    client.reset();
    server.reset();
}

bool IpcPair::waitForSubscription(ipc::IPC_MSG probe)
{
    for (int i = 0; i < 250; ++i) {
        server->publishSimpleEvent(probe);
        if (nivra_test::waitFor([&] { return !events.isEmpty(); }, 20)) {
            // Later copies of the probe may still be on their way, for as
            // long as a busy machine holds them. One publisher's events
            // reach a subscriber in order, so once a copy marked as the
            // last has come, none is left behind it.
            const quint32 last = 0x4c415354;
            const QByteArray marked(reinterpret_cast<const char*>(&last), sizeof last);
            server->publishEvent(probe, last);
            const bool fenced = nivra_test::waitFor(
                [&] {
                    return std::any_of(events.begin(), events.end(),
                                       [&](const ipc::IpcMessage& m) { return m.getPayload() == marked; });
                },
                30000);
            events.clear();
            return fenced;
        }
    }
    return false;
}

} // namespace ipc_test
