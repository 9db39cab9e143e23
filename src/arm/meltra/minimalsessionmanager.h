#pragma once

#include "initsingleton.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "loggingsession.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace meltra {

// The session side of meltra as far as the start-up and the request
// handling reach it: an IPC client of meltra's own server under the session
// manager's identity (subscribed to the trend and demand events), started
// when the status manager announces an initialised DSP, and holding the
// logging session that the session requests are answered with. It records
// no session yet: requests to start, configure or change one are logged and
// leave the held session idle.
class MinimalSessionManager : public QObject, public shared::InitSingletonT<MinimalSessionManager>
{
    Q_OBJECT

public:
    // Connects to the status manager's instance, which must exist.
    MinimalSessionManager();
    ~MinimalSessionManager() override;

    void initialize();

    void startNewSession(const session::LoggingSession& session);
    void setNewSessionConfig(const session::LoggingSession& session);
    void closeSession(const QString& reason, bool timeUp, bool diskFull);
    void modifyLoggingSession(const session::SESSION_MODIFICATION_DATA& data);
    void modifyLoggingSessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data);
    // True when every listed session was removed.
    bool removeSessions(const QStringList& names);
    void resetToFactory();

    // Read on meltra's one thread without the lock.
    const session::LoggingSession& getLoggingSession() const { return m_session; }
    int getStartCount() const { return m_startCount; }

public slots:
    void start();
    void processIpcResponse(ipc::IpcMessage message);
    void processIpcEvent(ipc::IpcMessage message);

private:
    ipc::IpcClient m_client;
    session::LoggingSession m_session;
    int m_startCount;
};

} // namespace meltra
