#include "ipc/ipcserver.h"

#include "ipc/clientrequestqueue.h"
#include "ipc/ipcendpoints.h"
#include "ipc/refusalrun.h"
#include "ipc/zmqsupport.h"
#include "nivra/logging.h"
#include "shared/repeatedlog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMap>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ipc {

namespace {

// A flood is read no faster than the event loop gets its turn in between:
// else the requests of one pass would pile up in the loop's queue, and
// timers, other sockets and the answers to other clients would wait for
// the flood to end.
constexpr std::size_t REQUESTS_PER_PASS = 64;

} // namespace

// A bound PUSH socket has nowhere to put a message until the client's
// connection has finished its handshake, and a client that has just
// connected may have its first request here before that; nor once the
// connection's share of answers is full (a client that does not read). Such
// a response is held and sent as soon as the socket takes it (its
// descriptor signals it), so no send ever waits. A client that never comes,
// went away or never reads costs a bounded queue for a bounded time: a
// response older than a requester waits for is of no use to anyone.
struct IpcServer::ResponseChannel
{
    struct Held
    {
        IpcMessage message;
        QDeadlineTimer expiry;
    };

    std::shared_ptr<zmq::socket_t> socket;
    std::unique_ptr<QSocketNotifier> notifier;
    std::deque<Held> held;
    std::size_t heldBytes = 0;
    RefusalRun dropped;

    void popHeld()
    {
        heldBytes -= bytesOf(held.front().message);
        held.pop_front();
    }

    void clearHeld()
    {
        held.clear();
        heldBytes = 0;
    }

    // With nothing held, the descriptor's signals are of no interest.
    void quietWhenEmpty()
    {
        if (held.empty())
            notifier->setEnabled(false);
    }

    static std::size_t bytesOf(const IpcMessage& message)
    {
        return IPC_MESSAGE_HEADER_SIZE + static_cast<std::size_t>(message.getPayload().size());
    }
};

struct IpcServer::Sockets
{
    zmq::context_t context{NUM_ZEROMQ_IO_THREADS};
    zmq::socket_t events{context, zmq::socket_type::pub};
    // A socket is not for two threads at once: a job thread publishes
    // while the event loop may too.
    std::mutex eventsMutex;
    zmq::socket_t requests{context, zmq::socket_type::pull};
    QMap<IPC_ORIGIN, std::shared_ptr<ResponseChannel>> responses;
    std::map<std::string, int> locks;
    // A flood of requests that are refused before they are queued must not
    // write one line each.
    shared::RepeatedLog dropped{nivra::loggers::IPC_SERVER, nivra::LOG_LEVEL_WARN};
    // The times of the dropped responses' counts.
    QElapsedTimer clock;
};

IpcServer::IpcServer()
    : m_ownOrigin(IPC_ORIGIN_NONE)
    , m_sockets(new Sockets)
    , m_requestNotifier(nullptr)
    , m_recheckScheduled(false)
    , m_expiryTimer(new QTimer(this))
{
    configureEventSocket(m_sockets->events);
    configureRequestSocket(m_sockets->requests);
    m_sockets->clock.start();
    m_expiryTimer->setInterval(HELD_RESPONSE_CHECK_MS);
    connect(m_expiryTimer, &QTimer::timeout, this, &IpcServer::dropExpiredResponses);
}

