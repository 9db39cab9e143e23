#pragma once

#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "meltra/writeretry.h"
#include "model/buffers/buffertable.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "shared/initsingleton.h"
#include "system/instrumentconfig.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace session {
class LongTimer;
}

namespace meltra {

// Stored in the state file: the values are fixed.
enum SESSION_MANAGER_STATE : int32_t {
    STATE_START = 0,
    STATE_SESSION_PENDING = 1,
    STATE_SESSION_STARTING = 2,
    STATE_SESSION_RESTARTING = 3,
    STATE_SESSION_ACTIVE = 4,
    STATE_SESSION_ENDING = 5,
    STATE_SESSION_REVIEW = 6,
    STATE_NO_SESSION = 7,
};

const char* sessionManagerStateName(int state);

// Runs the one logging session of the instrument. It talks to meltra's own
// server like any other program: the DSP's logging configuration goes out as
// an ordinary configuration request, the trend and demand records come back
// as the republished events, and each record is appended to the session's
// files. Every change other programs may see is written to the state file
// first and then published, so a session that was pending or recording when
// the power went off is resumed from that file when the DSP is ready again.
class SessionManager : public QObject, public shared::InitSingletonT<SessionManager>
{
    Q_OBJECT

public:
    static constexpr int RESPONSE_TIMEOUT_MSEC = 3000;
    static constexpr uint32_t STATE_FILE_MAGIC = 0xBABE;
    static constexpr uint32_t STATE_FILE_FORMAT = 21;
    // The state word follows the magic, the format and the stream version.
    static constexpr qint64 STATE_WORD_OFFSET = 12;
    // Longest single run of the start timer; a start further ahead is timed
    // in runs of this length.
    static constexpr int MAX_START_TIMER_RUN_MSEC = 86400000;

    // Connects to the status manager's instance when there is one.
    SessionManager();
    ~SessionManager() override;

    void initialize();

    static const QString& stateFilePath();

    void startNewSession(const session::LoggingSession& request);
    void setNewSessionConfig(const session::LoggingSession& request);
    void closeSession(QString reason, bool atPlannedEnd, bool useDefaultDspConfig);
    void waitForSessionFinishAsynchronously();
    void reopenSession(QString name);
    bool removeSessions(const QStringList& names);
    void modifyLoggingSession(const session::SESSION_MODIFICATION_DATA& data);
    void modifyLoggingSessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data);
    void saveToStateFile(QString fileName);
    void loadFromStateFile(QString fileName);
    void restartSessionAfterPowerOff();
    void sendSetDspConfigRequest(const kova::KOVA_DSP_CONFIG& config);
    // A configuration another program sets while a session is being set up
    // or records takes the session's logging start and intervals.
    void keepSessionLogging(kova::KOVA_DSP_CONFIG& config, ipc::IPC_ORIGIN origin);
    void processSetDspConfigResponse(const kova::KOVA_DSP_CONFIG& config);
    void appendTrendEnergy(const kova::KOVA_TREND_ENERGY& record);
    void appendDemandEnergy(const kova::KOVA_DEMAND_ENERGY& record);
    void resetToFactory();

    void publishSessionStatusChangedEvent();
    void publishSessionTrendMetadataChangedEvent();
    void publishSessionDemandMetadataChangedEvent();
    void startResponseTimer();
    void stopResponseTimer();

    // Read on meltra's one thread.
    const session::LoggingSession& getLoggingSession() const { return m_session; }
    SESSION_MANAGER_STATE getState() const { return m_state; }

public slots:
    void start();
    void processIpcEvent(ipc::IpcMessage message);
    void processIpcResponse(ipc::IpcMessage message);
    void processResponseTimeout();
    void processSessionTimeout();
    void notifySessionStart();
    void finishSessionClosing();

private:
    void setState(SESSION_MANAGER_STATE state, bool publish);
    void finishEndingSessionAtStart();
    bool writeStateFile();
    void markStoredSessionEnding();
    void stateFileWrittenAgain();
    // The DSP configuration that ends the session's logging.
    kova::KOVA_DSP_CONFIG loggingStoppedConfig(bool atPlannedEnd) const;
    // After the session's files were closed: NO_SESSION, the session done.
    void settleClosedSession();
    // Ends the close of the session under review at once, for it to be
    // removed.
    void endCloseForRemoval();
    void removeKeptEmptySession();
    template <class Record>
    void appendRecord(const Record& record);
    void armStartTimer(qint64 msecs);
    void startSessionTimer(qint64 msecsToEnd);
    void collectCurrentConfigurations(kova::KOVA_DSP_PROBE_CONFIG& probes, nivra_system::INSTRUMENT_CONFIG& instrument);
    bool createSessionStorage(const char* failureText);
    // Whether a start or a new configuration (`asked`: "start a session",
    // "set a session config") may be taken now; a refusal is logged.
    bool acceptsRequest(const session::LoggingSession& request, const char* asked) const;
    bool takeSessionForChange(const QString& name);
    bool isSettingUpOrRecording() const;
    bool isRunningState() const;
    // Whether the session held now is taken up again when meltra starts next.
    bool resumesAtNextStart() const;

    ipc::IpcClient m_ipcClient;
    SESSION_MANAGER_STATE m_state;
    session::LoggingSession m_session;
    QMutex m_lock;
    QTimer* m_responseTimer;
    session::LongTimer* m_sessionTimer;
    bool m_closingAtPlannedEnd;
    QTimer* m_startTimer;
    // The start timer runs in pieces when the start is further ahead than
    // one run may count.
    bool m_startTimerInPieces;
    // Counts the closes that were ended, so that a finish scheduled for a
    // close that another path ended does nothing.
    quint64 m_closesEnded;
    // Whether the close under way has announced a full disk.
    bool m_diskFullAnnounced = false;
    // The configuration requests sent whose answers may still come.
    int m_configAnswersOwed;
    session::FileDataStorage m_storage;
    // The configurations a new session's files are made with.
    model::BufferTable m_buffers;
    // Nothing is written to the state file before it was read: a request
    // that comes early must not wipe a session that can be resumed.
    bool m_stateFileLoaded;
    QString m_stateFileName;
    WriteRetry m_stateFile;
    // An empty closed session whose directory stays while the state file
    // cannot be written: a restart finishes its close in it.
    QString m_keptEmptySession;
};

} // namespace meltra
