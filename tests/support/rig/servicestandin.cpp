#include "support/servicestandin.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/temproot.h"

#include <QElapsedTimer>

#include <stdexcept>
#include <vector>

namespace nivra_test {

namespace {

struct ClientEndpoint
{
    ipc::IPC_ORIGIN client;
    ipc::IPC_ENDPOINT responses;
};

struct ServiceEndpoints
{
    ipc::IPC_ORIGIN server;
    ipc::IPC_ENDPOINT requests;
    ipc::IPC_ENDPOINT events;
    std::vector<ClientEndpoint> clients;
};

// Which service answers which client identity on which endpoint, as the
// endpoint names say ("<client>-to-<server>").
const std::vector<ServiceEndpoints>& services()
{
    static const std::vector<ServiceEndpoints> table = {
        {ipc::IPC_ORIGIN_SERVER_MELTRA,
         ipc::ENDPOINT_REQUESTS_MELTRA,
         ipc::ENDPOINT_EVENTS_MELTRA,
         {{ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA},
          {ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER, ipc::ENDPOINT_RESPONSES_STATUS_MANAGER},
          {ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER, ipc::ENDPOINT_RESPONSES_SESSION_MANAGER},
          {ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_MELTRA},
          {ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO, ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA},
          {ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA},
          {ipc::IPC_ORIGIN_CLIENT_STOVIK, ipc::ENDPOINT_RESPONSES_STOVIK_TO_MELTRA},
          {ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY, ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_MELTRA},
          {ipc::IPC_ORIGIN_CLIENT_TOMREL, ipc::ENDPOINT_RESPONSES_TOMREL_TO_MELTRA}}},
        {ipc::IPC_ORIGIN_SERVER_VANTEL,
         ipc::ENDPOINT_REQUESTS_VANTEL,
         ipc::ENDPOINT_EVENTS_VANTEL,
         {{ipc::IPC_ORIGIN_CLIENT_STOVIK, ipc::ENDPOINT_RESPONSES_STOVIK_TO_VANTEL},
          {ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY, ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL},
          {ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO, ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL},
          {ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL}}},
        {ipc::IPC_ORIGIN_SERVER_VOLTIS,
         ipc::ENDPOINT_REQUESTS_VOLTIS,
         ipc::ENDPOINT_EVENTS_VOLTIS,
         {{ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_VOLTIS},
          {ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VOLTIS}}},
        {ipc::IPC_ORIGIN_SERVER_STOVIK,
         ipc::ENDPOINT_REQUESTS_STOVIK,
         ipc::ENDPOINT_EVENTS_STOVIK,
         {{ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_STOVIK},
          {ipc::IPC_ORIGIN_CLIENT_VANTEL_MEMORY_SCREEN, ipc::ENDPOINT_RESPONSES_VANTEL_MEMORY_SCREEN_TO_STOVIK},
          {ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK}}},
        {ipc::IPC_ORIGIN_SERVER_BRISKO,
         ipc::ENDPOINT_REQUEST_BRISKO,
         ipc::ENDPOINT_EVENT_BRISKO,
         {{ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_BRISKO}}},
    };
    return table;
}

const ServiceEndpoints& endpointsOf(ipc::IPC_ORIGIN server)
{
    for (const ServiceEndpoints& service : services())
        if (service.server == server)
            return service;
    throw std::invalid_argument("not a service identity");
}

} // namespace

ServiceStandIn::ServiceStandIn(ipc::IPC_ORIGIN server) : m_origin(server), m_server(new ipc::IpcServer())
{
    const ServiceEndpoints& service = endpointsOf(server);
    ipc::registerMetaTypes();
    m_server->bindEndpoints(server, ipc::localEndpoint(service.requests).c_str(),
                            ipc::localEndpoint(service.events).c_str());
    for (const ClientEndpoint& client : service.clients)
        m_server->addResponseEndpoint(client.client, ipc::localEndpoint(client.responses).c_str());
    QObject::connect(m_server.get(), &ipc::IpcServer::requestReceived, m_server.get(),
                     [this](const ipc::IpcMessage& request) { receive(request); });
}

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
    m_requests.append(request);
    const auto entry = m_answers.constFind(int(request.getId()));
    if (entry == m_answers.constEnd())
        return;
    ipc::IpcMessage response(request.getId(), m_origin);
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
        if (waitFor(done, 100))
            return true;
    }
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
    return waitFor([&] { return requestCount(id) >= count; }, timeoutMs);
}

} // namespace nivra_test
