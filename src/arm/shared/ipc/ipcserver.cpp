#include "ipc/ipcserver.h"

#include "ipc/ipcendpoints.h"
#include "ipc/zmqsupport.h"
#include "shared/logging.h"

#include <QMap>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

namespace ipc {

namespace {
const int RESPONSE_SEND_TIMEOUT_MS = 250;
} // namespace

struct IpcServer::Sockets
{
    zmq::context_t context{NUM_ZEROMQ_IO_THREADS};
    zmq::socket_t events{context, zmq::socket_type::pub};
    zmq::socket_t requests{context, zmq::socket_type::pull};
    QMap<IPC_ORIGIN, std::shared_ptr<zmq::socket_t>> responses;
    std::map<std::string, int> locks;
};

IpcServer::IpcServer()
    : m_ownOrigin(IPC_ORIGIN_NONE)
    , m_sockets(new Sockets)
    , m_requestNotifier(nullptr)
    , m_recheckScheduled(false)
{
    configureSocket(m_sockets->events);
    configureSocket(m_sockets->requests);
}

IpcServer::~IpcServer()
{
    try {
        delete m_requestNotifier;
        m_requestNotifier = nullptr;
        m_sockets->events.close();
        m_sockets->requests.close();
        for (const auto& socket : m_sockets->responses)
            socket->close();
        m_sockets->responses.clear();
        m_sockets->context.close();
        releaseLocks(m_sockets->locks);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void IpcServer::bindEndpoints(IPC_ORIGIN own, const char* requests, const char* events)
{
    (void)isServerOrigin(own);
    m_ownOrigin = own;
    bindGuarded(m_sockets->requests, requests, m_sockets->locks);
    bindGuarded(m_sockets->events, events, m_sockets->locks);
    delete m_requestNotifier;
    m_requestNotifier = new QSocketNotifier(socketDescriptor(m_sockets->requests), QSocketNotifier::Read);
    connect(m_requestNotifier, &QSocketNotifier::activated, this, &IpcServer::onRequestSocketActivity);
}

void IpcServer::bindServerEndpoints(IPC_ORIGIN own)
{
    const ServerEndpoints* endpoints = serverEndpoints(own);
    if (!endpoints)
        throw std::invalid_argument("not a server identity");
    bindEndpoints(own, localEndpoint(endpoints->requests).c_str(), localEndpoint(endpoints->events).c_str());
    for (const ServerEndpoints::Client& client : endpoints->clients)
        addResponseEndpoint(client.origin, localEndpoint(client.responses).c_str());
}

void IpcServer::addResponseEndpoint(IPC_ORIGIN client, const char* responses)
{
    auto socket = std::make_shared<zmq::socket_t>(m_sockets->context, zmq::socket_type::push);
    configureSocket(*socket);
    // A client's connection may still be on its way when its first request
    // is answered; wait that long for it, never longer (a client that went
    // away must not freeze the server).
    socket->set(zmq::sockopt::sndtimeo, RESPONSE_SEND_TIMEOUT_MS);
    // The replaced socket is closed: it would otherwise linger unused for
    // the life of the program.
    const auto old = m_sockets->responses.value(client);
    if (old)
        old->close();
    m_sockets->responses.remove(client);
    bindGuarded(*socket, responses, m_sockets->locks);
    m_sockets->responses.insert(client, socket);
}

bool IpcServer::publishSimpleEvent(IPC_MSG id)
{
    return publishMessage(IpcMessage(id, m_ownOrigin));
}

bool IpcServer::sendResponseMessage(IPC_ORIGIN to, const IpcMessage& message)
{
    (void)isServerOrigin(m_ownOrigin);
    const auto socket = m_sockets->responses.value(to);
    if (!socket) {
        // An identity without a response endpoint here has nobody listening;
        // the answer is refused rather than sent anywhere.
        NLOG_WARN(nivra::loggers::IPC_SERVER, "Response " << toString(message.getId()) << " to unregistered origin "
                                                          << toString(to) << " (" << int(to) << ") was refused.");
        return false;
    }
    const bool sent = sendMessage(*socket, message, 0);
    scheduleRecheck();
    return sent;
}

bool IpcServer::publishMessage(const IpcMessage& message)
{
    (void)isServerOrigin(m_ownOrigin);
    const bool sent = sendMessage(m_sockets->events, message, 0);
    scheduleRecheck();
    return sent;
}

// The request descriptor only signals changes; a send may leave requests
// pending without a new signal, so look again once the loop is back.
void IpcServer::scheduleRecheck()
{
    if (m_recheckScheduled || !m_requestNotifier)
        return;
    m_recheckScheduled = true;
    QMetaObject::invokeMethod(this, &IpcServer::onRequestSocketActivity, Qt::QueuedConnection);
}

bool IpcServer::isAcceptable(const IpcMessage& request) const
{
    if (!m_sockets->responses.contains(request.getOrigin())) {
        NLOG_WARN(nivra::loggers::IPC_SERVER, "Request " << toString(request.getId()) << " from unregistered origin "
                                                         << toString(request.getOrigin()) << " ("
                                                         << static_cast<int>(request.getOrigin()) << ") was dropped.");
        return false;
    }
    const int expected = fixedRequestPayloadSize(request.getId());
    if (expected >= 0 && request.getPayload().size() != expected) {
        NLOG_WARN(nivra::loggers::IPC_SERVER,
                  "Request " << toString(request.getId()) << " from " << toString(request.getOrigin()) << " with "
                             << request.getPayload().size() << " bytes instead of " << expected << " was dropped.");
        return false;
    }
    return true;
}

void IpcServer::onRequestSocketActivity()
{
    try {
        m_recheckScheduled = false;
        drainMessages(m_sockets->requests, nivra::loggers::IPC_SERVER, "Request", [this](const IpcMessage& request) {
            if (isAcceptable(request))
                emit requestReceived(request);
        });
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

} // namespace ipc
