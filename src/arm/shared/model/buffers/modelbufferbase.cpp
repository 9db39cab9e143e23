/*
 * Fills a buffer from IPC messages and keeps it current. initializeIpc() connects to the client;
 * after a delay the buffer subscribes to its events and posts the initial request, which a timer
 * repeats until a response or an event with an acceptable payload arrives. Both kinds of message
 * end in processMessage(), which has the payload checked and stored before it emits updated().
 * Timers and queued connections need a running event loop in the buffer's thread.
 */
#include "model/buffers/modelbufferbase.h"

#include "ipc/ipcclient.h"
#include "nivra/logging.h"

#include <QTimer>

#include <atomic>

namespace model {

namespace {

// Shared by all buffers and atomic, so they can be changed while buffers in other threads read
// them; a timer already started keeps its old delay.
std::atomic<int> s_bindDelayMs{ModelBufferBase::DEFAULT_BIND_DELAY_MS};
std::atomic<int> s_initRetryMs{ModelBufferBase::DEFAULT_INIT_RETRY_MS};

} // namespace

ModelBufferBase::ModelBufferBase()
    : QObject(nullptr)
    , m_initRequest(ipc::IPC_MSG_NONE)
    , m_client(nullptr)
    , m_initResponseTimer(new QTimer(this))
    , m_initialized(false)
{
    connect(m_initResponseTimer, &QTimer::timeout, this, &ModelBufferBase::processInitResponseTimeout);
}

ModelBufferBase::~ModelBufferBase() = default;

void ModelBufferBase::setDelays(int bindDelayMs, int initRetryMs)
{
    s_bindDelayMs = bindDelayMs;
    s_initRetryMs = initRetryMs;
}

int ModelBufferBase::bindDelayMs()
{
    return s_bindDelayMs;
}

int ModelBufferBase::initRetryMs()
{
    return s_initRetryMs;
}

void ModelBufferBase::initializeIpc(ipc::IPC_MSG initRequest, QSet<ipc::IPC_MSG> responses,
                                    QSet<ipc::IPC_MSG> events, ipc::IpcClient* client)
{
    if (!client) {
        NLOG_ERROR(nivra::loggers::MODEL_BUFFER, "Attempt to initialize with NULL IPC client.");
        return;
    }
    // Queued delivery carries both types; registering again is harmless.
    ipc::registerMetaTypes();

    m_initRequest = initRequest;
    m_responses = responses;
    m_events = events;
    m_client = client;

    connect(client, &ipc::IpcClient::responseReceived, this, &ModelBufferBase::processIpcResponse,
            Qt::QueuedConnection);
    connect(client, &ipc::IpcClient::eventPublished, this, &ModelBufferBase::processIpcEvent, Qt::QueuedConnection);
    // With the buffer as context object, the call is dropped if the buffer is destroyed before the
    // delay ends.
    QTimer::singleShot(bindDelayMs(), this, &ModelBufferBase::subscribeAndPostInitRequest);
}

void ModelBufferBase::subscribeAndPostInitRequest()
{
    try {
        if (!m_client)
            return;
        // Subscribing comes before the request, so that a change published after the answer was
        // made is not missed.
        for (ipc::IPC_MSG id : qAsConst(m_events))
            m_client->subscribe(id);
        // Without an initial request the buffer waits for its messages, and no retry timer runs.
        if (m_initRequest == ipc::IPC_MSG_NONE)
            return;
        NLOG_INFO(nivra::loggers::MODEL_BUFFER,
                  "Sending buffer initialization request " << ipc::toString(m_initRequest));
        postInitRequest();
        // Started even when posting failed, since the retry is what recovers from that.
        m_initResponseTimer->start(initRetryMs());
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

// Callers check m_client first; it is not checked here. A failure is only logged.
void ModelBufferBase::postInitRequest()
{
    bool sent = false;
    try {
        sent = m_client->postRequest(m_initRequest);
    } catch (...) {
        // The retry below stays scheduled whatever the library threw.
        NLOG_UNEXPECTED_EXCEPTION();
    }
    if (!sent)
        NLOG_ERROR(nivra::loggers::MODEL_BUFFER,
                   "Could not sent buffer initialization request " << ipc::toString(m_initRequest));
}

void ModelBufferBase::processIpcEvent(const ipc::IpcMessage& message)
{
    processMessage(message, false);
}

void ModelBufferBase::processIpcResponse(const ipc::IpcMessage& message)
{
    processMessage(message, true);
}

void ModelBufferBase::processMessage(const ipc::IpcMessage& message, bool isResponse)
{
    try {
        const ipc::IPC_MSG id = message.getId();
        if (!(isResponse ? m_responses : m_events).contains(id))
            return;
        // A rejected payload leaves the old data and the running retry timer untouched, so the
        // request is still repeated.
        if (!isPayloadAcceptable(message))
            return;
        // An event counts as the first value just as a response does, so either one ends the
        // retries.
        m_initResponseTimer->stop();
        updateFromMessage(message);
        if (!m_initialized) {
            m_initialized = true;
            NLOG_INFO(nivra::loggers::MODEL_BUFFER,
                      (isResponse ? "Buffered data initialized by response " : "Buffered data initialized by event ")
                          << ipc::toString(id) << ".");
        }
        // Both are reset before the signal, so that directly connected slots already read the
        // reset values.
        localChange = false;
        localChangeMessage = ipc::IPC_MSG_NONE;
        emit updated(id);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void ModelBufferBase::processInitResponseTimeout()
{
    try {
        m_initResponseTimer->stop();
        // Catches a timeout that comes when the first value is already there.
        if (m_initialized || m_initRequest == ipc::IPC_MSG_NONE)
            return;
        NLOG_WARN(nivra::loggers::MODEL_BUFFER,
                  "Buffer not yet initialized, retrying initialization request " << ipc::toString(m_initRequest));
        if (m_client)
            postInitRequest();
        // Restarted even without a client or after a failed post; the number of retries has no
        // limit.
        m_initResponseTimer->start(initRetryMs());
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

// Accepts everything by default; a subclass with a fixed record size overrides this.
bool ModelBufferBase::isPayloadAcceptable(const ipc::IpcMessage&) const
{
    return true;
}

bool ModelBufferBase::hasPayloadSize(const ipc::IpcMessage& message, int expected)
{
    const int size = message.getPayload().size();
    if (size == expected)
        return true;
    NLOG_WARN(nivra::loggers::MODEL_BUFFER, "Ignoring " << ipc::toString(message.getId()) << " with " << size
                                                        << " bytes of payload, the buffer holds " << expected
                                                        << " bytes.");
    return false;
}

} // namespace model
