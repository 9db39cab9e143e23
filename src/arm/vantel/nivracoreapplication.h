#pragma once

#include "ipc/devicelockserver.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "ipc/lockdevice.h"
#include "model/buffers/buffertable.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <memory>

class QMouseEvent;
struct KOVA_DSP_CONFIG;

namespace ipc {
struct FILE_COPY_PROGRESS;
}

namespace nivra_system {
struct INSTRUMENT_CONFIG;
}

namespace session {
class LoggingSession;
struct SESSION_MODIFICATION_DATA;
struct SESSION_OVERVIEW_MODIFICATION_DATA;
} // namespace session

namespace nivra_ui {

class GraphicalUserInterfaceLock;
class RootWidget;

// The GUI's application object, once per process. It owns the four clients
// of the services, the device lock and the model buffers the screens read,
// creates the main window, loads the user's language and runs the one event
// loop on which every socket, timer and screen of vantel is serviced.
class NivraCoreApplication : public QApplication
{
    Q_OBJECT

public:
    NivraCoreApplication(int& argc, char** argv);
    ~NivraCoreApplication() override;

    static NivraCoreApplication* instance();

    // Shows the main window, initialises, loads the translation and runs
    // the event loop; returns its code.
    int run();
    // Server, clients, global configuration, model buffers and the first
    // request; once per process. Throws zmq::error_t when an endpoint cannot
    // be bound (another vantel holds it).
    void initialize();

    bool loadTranslation(QLocale::Language language, QLocale::Country country);
    // "de-DE", "zh-Hans-CN": the BCP 47 tag a translation file is named by;
    // then "<program>_<tag>.qm" and its directory, as loadTranslation()
    // looks for them.
    static QString localeTag(QLocale::Language language, QLocale::Country country);
    static QString translationFileName(QLocale::Language language, QLocale::Country country);
    static QString translationDirectory();

    QString getSerialNumber() const;
    void setSerialNumber(quint32 serialNumber) { m_serialNumber = serialNumber; }
    bool lockDevice(ipc::LOCK_DEVICE& record);
    void clearScreenShotPendingFlag() { m_f12ShortPress = false; }
    bool isScreenShotPending() const { return m_f12ShortPress; }
    void unlockUserInterface();
    // Shows a stick copy's progress on the lock screen; true when the user
    // has cancelled it there.
    bool fileCopyProgress(const ipc::FILE_COPY_PROGRESS& record);
    bool isDeviceLocked() const { return m_lockServer.isLocked(); }
    DeviceLockServer& lockServer() { return m_lockServer; }
    GraphicalUserInterfaceLock* getUserInterfaceLock() const { return m_uiLock; }

    static QString fwStatusToString(int status);
    static QString copyStatusToString(int status);

    int keyAtMaskPosition(int x, int y) const;
    bool translateMaskPress(const QMouseEvent* event);
    QPoint getVncPosition() const { return QPoint(m_vncX, m_vncY); }
    const QString& getKeyMaskFileName() const { return m_keyMaskFileName; }

    // Requests to the services; each returns whether it was posted (see
    // removeSessions for its own meaning).
    bool setDspConfig(const KOVA_DSP_CONFIG& config);
    bool setAndSynchronizeDateTime(const QDateTime& utc);
    bool startLoggingSession(const session::LoggingSession& session);
    bool stopLoggingSession(QString reason);
    bool modifySessionFields(const session::SESSION_MODIFICATION_DATA& data);
    bool modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data);
    bool setSessionConfig(const session::LoggingSession& session);
    // At most one at a time, under the device lock; true when the lock was
    // taken and the request posted. Ends with meltra's answer or after
    // REMOVAL_TIMEOUT_MS.
    bool removeSessions(const QStringList& names);
    bool isRemovingSessions() const { return m_removalLock.lock != 0; }
    bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config);
    bool resetToFactoryDSPandARM();
    void copySelectedSessions(const QStringList& names);
    void copyAllScreens();
    void copyEverything();
    void copyInternalData();
    bool requestConnectionVerification(const char* argument);
    // Stops the session, marks the power-off as the user's and asks the
    // power service to switch off; true when that last request was posted.
    bool powerDown();
    void invokeFirmwareUpdate();
    void doFirmwareUpdate(const QString& installedVersion, const QString& newVersion);

    // At most one battery-low message in this period (tests shorten it).
    static constexpr int BATTERY_LOW_MESSAGE_PERIOD_S = 300;
    void setBatteryLowMessagePeriod(int seconds) { m_batteryLowPeriodS = seconds; }

    static constexpr int REMOVAL_TIMEOUT_MS = 3000;
    static constexpr int START_STATUS_DELAY_MS = 5000;
    static constexpr int STOP_STATUS_DELAY_MS = 2000;

    ipc::IpcClient& meltraClient() { return m_meltraClient; }
    ipc::IpcClient& voltisClient() { return m_voltisClient; }
    ipc::IpcClient& stovikClient() { return m_stovikClient; }
    ipc::IpcClient& briskoClient() { return m_briskoClient; }
    const ipc::LOCK_DEVICE& getRemovalLockRecord() const { return m_removalLock; }

signals:
    void removeSessionsFinished();
    void queueClosingOfUsbPluginScreen();

public slots:
    void processIpcEvent(ipc::IpcMessage message);
    void processIpcResponse(ipc::IpcMessage message);
    void requestLoggingSessionStatus();
    void removeSessionsTimeout();
    void invokeClosingOfUsbPluginScreen();

protected:
    // Touches and keys while the display is dark, the key mask and F12
    // (Enter when tapped, a screenshot when held).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRootWidget();
    void handleUsbAvailableActions(const ipc::IpcMessage& message);
    void handleFirmwareInfo(const ipc::IpcMessage& message);
    void createModelBuffers();
    void resetRemovalLock();
    void releaseRemovalLock();

    ipc::IpcClient m_meltraClient;
    ipc::IpcClient m_voltisClient;
    ipc::IpcClient m_stovikClient;
    ipc::IpcClient m_briskoClient;
    QTranslator m_translator;
    quint32 m_serialNumber;
    bool m_f12ShortPress;
    QDateTime m_lastBatteryLowMessage;
    int m_batteryLowPeriodS;
    QString m_keyMaskFileName;
    QImage m_keyMask;
    int m_vncX;
    int m_vncY;
    GraphicalUserInterfaceLock* m_uiLock;
    DeviceLockServer m_lockServer;
    ipc::LOCK_DEVICE m_removalLock;
    QTimer m_removalTimer;
    std::unique_ptr<RootWidget> m_rootWidget;
    model::BufferTable m_buffers;
};

} // namespace nivra_ui
