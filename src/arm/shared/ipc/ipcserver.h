#pragma once

#include "ipc/ipcmessage.h"
#include "shared/initsingleton.h"

#include <QObject>

#include <cstddef>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace zmq {
class message_t;
}

namespace ipc {

// The server end of the messaging, one per server program: receives the
// clients' requests from its requests endpoint in the Qt event loop and
// hands them on through requestReceived, answers each client on the
// response endpoint bound for that client's identity, and publishes events.
// It does not interpret requests. Used from the event-loop thread, except
// that one other thread (a job thread) may publish events meanwhile.
//
// Only requests from identities that have a response endpoint here are
// handed on, and only with the payload size of their fixed structure where
// the identifier has one; anything else is dropped with a log line, a
// burst of them with one line and then a count per interval.
class IpcServer : public QObject, public shared::InitSingletonT<IpcServer>
{
    Q_OBJECT

public:
    // Throws zmq::error_t when the context or a socket cannot be made.
    IpcServer();
    ~IpcServer() override;

    // Binds the requests and events endpoints under the server's own
    // identity and starts watching the requests from the event loop.
    // Addresses as given by localEndpoint(). Throws zmq::error_t, with
    // EADDRINUSE when another server process serves an endpoint.
    void bindEndpoints(IPC_ORIGIN own, const char* requests, const char* events);
    // Binds the response endpoint of one client identity; a second call for
    // the same identity makes the new socket the one used.
    void addResponseEndpoint(IPC_ORIGIN client, const char* responses);
    // Binds the requests and events endpoints of the server identity `own`
    // and a response endpoint for each client it answers, as the endpoint
    // table has them (serverEndpoints()). Throws as bindEndpoints(), and
    // std::invalid_argument for an identity that is not a server.
    void bindServerEndpoints(IPC_ORIGIN own);

    IPC_ORIGIN getOwnOrigin() const { return m_ownOrigin; }

    // A response that cannot go out yet (the client's connection is still
    // on its way, or its client does not read) is held for at most this
    // long, this many and this many bytes per client.
    static constexpr int HELD_RESPONSE_MS = 3000;
    static constexpr std::size_t MAX_HELD_RESPONSES = 64;
    static constexpr std::size_t MAX_HELD_RESPONSE_BYTES = 1024 * 1024;
    static constexpr int HELD_RESPONSE_CHECK_MS = 500;

    // Senders: true when handed to the message library (a response: or held
    // until its client's connection is up), false when it would block, or
    // for responses, when the client has no response endpoint here or too
    // many are held for it. A response that is dropped so, or held until
    // it expired, is logged as refused requests are: the first at once,
    // the rest as a count per interval, when the client takes its
    // responses again and when the server ends. Sending never waits:
    // a client that went away must not freeze the server. Other failures of
    // the message library are logged and give false; none is thrown.
    template <class Structure>
    bool sendResponse(IPC_ORIGIN to, IPC_MSG id, const Structure& data)
    {
        IpcMessage message(id, m_ownOrigin);
        message.appendData(data);
        return sendResponseMessage(to, message);
    }

    template <class Structure>
    bool sendResponseSerialized(IPC_ORIGIN to, IPC_MSG id, const Structure& data)
    {
        IpcMessage message(id, m_ownOrigin);
        message.appendSerialized(data);
        return sendResponseMessage(to, message);
    }

    template <class Structure>
    bool publishEvent(IPC_MSG id, const Structure& data)
    {
        IpcMessage message(id, m_ownOrigin);
        message.appendData(data);
        return publishMessage(message);
    }

    template <class Structure>
    bool publishEventSerialized(IPC_MSG id, const Structure& data)
    {
        IpcMessage message(id, m_ownOrigin);
        message.appendSerialized(data);
        return publishMessage(message);
    }

    bool publishSimpleEvent(IPC_MSG id);

    // The message as built (its origin is sent as it stands).
    bool sendResponseMessage(IPC_ORIGIN to, const IpcMessage& message);
    bool publishMessage(const IpcMessage& message);

signals:
    void requestReceived(ipc::IpcMessage message);

public slots:
    void onRequestSocketActivity();

private:
    struct ResponseChannel;
    struct Sockets;

    bool admits(const zmq::message_t& received);
    void scheduleRecheck();
    bool holdResponse(IPC_ORIGIN to, ResponseChannel& channel, const IpcMessage& message);
    void dropResponse(IPC_ORIGIN to, ResponseChannel& channel, const IpcMessage& message);
    void writeDropCount(IPC_ORIGIN to, ResponseChannel& channel);
    void caughtUp(IPC_ORIGIN to, ResponseChannel& channel);
    void sendHeldResponses(IPC_ORIGIN to);
    void dropExpiredResponses();
    static void logSendFailure(const char* kind, const IpcMessage& message, const char* reason);

    IPC_ORIGIN m_ownOrigin;
    std::unique_ptr<Sockets> m_sockets;
    QSocketNotifier* m_requestNotifier;
    bool m_recheckScheduled;
    QTimer* m_expiryTimer;
};

} // namespace ipc
