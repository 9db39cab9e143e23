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
// A request blocks its caller until the daemon answers, 10 s at most, or
// until the stop descriptor (setStopDescriptor) turns readable; the detach
// of deinitialize() waits a second at most, a quarter of one once the
// program is asked to stop, so that a stopped or hung daemon never holds
// the program's end. The object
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

    // A descriptor that turns readable when the program is asked to stop
    // (-1: none): a request waiting for the daemon then gives up at once,
    // and a lost link is not made anew.
    void setStopDescriptor(int fd) { m_stopFd = fd; }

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
    int m_stopFd = -1;
};

} // namespace wlan
