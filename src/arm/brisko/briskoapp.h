#pragma once

#include "brisko/networkactivitymonitor.h"
#include "ipc/networkinterfacestatus.h"
#include "wlan/wifimanager.h"

#include <QCoreApplication>
#include <QString>

namespace brisko {

// brisko's application object. It creates the service objects in a fixed
// order, starts the WLAN and traffic monitoring a while after the event
// loop has started, publishes every WLAN or network change as one network
// interface status event, and keeps the record published last for the
// clients that ask for it. Lives on the event-loop thread.
class BriskoApp : public QCoreApplication
{
    Q_OBJECT

public:
    static constexpr int DELAYED_INITIALIZATION_MSEC = 3000;
    static constexpr int NETWORK_ACTIVITY_PERIOD_MSEC = 3000;

    // Creates the configuration directory (with its parents) when missing;
    // the components that write into it report their own failures.
    BriskoApp(int& argc, char** argv);
    // Stops the monitoring and releases the service objects.
    ~BriskoApp() override;

    // Line switch with the PC data-transfer thread, system event monitor
    // (a failure leaves the service without system events), messaging
    // server bound on brisko's endpoints, request manager. Throws
    // zmq::error_t when an endpoint cannot be bound.
    void initialize();
    void start();

    // Publishes the record; only a record that went out becomes the one
    // that clients get when they ask.
    void notifyClientsAboutNetworkInterfaceStatus(const ipc::NetworkInterfaceStatus& status);
    const ipc::NetworkInterfaceStatus& getNetworkInterfaceStatus() const { return m_lastStatus; }

    // The running application, or null when the process's application is
    // not a BriskoApp.
    static BriskoApp* instance();

    NetworkActivityMonitor& networkActivityMonitor() { return m_networkActivityMonitor; }

public slots:
    void delayedInitialize();
    void notifyClientsAboutActiveInterface(const QString& interfaceName);
    void handleInterfaceActivityMonitorError(const QString& interfaceName);
    void notifyClientsAboutAddedInterface(const QString& interfaceName);
    void notifyClientsAboutRemovedInterface(const QString& interfaceName);
    void notifyClientsAboutConnectedClient(const QString& interfaceName, const QString& client);
    void notifyClientsAboutDisconnectedClient(const QString& interfaceName, const QString& client,
                                              bool clientsConnected);
    void notifyClientsAboutAvailableInterface(const QString& interfaceName);
    void notifyClientsAboutUnavailableInterface(const QString& interfaceName);

private:
    void notify(int eventType, const QString& interfaceName, const QString& client = QString(),
                bool clientsConnected = false);

    NetworkActivityMonitor m_networkActivityMonitor;
    wlan::WiFiManager m_wifiManager;
    // Whether the WLAN manager has made its controller: a stop before that
    // has nothing of it to close.
    bool m_wlanStarted = false;
    ipc::NetworkInterfaceStatus m_lastStatus;
};

} // namespace brisko
