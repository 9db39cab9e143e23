#pragma once

#include "ipc/lockdevice.h"
#include "views/meltrarequests.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace ipc {
class DeviceLockServer;
class IpcClient;
} // namespace ipc

namespace nivra_ui {

// The acquisition service's requests over the application's client. The
// removal of sessions holds the device lock from the request to the answer
// (sessionsRemoved()) or to its timeout.
class MeltraRequestsClient : public QObject, public MeltraRequests
{
    Q_OBJECT

public:
    static constexpr int REMOVAL_TIMEOUT_MS = 3000;
    static constexpr int START_STATUS_DELAY_MS = 5000;
    static constexpr int STOP_STATUS_DELAY_MS = 2000;
    // How long a sent instrument configuration stands in for the buffered
    // one at most: a request meltra refused is not waited for longer.
    static constexpr int UNREPORTED_CONFIG_MS = 10000;

    MeltraRequestsClient(ipc::IpcClient& client, ipc::DeviceLockServer& lockServer);

    bool setDspConfig(const kova::KOVA_DSP_CONFIG& config) override;
    bool setAndSynchronizeDateTime(const QDateTime& utc) override;
    bool startLoggingSession(const session::LoggingSession& session) override;
    bool stopLoggingSession(QString reason) override;
    bool modifySessionFields(const session::SESSION_MODIFICATION_DATA& data) override;
    bool modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data) override;
    bool setSessionConfig(const session::LoggingSession& session) override;
    bool removeSessions(const QStringList& names) override;
    bool isRemovingSessions() const override { return m_removalLock.lock != 0; }
    bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config) override;
    // What was sent last until the buffer has it, then the buffered one.
    nivra_system::INSTRUMENT_CONFIG instrumentConfigToChange() const override;
    bool resetToFactoryDSPandARM() override;
    bool requestConnectionVerification(const char* argument) override;

    // The service's answer to removeSessions.
    void sessionsRemoved();
    const ipc::LOCK_DEVICE& removalLockRecord() const { return m_removalLock; }

public slots:
    void requestLoggingSessionStatus();
    void removeSessionsTimeout();

private:
    bool lockDevice(ipc::LOCK_DEVICE& record);
    void resetRemovalLock();
    // `refusal` is logged when the lock server refuses the release.
    void releaseRemovalLock(const char* refusal);

    ipc::IpcClient& m_client;
    ipc::DeviceLockServer& m_lockServer;
    ipc::LOCK_DEVICE m_removalLock;
    QTimer m_removalTimer;
    nivra_system::INSTRUMENT_CONFIG m_sentInstrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // Running while the sent configuration is not yet in the buffer.
    mutable QElapsedTimer m_sentInstrumentConfigAge;
};

} // namespace nivra_ui
