/*
 * Sends requests to one server over ZeroMQ and turns the responses and subscribed events it
 * receives into Qt signals. A small state machine guarded by the recursive `m_mutex` lets a caller
 * wait in place: a send puts it to idle, `sendSynchronous` moves it to awaiting, and the response
 * slot or the wait's time limit ends it as received or timed out. Socket notifiers drive the two
 * receiving slots, and each send queues an extra look at both sockets. `connectToServer` has to
 * come before requests, since it sets the own identity stamped on them and creates the notifiers.
 */
#include "ipc/ipcclient.h"

#include "ipc/ipcendpoints.h"
#include "ipc/zmqsupport.h"
#include "nivra/descriptorwait.h"
#include "nivra/logging.h"
#include "shared/repeatedlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace ipc {

struct IpcClient::Sockets
{
    // Declared before the sockets because they are built from it; members are destroyed in reverse
    // order, so the context also outlives them.
    zmq::context_t context{NUM_ZEROMQ_IO_THREADS};
    zmq::socket_t events{context, zmq::socket_type::sub};
    zmq::socket_t requests{context, zmq::socket_type::push};
    zmq::socket_t responses{context, zmq::socket_type::pull};
    shared::RepeatedLog dropped{nivra::loggers::IPC_CLIENT, nivra::LOG_LEVEL_WARN};
    // Wakes a waiter in another thread as soon as the response is in.
    std::mutex wakeMutex;
    std::condition_variable wake;
};

IpcClient::IpcClient(bool processEventsWhileWaiting)
    : m_processEventsWhileWaiting(processEventsWhileWaiting)
    , m_ownOrigin(IPC_ORIGIN_NONE)
    , m_serverOrigin(IPC_ORIGIN_NONE)
    , m_sockets(new Sockets)
    , m_eventNotifier(nullptr)
    , m_responseNotifier(nullptr)
    , m_syncState(SYNC_STATE_IDLE)
    , m_awaitedId(IPC_MSG_NONE)
    , m_receivedId(IPC_MSG_NONE)
    , m_ignoreLateResponses(true)
    , m_recheckScheduled(false)
    , m_waitLoop(nullptr)
{
    // Set up before `connectToServer`, because most ZeroMQ socket options affect only connections
    // made afterwards.
    configureSocket(m_sockets->events);
    configureSocket(m_sockets->requests);
    configureClientResponseSocket(m_sockets->responses);
}

