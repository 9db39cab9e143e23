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
    GraphicalUserInterfaceLock* getUserInterfaceLock() const { return m_uiLock; }

    static QString fwStatusToString(int status);
    static QString copyStatusToString(int status);

    int keyAtMaskPosition(int x, int y) const;
    bool translateMaskPress(const QMouseEvent* event);
    QPoint getVncPosition() const { return QPoint(m_vncX, m_vncY); }
    const QString& getKeyMaskFileName() const { return m_keyMaskFileName; }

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
    void removeSessionsTimeout();
    void invokeClosingOfUsbPluginScreen();

private:
    void showRootWidget();
    void createModelBuffers();

    ipc::IpcClient m_meltraClient;
    ipc::IpcClient m_voltisClient;
    ipc::IpcClient m_stovikClient;
    ipc::IpcClient m_briskoClient;
    QTranslator m_translator;
    quint32 m_serialNumber;
    bool m_f12ShortPress;
    QDateTime m_lastBatteryLowMessage;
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
