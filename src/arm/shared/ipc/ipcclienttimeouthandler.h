#pragma once

#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "ipc/ipcmsg.h"

#include <QDataStream>
#include <QList>

#include <array>

namespace ipc {

// Makes the synchronous requests of a worker thread patient: after the
// client's own wait it waits three more times before it gives up, and it
// never sends a request twice. It remembers which requests still owe a
// response, so that a new request first catches up with an older one and a
// reader takes a response only when exactly one is owed.
//
// Used by one thread at a time; the client is serviced by another thread's
// event loop (built with processEventsWhileWaiting false) and must outlive
// the handler.
class IpcClientTimeoutHandler
{
public:
    static constexpr int FIRST_WAIT_MS = 3000;
    using ExtraWaits = std::array<int, 3>;
    static constexpr ExtraWaits DEFAULT_EXTRA_WAITS_MS = {{5000, 8000, 13000}};

    explicit IpcClientTimeoutHandler(IpcClient* client);
    ~IpcClientTimeoutHandler();

    IpcClientTimeoutHandler(const IpcClientTimeoutHandler&) = delete;
    IpcClientTimeoutHandler& operator=(const IpcClientTimeoutHandler&) = delete;

    // Tests shorten the waits; the client waits at least 3000 ms each time.
    void setExtraWaits(const ExtraWaits& waitsMs) { m_extraWaitsMs = waitsMs; }

    // True when a response arrived for this request (or for an older owed
    // one). keepPending: the caller reads the response with exactly one
    // following getSynchronousResponseData or
    // getSynchronousResponseSerializedData. Throws zmq::error_t on failures
    // of the message library other than a full queue.
    bool sendRequest(IPC_MSG id, bool keepPending);
    template <class T>
    bool sendRequest(IPC_MSG id, const T& data, bool keepPending)
    {
        IpcMessage message(id, m_client->getOwnOrigin());
        message.appendData(data);
        return send(message, keepPending);
    }
    template <class T>
    bool sendSerializedRequest(IPC_MSG id, const T& object, bool keepPending)
    {
        IpcMessage message(id, m_client->getOwnOrigin());
        message.appendSerialized(object);
        return send(message, keepPending);
    }

    // True once the client's waits were cut: the program stops, and a
    // request that fails from then on failed for want of waiting.
    bool waitsCut() const { return m_client->waitsCut(); }

    // The three extra waits for the response to `id`; none once the
    // client's waits are cut.
    bool waitForResponse(IPC_MSG id);
    // Catches up while more than one response is owed; `id` names the
    // request in the warnings.
    bool waitForPendingResponses(IPC_MSG id);

    template <class Structure>
    bool getSynchronousResponseData(Structure& out)
    {
        if (!takeOwedEntry("Expected at least one response to be available."))
            return false;
        return m_client->getSynchronousResponseData(out);
    }
    template <class Class>
    bool getSynchronousResponseSerializedData(Class& out)
    {
        if (!takeOwedEntry("Expected at least one serialized response to be available."))
            return false;
        return m_client->getSynchronousResponseSerializedData(out);
    }

    // The identifiers still owed a response, oldest first.
    const QList<IPC_MSG>& pendingRequests() const { return m_pendingRequests; }

private:
    // Null message: the form without payload.
    bool send(const IpcMessage& message, bool keepPending);
    bool sendAndWait(IPC_MSG id, const IpcMessage* message, bool keepPending);
    bool takeOwedEntry(const char* errorText);
    void dropOwedRequests();

    IpcClient* m_client;
    QList<IPC_MSG> m_pendingRequests;
    ExtraWaits m_extraWaitsMs;
};

} // namespace ipc
