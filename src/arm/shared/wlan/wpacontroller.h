#pragma once

#include "shared/initsingleton.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
struct wpa_ctrl;

namespace wlan {

class WpaController;
typedef shared::InitSingletonT<WpaController> BASE_InitSingleton_OF_WpaController;

// The process's one link to the WLAN daemon's control socket (hostapd or
// wpa_supplicant): station events become signals, commands are sent as one
// datagram each, and a periodic ping rebuilds the link when the daemon went
// away.
//
// A request blocks its caller until the daemon answers or the client library
// gives up (about 10 s for a silent daemon); the detach of deinitialize()
// waits a second at most, as it comes when a program stops. The object
// therefore belongs to the thread that created it, which need not be a GUI
// thread: every call, including the destruction, must come from that
// thread, and that thread must run an event loop for the events and the
// check.
class WpaController : public QObject, public BASE_InitSingleton_OF_WpaController
{
    Q_OBJECT

public:
    static const QString CONFIG_FILE_NAME;
    static constexpr int CHECK_INTERVAL_MS = 5000;

    WpaController();
    ~WpaController() override;

    bool initialize(const QString& interfaceName);
    bool deinitialize();
    bool sendCommand(const QString& command, QString& reply);
    bool ping();
    bool getInterfaceSocketFileName(const QString& configFileName, const QString& interfaceName,
                                    QString& socketFileName);
    void handleWpaEvent(const QByteArray& event);
    int getCheckInterval() const { return m_checkInterval; }
    bool isCheckRunning() const { return m_checkTimer.isActive(); }

signals:
    void ClientConnected(const QString& interface, const QString& client);
    void ClientDisconnected(const QString& interface, const QString& client);
    void ServiceConnectionCreated(const QString& interface);
    void ServiceConnectionDestroyed(const QString& interface);

public slots:
    void activated(int socket);
    void periodicWpaConnectionCheck();

private:
    wpa_ctrl* m_pCtrl;
    QSocketNotifier* m_pNotifier;
    QString m_interfaceName;
    QString m_socketFileName;
    QTimer m_checkTimer;
    int m_checkInterval;
};

} // namespace wlan