IpcServer::~IpcServer()
{
    try {
        for (auto channel = m_sockets->responses.begin(); channel != m_sockets->responses.end(); ++channel)
            writeDropCount(channel.key(), **channel);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
    try {
        delete m_requestNotifier;
        m_requestNotifier = nullptr;
        m_sockets->events.close();
        m_sockets->requests.close();
        for (const auto& channel : m_sockets->responses) {
            channel->notifier.reset();
            channel->socket->close();
        }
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
    configureResponseSocket(*socket);
    // The replaced socket is closed: it would otherwise linger unused for
    // the life of the program. Responses held for the identity stay held.
    std::shared_ptr<ResponseChannel> channel = m_sockets->responses.value(client);
    if (channel) {
        channel->notifier.reset();
        channel->socket->close();
        m_sockets->responses.remove(client);
    } else {
        channel = std::make_shared<ResponseChannel>();
    }
    bindGuarded(*socket, responses, m_sockets->locks);
    channel->socket = socket;
    channel->notifier.reset(new QSocketNotifier(socketDescriptor(*socket), QSocketNotifier::Read));
    channel->notifier->setEnabled(!channel->held.empty());
    connect(channel->notifier.get(), &QSocketNotifier::activated, this, [this, client] { sendHeldResponses(client); });
    m_sockets->responses.insert(client, channel);
}

bool IpcServer::publishSimpleEvent(IPC_MSG id)
{
    return publishMessage(IpcMessage(id, m_ownOrigin));
}

bool IpcServer::sendResponseMessage(IPC_ORIGIN to, const IpcMessage& message)
{
    (void)isServerOrigin(m_ownOrigin);
    const std::shared_ptr<ResponseChannel> channel = m_sockets->responses.value(to);
    if (!channel) {
        // An identity without a response endpoint here has nobody listening;
        // the answer is refused rather than sent anywhere.
        NLOG_WARN(nivra::loggers::IPC_SERVER, "Response " << toString(message.getId()) << " to unregistered origin "
                                                          << toString(to) << " (" << int(to) << ") was refused.");
        return false;
    }
    // Behind held responses a new one waits its turn, so that a client
    // gets its answers in order.
    bool sent = false;
    try {
        sent = channel->held.empty() && sendMessage(*channel->socket, message, ZMQ_DONTWAIT);
    } catch (const zmq::error_t& e) {
        logSendFailure("Response", message, e.what());
        return false;
    }
    if (sent)
        caughtUp(to, *channel);
    else
        sent = holdResponse(to, *channel, message);
    scheduleRecheck();
    return sent;
}

// The senders run inside the slots of whoever answers or publishes; a
// failure of the message library ends there as a log line.
void IpcServer::logSendFailure(const char* kind, const IpcMessage& message, const char* reason)
{
    NLOG_ERROR(nivra::loggers::IPC_SERVER,
               kind << " " << toString(message.getId()) << " could not be sent: " << reason);
}

bool IpcServer::holdResponse(IPC_ORIGIN to, ResponseChannel& channel, const IpcMessage& message)
{
    if (channel.held.size() >= MAX_HELD_RESPONSES ||
        channel.heldBytes + ResponseChannel::bytesOf(message) > MAX_HELD_RESPONSE_BYTES) {
        dropResponse(to, channel, message);
        return false;
    }
    channel.held.push_back(ResponseChannel::Held{message, QDeadlineTimer(HELD_RESPONSE_MS)});
    channel.heldBytes += ResponseChannel::bytesOf(message);
    channel.notifier->setEnabled(true);
    if (!m_expiryTimer->isActive())
        m_expiryTimer->start();
    return true;
}

void IpcServer::dropResponse(IPC_ORIGIN to, ResponseChannel& channel, const IpcMessage& message)
{
    const RefusalRun::Line line =
        channel.dropped.refuse(m_sockets->clock.elapsed(), ClientRequestQueue::DEFAULT_REPORT_INTERVAL_MSEC);
    if (line == RefusalRun::Line::Opening)
        NLOG_WARN(nivra::loggers::IPC_SERVER, "Responses to " << toString(to) << " are not taken; "
                                                              << toString(message.getId())
                                                              << " and those after it are dropped.");
    else if (line == RefusalRun::Line::Count)
        writeDropCount(to, channel);
}

void IpcServer::writeDropCount(IPC_ORIGIN to, ResponseChannel& channel)
{
    if (const int count = channel.dropped.takeCount(m_sockets->clock.elapsed()))
        NLOG_WARN(nivra::loggers::IPC_SERVER, count << " response(s) to " << toString(to) << " were dropped.");
}

// Its client takes its responses again: a run of dropped ones is over.
void IpcServer::caughtUp(IPC_ORIGIN to, ResponseChannel& channel)
{
    if (channel.dropped.caughtUp(m_sockets->clock.elapsed(), ClientRequestQueue::DEFAULT_REPORT_INTERVAL_MSEC) ==
        RefusalRun::Line::Count)
        writeDropCount(to, channel);
}

void IpcServer::sendHeldResponses(IPC_ORIGIN to)
{
    const std::shared_ptr<ResponseChannel> channel = m_sockets->responses.value(to);
    if (!channel)
        return;
    try {
        // Reading the socket's events takes in what its descriptor signalled
        // (a peer's connection among it) and quiets the descriptor.
        const bool writable = (channel->socket->get(zmq::sockopt::events) & ZMQ_POLLOUT) != 0;
        bool sent = false;
        while (writable && !channel->held.empty() &&
               sendMessage(*channel->socket, channel->held.front().message, ZMQ_DONTWAIT)) {
            channel->popHeld();
            sent = true;
        }
        if (sent && channel->held.empty())
            caughtUp(to, *channel);
    } catch (const zmq::error_t& e) {
        NLOG_ERROR(nivra::loggers::IPC_SERVER,
                   "Held responses to " << toString(to) << " could not be sent: " << e.what());
        channel->clearHeld();
    }
    channel->quietWhenEmpty();
}

void IpcServer::dropExpiredResponses()
{
    bool anyHeld = false;
    for (auto it = m_sockets->responses.begin(); it != m_sockets->responses.end(); ++it) {
        ResponseChannel& channel = **it;
        // Whatever can go now goes first; the descriptor's signal is the
        // usual way, this only makes sure none is missed.
        if (!channel.held.empty())
            sendHeldResponses(it.key());
        while (!channel.held.empty() && channel.held.front().expiry.hasExpired()) {
            dropResponse(it.key(), channel, channel.held.front().message);
            channel.popHeld();
        }
        channel.quietWhenEmpty();
        anyHeld = anyHeld || !channel.held.empty();
    }
    if (!anyHeld)
        m_expiryTimer->stop();
}

bool IpcServer::publishMessage(const IpcMessage& message)
{
    (void)isServerOrigin(m_ownOrigin);
    bool sent = false;
    try {
        std::lock_guard<std::mutex> guard(m_sockets->eventsMutex);
        sent = sendMessage(m_sockets->events, message, ZMQ_DONTWAIT);
    } catch (const zmq::error_t& e) {
        logSendFailure("Event", message, e.what());
    }
    // No recheck of the request socket here: a send on the event socket
    // works on that socket's own signals only, and a loop pass plus its
    // wake-up per live event is most of what publishing costs.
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

// Checked on the received bytes before the payload is copied anywhere: a
// flood of unwanted requests must cost no more than reading them. Only an
// identity with a response endpoint here is served, and only with the
// payload size of its identifier. The counted kinds stay few whatever a
// flood carries: all unregistered origins are one kind, and identifiers
// outside the set share one text.
bool IpcServer::admits(const zmq::message_t& received)
{
    IPC_MSG id = IPC_MSG_NONE;
    IPC_ORIGIN origin = IPC_ORIGIN_NONE;
    std::memcpy(&id, received.data(), sizeof(id));
    std::memcpy(&origin, static_cast<const char*>(received.data()) + sizeof(id), sizeof(origin));
    if (!m_sockets->responses.contains(origin)) {
        m_sockets->dropped.write("unregistered", std::string("Request ") + toString(id) + " from unregistered origin " +
                                                     toString(origin) + " (" + std::to_string(int(origin)) +
                                                     ") was dropped.");
        return false;
    }
    const long long payload = static_cast<long long>(received.size()) - IPC_MESSAGE_HEADER_SIZE;
    const int expected = fixedRequestPayloadSize(id);
    const int maximum = expected >= 0 ? expected : maximumRequestPayloadSize(id);
    if (expected >= 0 ? payload == expected : payload <= maximum)
        return true;
    const std::string request = std::string("Request ") + toString(id) + " from " + toString(origin);
    const std::string kind = request + (payload < maximum ? " short" : " long");
    if (expected >= 0)
        m_sockets->dropped.write(kind, request + " with " + std::to_string(payload) + " bytes instead of " +
                                           std::to_string(expected) + " was dropped.");
    else
        m_sockets->dropped.write(kind, request + " with " + std::to_string(payload) + " bytes (at most " +
                                           std::to_string(maximum) + ") was dropped.");
    return false;
}

void IpcServer::onRequestSocketActivity()
{
    try {
        m_recheckScheduled = false;
        const bool more = drainMessages(
            m_sockets->requests, m_sockets->dropped, "Request",
            [this](const IpcMessage& request) { emit requestReceived(request); },
            [this](const zmq::message_t& received) { return admits(received); }, REQUESTS_PER_PASS);
        if (more)
            scheduleRecheck();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

} // namespace ipc
