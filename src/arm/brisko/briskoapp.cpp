/*
 * Carries the service from creation to shutdown and turns network changes into published status
 * records. initialize() builds the service objects, and delayedInitialize() later connects and
 * starts the two monitors. Apart from the activity monitor's error, their signals pass through
 * notify() to notifyClientsAboutNetworkInterfaceStatus(), the one place that publishes and updates
 * m_lastStatus. System events about interfaces also switch both monitors on or off before they are
 * published. Failures of the monitors are logged and survived while the service runs, whereas an
 * exception during publishing, or while the destructor stops the monitors, ends the process.
 */
#include "brisko/briskoapp.h"

#include "brisko/comswitcher.h"
#include "brisko/requestmanager.h"
#include "brisko/systemeventmonitor.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/programstartup.h"
#include "system/unixsignalhandler.h"

#include <QDateTime>
#include <QDir>

#include <cstdlib>

namespace brisko {

// QCoreApplication keeps referring to argc and argv, so both must outlive this object.
BriskoApp::BriskoApp(int& argc, char** argv)
    : QCoreApplication(argc, argv)
    , m_networkActivityMonitor(nivra::Common::NETWORK_INTERFACE_NAME_WLAN, NETWORK_ACTIVITY_PERIOD_MSEC)
    , m_wifiManager(nivra::Common::NETWORK_INTERFACE_NAME_WLAN)
{
    QDir().mkpath(nivra::sysPath(nivra::Common::CONFIG_DIR));
    // A hung WLAN daemon must not hold the service's end.
    m_wifiManager.setStopDescriptor(nivra_system::UnixSignalHandler::stopDescriptor());
}

BriskoApp::~BriskoApp()
{
    // Monitoring stops while the messaging server still exists, so a change reported on the way
    // down can still be published. No exception may leave a destructor; one is logged here before
    // the process aborts.
    try {
        m_networkActivityMonitor.disable();
        // Still false when the service ends before delayedInitialize() has run, or when that
        // method failed on its way.
        if (m_wlanStarted)
            m_wifiManager.disable();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    // The line switch stops and joins the PC data-transfer thread first.
    nivra_system::releaseService<ComSwitcher>();
    nivra_system::releaseService<SystemEventMonitor>();
    nivra_system::releaseService<ipc::IpcServer>();
    nivra_system::releaseService<RequestManager>();
}

void BriskoApp::initialize()
{
    ComSwitcher::createInstance()->initialize();

    SystemEventMonitor* monitor = SystemEventMonitor::createInstance();
    monitor->initialize();
    connect(monitor, &SystemEventMonitor::networkInterfaceAdded, this, &BriskoApp::notifyClientsAboutAddedInterface);
    connect(monitor, &SystemEventMonitor::networkInterfaceRemoved, this,
            &BriskoApp::notifyClientsAboutRemovedInterface);

    // Until an instance exists, publishing returns early: a change reported before this point is
    // dropped and m_lastStatus stays as it was.
    ipc::IpcServer* server = ipc::IpcServer::createInstance();
    server->bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_BRISKO);

    RequestManager::createInstance();
}

// Only records the start; the work is set up by initialize() and delayedInitialize().
void BriskoApp::start()
{
    NLOG_INFO(nivra::loggers::BRISKO_APP, "Brisko application was started...");
}

BriskoApp* BriskoApp::instance()
{
    return qobject_cast<BriskoApp*>(QCoreApplication::instance());
}

// Must run only once: connect() without Qt::UniqueConnection adds another connection at each call,
// and one change would then be published twice. An exception skips all that follows it, so if the
// activity monitor's enable() throws, the WLAN manager is not initialized here and m_wlanStarted
// stays false.
void BriskoApp::delayedInitialize()
{
    try {
        connect(&m_networkActivityMonitor, &NetworkActivityMonitor::networkInterfaceActive, this,
                &BriskoApp::notifyClientsAboutActiveInterface);
        connect(&m_networkActivityMonitor, &NetworkActivityMonitor::networkInterfaceError, this,
                &BriskoApp::handleInterfaceActivityMonitorError);
        // Enabled after its signals are connected, so that its first report finds a receiver.
        m_networkActivityMonitor.enable();

        connect(&m_wifiManager, &wlan::WiFiManager::ClientConnected, this,
                &BriskoApp::notifyClientsAboutConnectedClient);
        connect(&m_wifiManager, &wlan::WiFiManager::ClientDisconnected, this,
                &BriskoApp::notifyClientsAboutDisconnectedClient);
        connect(&m_wifiManager, &wlan::WiFiManager::InterfaceAvailable, this,
                &BriskoApp::notifyClientsAboutAvailableInterface);
        connect(&m_wifiManager, &wlan::WiFiManager::InterfaceUnavailable, this,
                &BriskoApp::notifyClientsAboutUnavailableInterface);
        // Without the WLAN daemon the service runs on; the controller keeps
        // trying to reach it.
        m_wifiManager.initialize();
        m_wlanStarted = true;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void BriskoApp::notifyClientsAboutActiveInterface(const QString& interfaceName)
{
    notify(ipc::NetworkInterfaceStatus::INTERFACE_ACTIVE, interfaceName);
}

// Publishes nothing, so clients that ask still get the record from before the error.
void BriskoApp::handleInterfaceActivityMonitorError(const QString& interfaceName)
{
    // The monitor has stopped itself; the next system message that adds an
    // interface starts it again.
    NLOG_WARN(nivra::loggers::BRISKO_APP, "Monitoring on interface " << interfaceName << " has been stopped.");
}

void BriskoApp::notifyClientsAboutAddedInterface(const QString& interfaceName)
{
    // The service watches its WLAN interface whatever name the message
    // carried; the name only goes into the record.
    try {
        // Both calls share one try: when the first throws, the second is skipped. The event below
        // goes out either way. The activity monitor may already be running since
        // delayedInitialize().
        m_networkActivityMonitor.enable();
        m_wifiManager.enable();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
    notify(ipc::NetworkInterfaceStatus::INTERFACE_ADDED, interfaceName);
}

void BriskoApp::notifyClientsAboutRemovedInterface(const QString& interfaceName)
{
    try {
        m_networkActivityMonitor.disable();
        m_wifiManager.disable();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
    notify(ipc::NetworkInterfaceStatus::INTERFACE_REMOVED, interfaceName);
}

void BriskoApp::notifyClientsAboutConnectedClient(const QString& interfaceName, const QString& client)
{
    // The client just reported is itself connected, so the flag needs no count.
    notify(ipc::NetworkInterfaceStatus::CLIENT_CONNECTED, interfaceName, client, true);
}

void BriskoApp::notifyClientsAboutDisconnectedClient(const QString& interfaceName, const QString& client,
                                                     bool clientsConnected)
{
    // A departure alone does not tell whether others remain, so the flag is passed on as the
    // signal brought it.
    notify(ipc::NetworkInterfaceStatus::CLIENT_DISCONNECTED, interfaceName, client, clientsConnected);
}

void BriskoApp::notifyClientsAboutAvailableInterface(const QString& interfaceName)
{
    notify(ipc::NetworkInterfaceStatus::INTERFACE_AVAILABLE, interfaceName);
}

void BriskoApp::notifyClientsAboutUnavailableInterface(const QString& interfaceName)
{
    notify(ipc::NetworkInterfaceStatus::INTERFACE_UNAVAILABLE, interfaceName);
}

// Each record is built afresh and takes nothing from m_lastStatus. An interface event leaves out
// the last two arguments and so carries a null address and clientsConnected false, even right
// after a CLIENT_CONNECTED record that said true.
void BriskoApp::notify(int eventType, const QString& interfaceName, const QString& client, bool clientsConnected)
{
    ipc::NetworkInterfaceStatus status;
    // Local time of the publishing, not of the change itself.
    status.timestamp = QDateTime::currentDateTime();
    status.eventType = eventType;
    status.interfaceName = interfaceName;
    status.clientAddress = client;
    status.clientsConnected = clientsConnected;
    notifyClientsAboutNetworkInterfaceStatus(status);
}

void BriskoApp::notifyClientsAboutNetworkInterfaceStatus(const ipc::NetworkInterfaceStatus& status)
{
    try {
        ipc::IpcServer* server = ipc::IpcServer::getInstance();
        if (!server)
            return;
        // A refused record is logged and not repeated; m_lastStatus then still holds the one
        // before it.
        if (server->publishEventSerialized(ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS, status))
            m_lastStatus = status;
        else
            NLOG_ERROR(nivra::loggers::BRISKO_APP, "Failed to publish network activity event.");
    } catch (...) {
        // The service cannot report the network any more.
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace brisko
