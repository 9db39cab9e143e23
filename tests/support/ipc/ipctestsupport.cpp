#include "support/ipctestsupport.h"

#include "support/testapplication.h"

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
            events.clear();
            // Later copies of the probe may still be on their way.
            nivra_test::waitFor([] { return false; }, 50);
            events.clear();
            return true;
        }
    }
    return false;
}

} // namespace ipc_test
