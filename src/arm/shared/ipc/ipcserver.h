#pragma once

#include "ipc/ipcmessage.h"
#include "shared/initsingleton.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace ipc {

// The server end of the messaging, one per server program: receives the
// clients' requests from its requests endpoint in the Qt event loop and
// hands them on through requestReceived, answers each client on the
// response endpoint bound for that client's identity, and publishes events.
// It does not interpret requests. Used from the event-loop thread only.
//
// Only requests from identities that have a response endpoint here are
// handed on, and only with the payload size of their fixed structure where
// the identifier has one; anything else is dropped with a log line.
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

    // Senders: true when handed to the message library, false when it would
    // block (or, for responses, when the client has no response endpoint
    // here: refused with a log line). Responses never block: a client that went away must not
    // freeze the server. Other failures throw zmq::error_t.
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
    bool isAcceptable(const IpcMessage& request) const;
    void scheduleRecheck();

    struct Sockets;

    IPC_ORIGIN m_ownOrigin;
    std::unique_ptr<Sockets> m_sockets;
    QSocketNotifier* m_requestNotifier;
    bool m_recheckScheduled;
};

} // namespace ipc
