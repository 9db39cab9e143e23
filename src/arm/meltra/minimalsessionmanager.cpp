/*
 * Gives meltra a session manager that connects, starts and answers calls but changes no session.
 * It joins meltra's own server as an IPC client, and the status manager's signal triggers start().
 * The calls that would change a session only write to the log, so the held session keeps its
 * initial state and callers can still read it.
 */
#include "minimalsessionmanager.h"

#include "ipc/ipcendpoints.h"
#include "logging.h"
#include "statusmanager.h"

namespace meltra {

namespace {
const char* const LOGGER = "session_manager_logger";
}

MinimalSessionManager::MinimalSessionManager() : QObject(nullptr), m_client(true), m_startCount(0)
{
    // Direct connections run the handlers inside the client's emit, before it goes on.
    connect(&m_client, &ipc::IpcClient::responseReceived, this, &MinimalSessionManager::processIpcResponse,
            Qt::DirectConnection);
    connect(&m_client, &ipc::IpcClient::eventPublished, this, &MinimalSessionManager::processIpcEvent,
            Qt::DirectConnection);
    // Without a status manager nothing is connected, and start() then runs only when called
    // directly.
    if (StatusManager* status = StatusManager::getInstance())
        connect(status, &StatusManager::dspWasInitialized, this, &MinimalSessionManager::start);
}

MinimalSessionManager::~MinimalSessionManager() = default;

void MinimalSessionManager::initialize()
{
    // Requests go out and responses come back on separate endpoints, the response one being the
    // session manager's own.
    m_client.connectToServer(ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER,
                             ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_SESSION_MANAGER).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_client.subscribe(ipc::IPC_MSG_EVENT_TREND_DATA);
    m_client.subscribe(ipc::IPC_MSG_EVENT_DEMAND_DATA);
}

void MinimalSessionManager::start()
{
    // Counts every start, so repeated announcements of an initialised DSP can be told apart from
    // the first.
    ++m_startCount;
    NLOG_INFO(LOGGER, "Session manager started; no logging session to resume.");
}

void MinimalSessionManager::startNewSession(const session::LoggingSession& session)
{
    if (session.getName().isEmpty()) {
        NLOG_WARN(LOGGER, "Request to start a session with empty filename.");
        return;
    }
    NLOG_WARN(LOGGER, "Could not create a session with filename \"" << session.getName() << "\".");
}

void MinimalSessionManager::setNewSessionConfig(const session::LoggingSession& session)
{
    if (session.getName().isEmpty()) {
        NLOG_WARN(LOGGER, "Request to set a session config with empty filename.");
        return;
    }
    NLOG_WARN(LOGGER, "Request to set a session config with filename \"" << session.getName()
                                                                        << "\" in wrong state: "
                                                                        << m_session.getState());
}

void MinimalSessionManager::closeSession(const QString& reason, bool, bool)
{
    // Both branches leave the session alone; the name only decides which message is logged.
    if (m_session.getName().isEmpty())
        NLOG_WARN(LOGGER, "Ignoring request to close a session with empty filename, " << reason);
    else
        NLOG_WARN(LOGGER, "Ignoring request to close an already closed session, " << reason);
}

void MinimalSessionManager::modifyLoggingSession(const session::SESSION_MODIFICATION_DATA& data)
{
    NLOG_WARN(LOGGER, "Could not modify the session \"" << data.name << "\".");
}

void MinimalSessionManager::modifyLoggingSessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data)
{
    NLOG_WARN(LOGGER, "Could not modify the overview of the session \"" << data.name << "\".");
}

bool MinimalSessionManager::removeSessions(const QStringList& names)
{
    // An empty list counts as fully removed, while a list with even one name gives false.
    if (names.isEmpty())
        return true;
    NLOG_WARN(LOGGER, "Could not remove " << names.size() << " session(s).");
    return false;
}

void MinimalSessionManager::resetToFactory()
{
    NLOG_INFO(LOGGER, "Session Manager - reset to factory executed!");
}

// Responses and events that arrive are discarded, including the subscribed trend and demand
// records.
void MinimalSessionManager::processIpcResponse(ipc::IpcMessage)
{
}

void MinimalSessionManager::processIpcEvent(ipc::IpcMessage)
{
}

} // namespace meltra
