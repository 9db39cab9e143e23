#pragma once

#include "ipc/ipcmessage.h"

#include <QByteArray>
#include <QDataStream>
#include <QObject>
#include <QRecursiveMutex>

#include <atomic>
#include <cstring>
#include <memory>

class QEventLoop;
class QSocketNotifier;

namespace ipc {

// The client end of the messaging: one object talks to one server. Posts
// requests to the server's requests endpoint, receives the responses on
// the endpoint the server binds for this client's identity and the
// subscribed events; both are handed on as signals. A synchronous request
// waits in place for its response.
//
// Events and responses from another identity than the server's, and events
// whose payload size differs from their fixed structure, are dropped with
// a log line. Responses ignored after a synchronous wait (see
// setIgnoreLateResponses) are logged as a burst: one line, then a count.
class IpcClient : public QObject
{
    Q_OBJECT

public:
    enum SYNC_STATE {
        SYNC_STATE_IDLE = 0,
        SYNC_STATE_AWAITING = 1,
        SYNC_STATE_RECEIVED = 2,
        SYNC_STATE_TIMED_OUT = 3,
    };

    // Every wait lasts at least this long unless the response arrives.
    static constexpr int MINIMUM_SYNCHRONOUS_TIMEOUT_MS = 3000;
    // The wait looks at the state at least this often.
    static constexpr int SYNCHRONOUS_POLL_MS = 50;
    // After cutWaits() a wait lasts at most this much longer: enough for
    // a live server's answer (a request sent while stopping then surely
    // left), little against a server that is gone.
    static constexpr int CUT_WAIT_MS = 200;

    // processEventsWhileWaiting: true when synchronous requests are made in
    // the client's own thread (the wait keeps its event loop turning);
    // false when they come from another thread while the client's thread
    // receives. Throws zmq::error_t.
    explicit IpcClient(bool processEventsWhileWaiting);
    ~IpcClient() override;

    // Addresses as given by localEndpoint(). Throws zmq::error_t.
    void connectToServer(IPC_ORIGIN own, const char* requests, const char* responses, const char* events);
    // Lets the events with this identifier through. Throws zmq::error_t.
    void subscribe(IPC_MSG id);

    // Asynchronous requests: true when handed to the message library, false
    // when it would block or failed (logged); nothing is thrown.
    bool postRequest(IPC_MSG id);
    template <class Structure>
    bool postRequest(IPC_MSG id, const Structure& data)
    {
        IpcMessage message(id, m_ownOrigin);
        message.appendData(data);
        return sendRequestAsZmqMessage(message);
    }
    // Every request passes here; it puts the synchronisation state back to
    // idle and forgets the last received payload.
    bool sendRequestAsZmqMessage(const IpcMessage& message);

    // Sends and waits (at least MINIMUM_SYNCHRONOUS_TIMEOUT_MS) for the
    // first response; true when one arrived. Take it with
    // getSynchronousResponseData or getSynchronousResponseSerializedData.
    bool sendSynchronousRequest(IPC_MSG id, int timeoutMs)
    {
        return sendSynchronous(IpcMessage(id, m_ownOrigin), timeoutMs);
    }
    template <class Structure>
    bool sendSynchronousRequest(IPC_MSG id, const Structure& data, int timeoutMs)
    {
        IpcMessage message(id, m_ownOrigin);
        message.appendData(data);
        return sendSynchronous(message, timeoutMs);
    }
    bool sendSynchronous(const IpcMessage& message, int timeoutMs);

    // Waits until a response is received or max(timeoutMs, 3000) ms have
    // passed on the monotonic clock; a time-out sets the timed-out state.
    void processEventsUntilResponseOrTimeout(int timeoutMs);

    // Any thread, for a program that stops: the wait under way and every
    // later one end CUT_WAIT_MS after the cut or their start at the latest.
    void cutWaits() { m_waitsCut = true; }
    // Once `fd` is readable (the program is asked to stop) the waits are cut
    // as by cutWaits(), whoever else the signal reaches first; -1 (the
    // default): only cutWaits() cuts them. Set before the first wait.
    void setStopDescriptor(int fd) { m_stopFd = fd; }
    bool waitsCut() const;

    // Copies the response when one was received for the awaited identifier
    // with exactly sizeof(Structure) bytes; otherwise logs why and leaves
    // `out` unchanged.
    template <class Structure>
    bool getSynchronousResponseData(Structure& out)
    {
        QMutexLocker locker(&m_mutex);
        if (m_syncState == SYNC_STATE_RECEIVED && m_awaitedId == m_receivedId && readRecord(m_receivedPayload, out))
            return true;
        reportErrorFor_getSynchronousResponseData(sizeof(Structure));
        return false;
    }

    // Reads the response's data-stream image into `out` when one was
    // received for the awaited identifier; false (with a log line) when
    // not, or when the image is shorter than the object.
    template <class Class>
    bool getSynchronousResponseSerializedData(Class& out)
    {
        QMutexLocker locker(&m_mutex);
        if (m_syncState != SYNC_STATE_RECEIVED || m_awaitedId != m_receivedId) {
            reportErrorFor_getSynchronousResponseData(static_cast<size_t>(m_receivedPayload.size()));
            return false;
        }
        QDataStream stream(m_receivedPayload);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream >> out;
        if (stream.status() != QDataStream::Ok) {
            reportUnreadableResponse();
            return false;
        }
        return true;
    }

    void reportErrorFor_getSynchronousResponseData(size_t expected);

    // Open to the callers that repeat a wait (take the mutex around
    // reading and changing the state).
    QRecursiveMutex& getMutex() { return m_mutex; }
    int getSynchronousState() const;
    void setSynchronousState(int state);
    IPC_MSG getAwaitedId() const;
    void setAwaitedId(IPC_MSG id);
    bool getIgnoreLateResponses() const;
    void setIgnoreLateResponses(bool ignore);
    // While a caller repeats its wait for one response, a response that
    // comes between two of its waits is the awaited one too.
    void setWaitsRepeated(bool repeated);
    IPC_ORIGIN getOwnOrigin() const { return m_ownOrigin; }
    bool getProcessEventsWhileWaiting() const { return m_processEventsWhileWaiting; }

signals:
    void eventPublished(ipc::IpcMessage message);
    void responseReceived(ipc::IpcMessage message);

public slots:
    void onEventSocketActivity();
    void onResponseSocketActivity();

private:
    void resetSynchronousState();
    bool isFromServer(const IpcMessage& message, const char* kind) const;
    void reportUnreadableResponse();
    void scheduleRecheck();
    void passOneStep();
    void wakeWaiter();

    struct Sockets;

    const bool m_processEventsWhileWaiting;
    IPC_ORIGIN m_ownOrigin;
    // The identity that binds the connected endpoints, when they are the
    // system's own; otherwise any server identity is taken.
    IPC_ORIGIN m_serverOrigin;
    std::unique_ptr<Sockets> m_sockets;
    QSocketNotifier* m_eventNotifier;
    QSocketNotifier* m_responseNotifier;
    int m_syncState;
    mutable QRecursiveMutex m_mutex;
    IPC_MSG m_awaitedId;
    IPC_MSG m_receivedId;
    QByteArray m_receivedPayload;
    bool m_ignoreLateResponses;
    bool m_waitsRepeated = false;
    std::atomic<bool> m_recheckScheduled;
    std::atomic<bool> m_waitsCut{false};
    int m_stopFd = -1;
    // The nested loop of a wait in the client's own thread, so that a
    // response can end it at once.
    QEventLoop* m_waitLoop;
};

} // namespace ipc
