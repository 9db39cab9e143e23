#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace wlan {

// What the access-point set-up writes: the network name and its pass phrase.
struct WiFiSetupData
{
    QString ssid;
    QString passphrase;
};

// The running access point as the daemon and the system report it.
struct WiFiRuntimeData
{
    QString ssid;
    QString passphrase;
    QString bssid;
    QString ipAddress;
    QStringList clients;
};

// What the programs use for the WLAN: drives the process's WpaController,
// passes its station and service signals on, reads the running access
// point's data, starts and stops the access-point services through the
// service supervisor and writes the access-point configuration.
//
// Like the controller it drives, a manager works in the thread that calls
// initialize(); requests may block for seconds, so a GUI runs it in a worker
// thread of its own.
class WiFiManager : public QObject
{
    Q_OBJECT

public:
    typedef std::pair<const char*, const char*> ServiceCommand;

    static const QString SERVICE_SUPERVISOR_PATH;
    static const QString TEMPLATE_FILE_PATH;
    static const QString DEFAULT_PASSPHRASE_FILE_NAME;
    static constexpr int PROCESS_TIMEOUT_MS = 30000;

    explicit WiFiManager(const QString& interfaceName);
    ~WiFiManager() override;

    // Handed to the controller that initialize() makes (see
    // WpaController::setStopDescriptor).
    void setStopDescriptor(int fd) { m_stopFd = fd; }

    bool initialize();
    void enable();
    void disable();
    int getServiceCheckTimeout();

    bool retrieveRuntimeData(WiFiRuntimeData& data);
    bool retrieveConfigData(WiFiRuntimeData& data);
    bool retrieveIpAddress(QString& address);
    bool retrieveConnectedClientData(QStringList& clients);
    bool executeWpaCommand(const QString& command, QString& reply);

    bool runProcess(const QString& program, const QStringList& arguments, QString& output);
    bool runServiceCommand(const QString& service, const QString& command);
    bool runServiceCommands(const ServiceCommand* commands, int count);
    bool startAccessPointServices();
    bool stopAccessPointServices();
    bool restartAccessPointServices();

    bool setUpWiFi(const WiFiSetupData& data, bool overwrite);
    void getDefaultSetupData(const QString& serialNumber, WiFiSetupData& data);

    // The last address of the interface other than 127.0.0.1, "-" when none.
    static QString interfaceAddress(const QString& interfaceName);
    // The pass phrase that the network name alone gives.
    static QString derivePassphrase(const QString& ssid);

signals:
    void ClientConnected(const QString& interface, const QString& client);
    void ClientDisconnected(const QString& interface, const QString& client, bool);
    void InterfaceAvailable(const QString& interface);
    void InterfaceUnavailable(const QString& interface);

public slots:
    void clientConnected(const QString& interface, const QString& client);
    void clientDisconnected(const QString& interface, const QString& client);
    void interfaceAvailable(const QString& interface);
    void interfaceUnavailable(const QString& interface);

private:
    QString m_interfaceName;
    int m_stopFd = -1;
};

} // namespace wlan
