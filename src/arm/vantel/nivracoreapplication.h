#pragma once

#include "ipc/devicelockserver.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "ipc/lockdevice.h"
#include "model/buffers/buffertable.h"
#include "vantel/guimodelbuffers.h"
#include "vantel/keyinputfilter.h"
#include "views/meltrarequests.h"
#include "views/stovikrequests.h"
#include "views/voltisrequests.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QString>
#include <QTranslator>

#include <memory>

class QMouseEvent;

namespace ipc {
struct FILE_COPY_PROGRESS;
}

namespace nivra_ui {

class GraphicalUserInterfaceLock;
class MeltraRequestsClient;
class RootWidget;
class StovikRequestsClient;
class VoltisRequestsClient;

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

    // Shows the windows, initialises, loads the translation and runs the
    // event loop; returns its code.
    int run();
    // The background below every view (the front panel's picture on a VNC
    // screen with a key mask) and the main window at the inner screen's
    // place on it; the first thing run() does.
    void showWindows();
    // Server, clients, global configuration, model buffers and the first
    // request; once per process. Throws zmq::error_t when an endpoint cannot
    // be bound (another vantel holds it).
    void initialize();
    // Whether initialize() found the global configuration file; without it
    // the buffers hold the defaults until meltra answers.
    bool hasStoredConfiguration() const { return m_buffers.configurationLoaded(); }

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
    void clearScreenShotPendingFlag() { m_input.clearScreenShotPending(); }
    bool isScreenShotPending() const { return m_input.isScreenShotPending(); }
    void unlockUserInterface();
    // Shows a stick copy's progress on the lock screen; true when the user
    // has cancelled it there.
    bool fileCopyProgress(const ipc::FILE_COPY_PROGRESS& record);
    bool isDeviceLocked() const { return m_lockServer.isLocked(); }
    ipc::DeviceLockServer& lockServer() { return m_lockServer; }
    GraphicalUserInterfaceLock* getUserInterfaceLock() const { return m_uiLock; }

    static QString fwStatusToString(int status);
    static QString copyStatusToString(int status);

    int keyAtMaskPosition(int x, int y) const;
    bool translateMaskPress(const QMouseEvent* event);
    // A press in the coordinates of the widget or window that got it.
    bool translatePressOn(const QObject* receiver, const QMouseEvent* event);
    QPoint getVncPosition() const { return m_input.vncPosition(); }
    const QString& getKeyMaskFileName() const { return m_input.keyMaskFileName(); }

    // The requests to the services, one object per service.
    MeltraRequests& meltraRequests();
    VoltisRequests& voltisRequests();
    StovikRequests& stovikRequests();

    // At most one battery-low message in this period (tests shorten it).
    static constexpr int BATTERY_LOW_MESSAGE_PERIOD_S = 300;
    void setBatteryLowMessagePeriod(int seconds) { m_batteryLowPeriodS = seconds; }

    ipc::IpcClient& meltraClient() { return m_meltraClient; }
    ipc::IpcClient& voltisClient() { return m_voltisClient; }
    ipc::IpcClient& stovikClient() { return m_stovikClient; }
    ipc::IpcClient& briskoClient() { return m_briskoClient; }
    const ipc::LOCK_DEVICE& getRemovalLockRecord() const;

signals:
    void removeSessionsFinished();
    void queueClosingOfUsbPluginScreen();

public slots:
    void processIpcEvent(ipc::IpcMessage message);
    void processIpcResponse(ipc::IpcMessage message);
    void invokeClosingOfUsbPluginScreen();

protected:
    // Touches and keys while the display is dark, the key mask and F12
    // (Enter when tapped, a screenshot when held).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRootWidget();
    void handleUsbAvailableActions(const ipc::IpcMessage& message);
    void handleFirmwareInfo(const ipc::IpcMessage& message);

    ipc::IpcClient m_meltraClient;
    ipc::IpcClient m_voltisClient;
    ipc::IpcClient m_stovikClient;
    ipc::IpcClient m_briskoClient;
    QTranslator m_translator;
    quint32 m_serialNumber;
    QDateTime m_lastBatteryLowMessage;
    int m_batteryLowPeriodS;
    KeyInputFilter m_input;
    GraphicalUserInterfaceLock* m_uiLock;
    ipc::DeviceLockServer m_lockServer;
    std::unique_ptr<MeltraRequestsClient> m_meltraRequests;
    std::unique_ptr<VoltisRequestsClient> m_voltisRequests;
    std::unique_ptr<StovikRequestsClient> m_stovikRequests;
    std::unique_ptr<RootWidget> m_rootWidget;
    GuiModelBuffers m_buffers;
};

} // namespace nivra_ui