IpcClient::~IpcClient()
{
    try {
        // The notifiers watch descriptors owned by the sockets, so they go first. The context
        // comes last: closing it blocks until every socket made from it is closed.
        delete m_eventNotifier;
        m_eventNotifier = nullptr;
        delete m_responseNotifier;
        m_responseNotifier = nullptr;
        m_sockets->events.close();
        m_sockets->requests.close();
        m_sockets->responses.close();
        m_sockets->context.close();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void IpcClient::connectToServer(IPC_ORIGIN own, const char* requests, const char* responses, const char* events)
{
    (void)isClientOrigin(own);
    m_ownOrigin = own;
    // Stays IPC_ORIGIN_NONE when the endpoint belongs to no known server; `isFromServer` then
    // accepts any server identity.
    m_serverOrigin = serverOfRequestsEndpoint(requests);

    // Both receiving ends are connected before the requests socket.
    m_sockets->responses.connect(responses);
    delete m_responseNotifier;
    m_responseNotifier = new QSocketNotifier(socketDescriptor(m_sockets->responses), QSocketNotifier::Read);
    connect(m_responseNotifier, &QSocketNotifier::activated, this, &IpcClient::onResponseSocketActivity);

    m_sockets->events.connect(events);
    m_sockets->requests.connect(requests);
    delete m_eventNotifier;
    m_eventNotifier = new QSocketNotifier(socketDescriptor(m_sockets->events), QSocketNotifier::Read);
    connect(m_eventNotifier, &QSocketNotifier::activated, this, &IpcClient::onEventSocketActivity);
}

void IpcClient::subscribe(IPC_MSG id)
{
    // ZeroMQ compares a subscription with the first bytes of a message, so the topic is the
    // identifier's four bytes in host order.
    const int32_t topic = id;
    m_sockets->events.set(zmq::sockopt::subscribe, zmq::const_buffer(&topic, sizeof(topic)));
}

bool IpcClient::postRequest(IPC_MSG id)
{
    return sendRequestAsZmqMessage(IpcMessage(id, m_ownOrigin));
}

void IpcClient::resetSynchronousState()
{
    QMutexLocker locker(&m_mutex);
    m_syncState = SYNC_STATE_IDLE;
    m_receivedPayload.clear();
}

bool IpcClient::sendRequestAsZmqMessage(const IpcMessage& message)
{
    (void)isClientOrigin(m_ownOrigin);
    // Done before the send, so even a failed request discards the previous result. A caller must
    // fetch a response before it sends the next request.
    resetSynchronousState();
    // Requests are posted from the slots of whoever asks; a failure of the
    // message library ends here as a log line.
    bool sent = false;
    try {
        sent = sendMessage(m_sockets->requests, message, 0);
    } catch (const zmq::error_t& e) {
        NLOG_ERROR(nivra::loggers::IPC_CLIENT,
                   "Request " << toString(message.getId()) << " could not be sent: " << e.what());
    }
    scheduleRecheck();
    return sent;
}

bool IpcClient::sendSynchronous(const IpcMessage& message, int timeoutMs)
{
    {
        // Held from before the send until the state is "awaiting": a
        // response handled in another thread cannot slip in between.
        QMutexLocker locker(&m_mutex);
        // Sending locks `m_mutex` again through `resetSynchronousState`, which works only because
        // the mutex is recursive. The awaiting state must be set after this call, as the send puts
        // the state back to idle.
        if (!sendRequestAsZmqMessage(message))
            return false;
        m_awaitedId = message.getId();
        m_syncState = SYNC_STATE_AWAITING;
    }
    processEventsUntilResponseOrTimeout(timeoutMs);
    QMutexLocker locker(&m_mutex);
    return m_syncState == SYNC_STATE_RECEIVED;
}

void IpcClient::processEventsUntilResponseOrTimeout(int timeoutMs)
{
    // A `timeoutMs` of 1000 becomes 3000, while 5000 stays 5000.
    const int effectiveTimeout = qMax(timeoutMs, int(MINIMUM_SYNCHRONOUS_TIMEOUT_MS));
    // Monotonic: the wall clock may be set while we wait.
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 cutAt = -1;
    for (;;) {
        {
            QMutexLocker locker(&m_mutex);
            if (m_syncState == SYNC_STATE_RECEIVED)
                return;
            // Only the moment the cut is first noticed counts, so later rounds cannot push the
            // limit back. With a limit of 3000 ms, a cut noticed at 1200 ends the wait at 1400,
            // and one noticed at 2900 still ends it at 3000. If the cut came before the wait,
            // `cutAt` is about 0 and the wait lasts about 200 ms.
            if (cutAt < 0 && waitsCut())
                cutAt = elapsed.elapsed();
            const qint64 limit = cutAt < 0 ? effectiveTimeout : qMin<qint64>(effectiveTimeout, cutAt + CUT_WAIT_MS);
            if (elapsed.elapsed() >= limit) {
                // Set under the same lock as the check for a received response, so a response
                // cannot be stored in between and then be overwritten by the time-out.
                m_syncState = SYNC_STATE_TIMED_OUT;
                NLOG_WARN(nivra::loggers::IPC_CLIENT,
                          "Synchronous response timeout for request " << toString(m_awaitedId));
                return;
            }
        }
        // Called after the locker's scope has ended, so that a receiving thread can take `m_mutex`
        // and store the response.
        passOneStep();
    }
}

bool IpcClient::waitsCut() const
{
    if (m_waitsCut)
        return true;
    return nivra::readableWithin(m_stopFd, 0);
}

// Passes at most one poll interval; ends early when the response comes.
void IpcClient::passOneStep()
{
    if (m_processEventsWhileWaiting) {
        QEventLoop loop;
        // A slot run by this nested loop may start a wait of its own. Each level saves the outer
        // loop and restores it afterwards, so `wakeWaiter` quits the innermost one.
        QEventLoop* const outer = m_waitLoop;
        m_waitLoop = &loop;
        QTimer::singleShot(SYNCHRONOUS_POLL_MS, &loop, &QEventLoop::quit);
        // A response may already be pending without a new signal.
        QMetaObject::invokeMethod(this, &IpcClient::onResponseSocketActivity, Qt::QueuedConnection);
        loop.exec();
        m_waitLoop = outer;
    } else {
        std::unique_lock<std::mutex> lock(m_sockets->wakeMutex);
        // Waits without a predicate: a spurious wake-up or a missed notification does no harm,
        // because the caller checks the state again after at most one poll interval.
        m_sockets->wake.wait_for(lock, std::chrono::milliseconds(SYNCHRONOUS_POLL_MS));
    }
}

// The response slot calls this with `m_mutex` held, so the lock order is `m_mutex`, then
// `wakeMutex`. Code holding `wakeMutex` must not go on to take `m_mutex`.
void IpcClient::wakeWaiter()
{
    if (m_waitLoop)
        m_waitLoop->quit();
    std::lock_guard<std::mutex> lock(m_sockets->wakeMutex);
    m_sockets->wake.notify_all();
}

// The three causes are tested independently, so one failure can log several lines. The getter for
// serialized data passes the payload's own size, which keeps the size line out.
void IpcClient::reportErrorFor_getSynchronousResponseData(size_t expected)
{
    QMutexLocker locker(&m_mutex);
    if (m_syncState != SYNC_STATE_RECEIVED)
        NLOG_ERROR(nivra::loggers::IPC_CLIENT, "Response awaited but nothing was received, "
                                                   << "still in synchronisation state " << m_syncState);
    if (static_cast<size_t>(m_receivedPayload.size()) != expected)
        NLOG_ERROR(nivra::loggers::IPC_CLIENT, "Wrong message data size received received, expected "
                                                   << expected << " bytes but "
                                                   << "received " << m_receivedPayload.size() << " bytes");
    if (m_awaitedId != m_receivedId)
        NLOG_ERROR(nivra::loggers::IPC_CLIENT, "Wrong response received, expected " << toString(m_awaitedId)
                                                                                    << " but received "
                                                                                    << toString(m_receivedId));
}

// Reads the received identifier and payload without locking; the caller holds `m_mutex`.
void IpcClient::reportUnreadableResponse()
{
    NLOG_ERROR(nivra::loggers::IPC_CLIENT, "Could not load serialized response " << toString(m_receivedId) << " of "
                                                                                 << m_receivedPayload.size()
                                                                                 << " bytes");
}

int IpcClient::getSynchronousState() const
{
    QMutexLocker locker(&m_mutex);
    return m_syncState;
}

// Setting SYNC_STATE_AWAITING and calling `processEventsUntilResponseOrTimeout` again continues a
// wait without sending the request twice.
void IpcClient::setSynchronousState(int state)
{
    QMutexLocker locker(&m_mutex);
    m_syncState = state;
}

IPC_MSG IpcClient::getAwaitedId() const
{
    QMutexLocker locker(&m_mutex);
    return m_awaitedId;
}

void IpcClient::setAwaitedId(IPC_MSG id)
{
    QMutexLocker locker(&m_mutex);
    m_awaitedId = id;
}

void IpcClient::setWaitsRepeated(bool repeated)
{
    QMutexLocker locker(&m_mutex);
    m_waitsRepeated = repeated;
}

bool IpcClient::getIgnoreLateResponses() const
{
    QMutexLocker locker(&m_mutex);
    return m_ignoreLateResponses;
}

void IpcClient::setIgnoreLateResponses(bool ignore)
{
    QMutexLocker locker(&m_mutex);
    m_ignoreLateResponses = ignore;
}

// The receiving descriptors only signal changes, and a send can consume a
// signal; look at both sockets again once this object's loop is back.
void IpcClient::scheduleRecheck()
{
    // Before the connection there is nothing to look at. The atomic exchange merges several sends
    // into one queued call.
    if (!m_responseNotifier || m_recheckScheduled.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Cleared before the sockets are read, so a send made by a slot during the reading can
            // queue a further look.
            m_recheckScheduled = false;
            onResponseSocketActivity();
            onEventSocketActivity();
        },
        Qt::QueuedConnection);
}

bool IpcClient::isFromServer(const IpcMessage& message, const char* kind) const
{
    const IPC_ORIGIN origin = message.getOrigin();
    const bool accepted = m_serverOrigin != IPC_ORIGIN_NONE ? origin == m_serverOrigin : isServerOrigin(origin);
    if (!accepted)
        NLOG_WARN(nivra::loggers::IPC_CLIENT, kind << " " << toString(message.getId()) << " from unregistered origin "
                                                   << toString(origin) << " (" << static_cast<int>(origin)
                                                   << ") was dropped.");
    return accepted;
}

void IpcClient::onEventSocketActivity()
{
    try {
        // The lambda's returns skip one event only; draining goes on with the next.
        drainMessages(m_sockets->events, m_sockets->dropped, "Event", [this](const IpcMessage& event) {
            if (!isFromServer(event, "Event"))
                return;
            // A negative size means the event has no fixed structure, and its payload passes
            // unchecked.
            const int expected = fixedEventPayloadSize(event.getId());
            if (expected >= 0 && event.getPayload().size() != expected) {
                NLOG_WARN(nivra::loggers::IPC_CLIENT, "Event " << toString(event.getId()) << " with "
                                                               << event.getPayload().size() << " bytes instead of "
                                                               << expected << " was dropped.");
                return;
            }
            emit eventPublished(event);
        });
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void IpcClient::onResponseSocketActivity()
{
    try {
        // Held for the whole drain, including slots connected directly to `responseReceived`. Such
        // slots may call back into this client from the same thread, but other threads wait until
        // they finish.
        QMutexLocker locker(&m_mutex);
        const auto handle = [this](const IpcMessage& response) {
            if (!isFromServer(response, "Response"))
                return;
            // A response arriving after a time-out normally counts as late. With `m_waitsRepeated`
            // set it is stored as received, and the caller's next wait returns at once.
            const bool awaited = m_syncState == SYNC_STATE_AWAITING ||
                                 (m_syncState == SYNC_STATE_TIMED_OUT && m_waitsRepeated);
            // Idle means the last request was asynchronous, so the response is only emitted. Once
            // one response has been taken the state is received, so a second one in the same drain
            // falls to the late branches below.
            if (m_syncState == SYNC_STATE_IDLE || awaited) {
                if (awaited) {
                    // The first response after a synchronous send is taken,
                    // whatever its identifier.
                    m_receivedId = response.getId();
                    // A response with the wrong identifier ends the wait too; the getters compare
                    // it with `m_awaitedId` and refuse it.
                    m_receivedPayload = response.getPayload();
                    m_syncState = SYNC_STATE_RECEIVED;
                    wakeWaiter();
                }
                emit responseReceived(response);
            } else if (m_ignoreLateResponses) {
                m_sockets->dropped.write("ignored",
                                         std::string("Response ") + toString(response.getId()) + " was ignored.");
            } else {
                emit responseReceived(response);
            }
        };
        // The count bounds one pass; a true result queues another through the event loop, so other
        // work gets its turn in between.
        if (drainMessages(m_sockets->responses, m_sockets->dropped, "Response", handle, nullptr, RESPONSES_PER_CLIENT))
            scheduleRecheck();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

} // namespace ipc
