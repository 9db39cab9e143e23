#include "ipc/ipcclienttimeouthandler.h"

#include "nivra/logging.h"

#include <QMutexLocker>
#include <QStringList>

namespace ipc {

constexpr IpcClientTimeoutHandler::ExtraWaits IpcClientTimeoutHandler::DEFAULT_EXTRA_WAITS_MS;

IpcClientTimeoutHandler::IpcClientTimeoutHandler(IpcClient* client)
    : m_client(client), m_extraWaitsMs(DEFAULT_EXTRA_WAITS_MS)
{
}

IpcClientTimeoutHandler::~IpcClientTimeoutHandler() = default;

bool IpcClientTimeoutHandler::sendRequest(IPC_MSG id, bool keepPending)
{
    return sendAndWait(id, nullptr, keepPending);
}

bool IpcClientTimeoutHandler::send(const IpcMessage& message, bool keepPending)
{
    return sendAndWait(message.getId(), &message, keepPending);
}

namespace {

// From the first wait to the last, an answer that comes while the waiting
// thread is between two waits (naming the next one, say) is taken: the
// response thread would otherwise drop it as late, and the request fail
// after every wait though its answer came.
class RepeatedWaits
{
public:
    explicit RepeatedWaits(IpcClient* client) : m_client(client) { m_client->setWaitsRepeated(true); }
    ~RepeatedWaits() { m_client->setWaitsRepeated(false); }
    RepeatedWaits(const RepeatedWaits&) = delete;
    RepeatedWaits& operator=(const RepeatedWaits&) = delete;

private:
    IpcClient* const m_client;
};

} // namespace

bool IpcClientTimeoutHandler::sendAndWait(IPC_MSG id, const IpcMessage* message, bool keepPending)
{
    const RepeatedWaits waits(m_client);
    if (!m_pendingRequests.isEmpty() && !waitForPendingResponses(m_pendingRequests.first()))
        return false;
    m_pendingRequests.append(id);

    bool sent;
    {
        // Held until the client awaits the response: the response slot
        // takes the same mutex, so a very fast response waits to be recorded.
        QMutexLocker locker(&m_client->getMutex());
        sent = message ? m_client->sendRequestAsZmqMessage(*message) : m_client->postRequest(id);
        if (sent) {
            m_client->setAwaitedId(id);
            m_client->setSynchronousState(IpcClient::SYNC_STATE_AWAITING);
        }
    }
    if (sent)
        m_client->processEventsUntilResponseOrTimeout(FIRST_WAIT_MS);

    if ((!sent || m_client->getSynchronousState() != IpcClient::SYNC_STATE_RECEIVED) && !waitForResponse(id))
        return false;
    if (!waitForPendingResponses(id))
        return false;
    if (!keepPending)
        m_pendingRequests.removeFirst();
    return true;
}

bool IpcClientTimeoutHandler::waitForResponse(IPC_MSG id)
{
    for (const int waitMs : m_extraWaitsMs) {
        if (m_client->waitsCut()) {
            QMutexLocker locker(&m_client->getMutex());
            if (m_client->getSynchronousState() == IpcClient::SYNC_STATE_RECEIVED)
                return true;
            NLOG_WARN(nivra::loggers::IPC_CLIENT_TIMEOUT_HANDLER,
                      "No more waiting for the response to " << toString(id) << ": the program stops.");
            return false;
        }
        NLOG_WARN(nivra::loggers::IPC_CLIENT_TIMEOUT_HANDLER,
                  "Failed to transfer " << toString(id) << " message, will try " << waitMs << "ms timeout now...");
        {
            QMutexLocker locker(&m_client->getMutex());
            if (m_client->getSynchronousState() == IpcClient::SYNC_STATE_RECEIVED)
                return true;
            m_client->setSynchronousState(IpcClient::SYNC_STATE_AWAITING);
        }
        const bool ignoreLateResponses = m_client->getIgnoreLateResponses();
        m_client->setIgnoreLateResponses(false);
        m_client->processEventsUntilResponseOrTimeout(waitMs);
        m_client->setIgnoreLateResponses(ignoreLateResponses);
        if (m_client->getSynchronousState() == IpcClient::SYNC_STATE_RECEIVED)
            return true;
    }
    NLOG_ERROR(nivra::loggers::IPC_CLIENT_TIMEOUT_HANDLER,
               "Unable to retrieve response even after " << m_extraWaitsMs.size() << " tries. Bailing out...");
    return false;
}

bool IpcClientTimeoutHandler::waitForPendingResponses(IPC_MSG id)
{
    while (m_pendingRequests.size() >= 2) {
        if (!waitForResponse(id)) {
            dropOwedRequests();
            return false;
        }
        m_pendingRequests.removeFirst();
    }
    return true;
}

// Responses that did not come while catching up are not coming: the peer
// lost the requests (it restarted, say). Owing them for ever would make
// every later request wait for them and fail unsent.
void IpcClientTimeoutHandler::dropOwedRequests()
{
    QStringList names;
    for (const IPC_MSG owed : m_pendingRequests)
        names << QString::fromLatin1(toString(owed));
    NLOG_WARN(nivra::loggers::IPC_CLIENT_TIMEOUT_HANDLER,
              "No longer waiting for the responses to " << names.join(QStringLiteral(", ")));
    m_pendingRequests.clear();
}

bool IpcClientTimeoutHandler::takeOwedEntry(const char* errorText)
{
    if (m_pendingRequests.size() != 1) {
        NLOG_ERROR(nivra::loggers::IPC_CLIENT_TIMEOUT_HANDLER, errorText);
        return false;
    }
    m_pendingRequests.removeFirst();
    return true;
}

} // namespace ipc
