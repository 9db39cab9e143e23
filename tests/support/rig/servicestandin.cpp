/*
 * Plays the server side of one service for a test: incoming requests are kept in order and
 * answered from a table keyed by message id. The answer functions change only that table, so they
 * affect requests that arrive later. Counting, lookup and waiting read the kept list, which is
 * never cleared. Published events go straight to the server and touch neither.
 */
#include "support/servicestandin.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/temproot.h"

#include <QElapsedTimer>

#include <stdexcept>

namespace nivra_test {

ServiceStandIn::ServiceStandIn(ipc::IPC_ORIGIN server) : m_origin(server), m_server(new ipc::IpcServer())
{
    ipc::registerMetaTypes();
    m_server->bindServerEndpoints(server);
    QObject::connect(m_server.get(), &ipc::IpcServer::requestReceived, m_server.get(),
                     [this](const ipc::IpcMessage& request) { receive(request); });
}

// Defined here because the header only forward-declares IpcServer, and unique_ptr needs the
// complete type to delete it.
ServiceStandIn::~ServiceStandIn() = default;

void ServiceStandIn::answerPayload(ipc::IPC_MSG id, const QByteArray& payload)
{
    answerWith(id, [payload](const ipc::IpcMessage&, QByteArray& answer) {
        answer = payload;
        return true;
    });
}

void ServiceStandIn::answerWith(ipc::IPC_MSG id, Responder responder)
{
    m_answers.insert(int(id), std::move(responder));
}

void ServiceStandIn::stopAnswering(ipc::IPC_MSG id)
{
    m_answers.remove(int(id));
}

void ServiceStandIn::receive(const ipc::IpcMessage& request)
{
    // Kept before the lookup, so unanswered requests count too and a responder that calls
    // requestCount() already finds its own request included.
    m_requests.append(request);
    const auto entry = m_answers.constFind(int(request.getId()));
    if (entry == m_answers.constEnd())
        return;
    ipc::IpcMessage response(request.getId(), m_origin);
    // A responder that returns false may still send its answer later through server().
    if ((*entry)(request, response.payload()))
        m_server->sendResponseMessage(request.getOrigin(), response);
}

bool ServiceStandIn::publishPayload(ipc::IPC_MSG id, const QByteArray& payload)
{
    ipc::IpcMessage message(id, m_origin);
    message.payload() = payload;
    return publishMessage(message);
}

bool ServiceStandIn::publishMessage(const ipc::IpcMessage& message)
{
    return m_server->publishMessage(message);
}

bool ServiceStandIn::publishUntil(ipc::IPC_MSG id, const QByteArray& payload, const std::function<bool()>& done,
                                  int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        publishPayload(id, payload);
        // Each round publishes once and then gives `done` up to 100 ms, so a subscriber may
        // receive the same event several times.
        if (waitFor(done, 100))
            return true;
    }
    // Catches a condition met at the very end; with a timeout of 0 nothing is published and this
    // check alone decides.
    return done();
}

int ServiceStandIn::requestCount(ipc::IPC_MSG id) const
{
    int count = 0;
    for (const ipc::IpcMessage& request : m_requests)
        count += request.getId() == id;
    return count;
}

ipc::IpcMessage ServiceStandIn::lastRequest(ipc::IPC_MSG id) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it)
        if (it->getId() == id)
            return *it;
    return ipc::IpcMessage();
}

bool ServiceStandIn::waitForRequest(ipc::IPC_MSG id, int count, int timeoutMs) const
{
    // Counts from construction on: after one earlier request, waiting for the next one takes a
    // count of 2.
    return waitFor([&] { return requestCount(id) >= count; }, timeoutMs);
}

std::unique_ptr<ipc::IpcClient> ServiceStandIn::connectClient(ipc::IPC_ORIGIN own) const
{
    const ipc::ServerEndpoints* endpoints = ipc::serverEndpoints(m_origin);
    for (const ipc::ServerEndpoints::Client& client : endpoints->clients) {
        if (client.origin != own)
            continue;
        std::unique_ptr<ipc::IpcClient> result(new ipc::IpcClient(false));
        result->connectToServer(own, ipc::localEndpoint(endpoints->requests).c_str(),
                                ipc::localEndpoint(client.responses).c_str(),
                                ipc::localEndpoint(endpoints->events).c_str());
        return result;
    }
    throw std::invalid_argument("the service answers no such client");
}

} // namespace nivra_test
