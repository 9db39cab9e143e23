/*
 * Drives the process's WpaController and the hostapd and dnsmasq services, and writes the
 * access-point configuration that both the daemon and the controller read. Status queries go as
 * text commands through executeWpaCommand() to the controller, and the replies are parsed here;
 * service commands go through runProcess() to the supervisor instead. Controller signals come back
 * through slots that emit this class's own signals. The controller is shared state outside the
 * manager, so initialize() must have made it before the queries, enable() or disable() can work.
 * Setting up is separate: getDefaultSetupData() fills the values, setUpWiFi() puts them into a
 * template, and running services are not restarted by it.
 */
#include "wlan/wifimanager.h"

#include "nivra/atomicfile.h"
#include "nivra/common.h"
#include "nivra/guardedprocess.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "thread/lockguard.h"
#include "wlan/wpacontroller.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QProcess>

#include <cstdlib>
#include <iterator>

namespace wlan {

namespace {

// Both markers must appear in the template exactly like this; setUpWiFi() replaces every
// occurrence.
const QByteArray SSID_PLACEHOLDER = QByteArrayLiteral("__NIVRA_WIFI_SSID__");
const QByteArray PASSPHRASE_PLACEHOLDER = QByteArrayLiteral("__NIVRA_WIFI_PASSWORD__");
const QString HIDDEN_PASSPHRASE = QStringLiteral("********");

// Each pair is service, then command. The order matters, as runServiceCommands() works from the
// front and ends at the first failure: dnsmasq starts after hostapd and stops before it.
const WiFiManager::ServiceCommand START_COMMANDS[] = {{"hostapd", "start"}, {"dnsmasq", "start"}};
const WiFiManager::ServiceCommand STOP_COMMANDS[] = {{"dnsmasq", "stop"}, {"hostapd", "stop"}};
const WiFiManager::ServiceCommand RESTART_COMMANDS[] = {{"dnsmasq", "restart"}, {"hostapd", "restart"}};

QString instrumentDisplayName()
{
    return QStringLiteral("TARVO 4719");
}

// Fetched anew for each call and not kept in a member, because initialize() can put a new
// controller in place of the old one. Callers check for null.
WpaController* controller()
{
    return WpaController::getInstance();
}

// A line of the daemon's configuration reply as the log may show it: the
// pass phrase never reaches the log.
QString loggableConfigLine(const QString& line)
{
    // Only the text before the first '=' is compared, so a value that itself holds '=' is hidden
    // too: "passphrase=a=b" is logged as "passphrase=********".
    if (line.section(QLatin1Char('='), 0, 0) == QLatin1String("passphrase"))
        return QStringLiteral("passphrase=") + HIDDEN_PASSPHRASE;
    return line;
}

// Accepts 8 to 63 characters from space (0x20) to '~' (0x7e). Control characters are refused, so
// an accepted value cannot break the configuration line it is written to, and its Latin-1 form has
// one byte per character.
bool isValidPassphrase(const QString& passphrase)
{
    if (passphrase.size() < 8 || passphrase.size() > 63)
        return false;
    for (const QChar c : passphrase) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

} // namespace

// These are paths before nivra::sysPath(), which each use has to apply.
const QString WiFiManager::SERVICE_SUPERVISOR_PATH = QStringLiteral("/sbin/sv");
const QString WiFiManager::TEMPLATE_FILE_PATH = QStringLiteral("/etc/rtl_hostapd_2G_nivra_template.conf");
const QString WiFiManager::DEFAULT_PASSPHRASE_FILE_NAME = QStringLiteral("wifi_default_passphrase");

WiFiManager::WiFiManager(const QString& interfaceName) : QObject(nullptr), m_interfaceName(interfaceName)
{
}

WiFiManager::~WiFiManager()
{
    // An exception must not leave a destructor, so it is logged and the process aborted.
    try {
        thread::LockGuard guard(WpaController::getClassLock());
        WpaController::reset();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool WiFiManager::initialize()
{
    // A controller made earlier in the process goes before its successor
    // takes its place.
    WpaController* created = WpaController::createInstance();
    // The descriptor and the connections come before initialize(): the attach request already
    // watches the descriptor, and ServiceConnectionCreated is emitted inside that call, so a later
    // connect would miss it.
    created->setStopDescriptor(m_stopFd);
    connect(created, &WpaController::ClientConnected, this, &WiFiManager::clientConnected);
    connect(created, &WpaController::ClientDisconnected, this, &WiFiManager::clientDisconnected);
    connect(created, &WpaController::ServiceConnectionCreated, this, &WiFiManager::interfaceAvailable);
    connect(created, &WpaController::ServiceConnectionDestroyed, this, &WiFiManager::interfaceUnavailable);
    // False is not final: the controller starts its check timer even when the link fails, and each
    // check that gets no answer to its ping tries to build the link again.
    return created->initialize(m_interfaceName);
}

// Opens the link again after disable(). With a link still open the controller refuses and the
// error is logged.
void WiFiManager::enable()
{
    WpaController* ctrl = controller();
    if (!ctrl) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Wpa controller instance not yet created!");
        return;
    }
    if (!ctrl->initialize(m_interfaceName))
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER,
                   "Failed to initialize wpa controller, is hostapd/wpa_supplicant running?");
}

void WiFiManager::disable()
{
    WpaController* ctrl = controller();
    if (!ctrl) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Wpa controller instance not yet created!");
        return;
    }
    // Also stops the periodic check, so the link stays down until enable() or initialize() is
    // called.
    ctrl->deinitialize();
}

// The controller's ping interval in milliseconds (5000), or 0 when there is no controller.
int WiFiManager::getServiceCheckTimeout()
{
    WpaController* ctrl = controller();
    if (!ctrl) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Wpa controller instance not yet created!");
        return 0;
    }
    return ctrl->getCheckInterval();
}

// True means only that the daemon answered; the answer may still be "FAIL", which the caller has
// to look for. The reply comes trimmed, and is left as it was on failure. Blocks for up to 10 s.
bool WiFiManager::executeWpaCommand(const QString& command, QString& reply)
{
    WpaController* ctrl = controller();
    if (!ctrl) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Failed to retrieve WPA Controller instance.");
        return false;
    }
    if (ctrl->sendCommand(command, reply))
        return true;
    NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Failed to execute \"" << command << "\" command.");
    return false;
}

bool WiFiManager::retrieveRuntimeData(WiFiRuntimeData& data)
{
    // Stops at the first query that fails, so on false the data may be partly filled.
    return retrieveConfigData(data) && retrieveIpAddress(data.ipAddress)
        && retrieveConnectedClientData(data.clients);
}

bool WiFiManager::retrieveConfigData(WiFiRuntimeData& data)
{
    QString reply;
    if (!executeWpaCommand(QStringLiteral("GET_CONFIG"), reply))
        return false;
    const QStringList lines = reply.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Exactly a key and a non-empty value are expected. "ssid=" yields one part, so it is
        // logged and the field keeps its earlier value.
        const QStringList parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        if (parts.size() != 2) {
            NLOG_WARN(nivra::loggers::WIFI_MANAGER,
                      "Unexpected line when processing hostapd output: \"" << loggableConfigLine(line) << "\"");
            continue;
        }
        const QString& key = parts.at(0);
        if (key == QLatin1String("ssid"))
            data.ssid = parts.at(1);
        else if (key == QLatin1String("passphrase"))
            data.passphrase = parts.at(1);
        else if (key == QLatin1String("bssid"))
            data.bssid = parts.at(1);
    }
    return true;
}

bool WiFiManager::retrieveConnectedClientData(QStringList& clients)
{
    QString reply;
    if (!executeWpaCommand(QStringLiteral("STA-FIRST"), reply))
        return false;
    clients.clear();
    // Walks the daemon's station list: the first line of each reply is an address, which is sent
    // back with STA-NEXT to get the one after it. The comparison works without a line end because
    // sendCommand() trims replies. If a request fails midway, the addresses found so far stay in
    // the list.
    while (reply != QLatin1String("FAIL") && reply != QLatin1String("UNKNOWN COMMAND")) {
        const QString address = reply.section(QLatin1Char('\n'), 0, 0);
        clients.append(address);
        if (!executeWpaCommand(QStringLiteral("STA-NEXT %1").arg(address), reply)) {
            NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Failed to retrieve next client.");
            return false;
        }
    }
    return true;
}

QString WiFiManager::interfaceAddress(const QString& interfaceName)
{
    QString address = QStringLiteral("-");
    const QList<QNetworkAddressEntry> entries = QNetworkInterface::interfaceFromName(interfaceName).addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        // There is no break, so the last match wins. Only IPv4 loopback is passed over; an IPv6
        // address can be the result.
        if (entry.ip() != QHostAddress(QHostAddress::LocalHost))
            address = entry.ip().toString();
    }
    return address;
}

// Always succeeds: an interface without an address gives "-".
bool WiFiManager::retrieveIpAddress(QString& address)
{
    address = interfaceAddress(nivra::Common::NETWORK_INTERFACE_NAME_WLAN);
    return true;
}

// The lower-case slots receive the controller's signals and emit the capitalised signals of this
// class.
void WiFiManager::clientConnected(const QString& interface, const QString& client)
{
    emit ClientConnected(interface, client);
}

void WiFiManager::clientDisconnected(const QString& interface, const QString& client)
{
    QStringList remaining;
    // Asks the daemon over the same link while its event is still being handled, which may block.
    // A failed query is reported as no stations left.
    const bool stationsLeft = retrieveConnectedClientData(remaining) && !remaining.isEmpty();
    emit ClientDisconnected(interface, client, stationsLeft);
}

void WiFiManager::interfaceAvailable(const QString& interface)
{
    emit InterfaceAvailable(interface);
}

void WiFiManager::interfaceUnavailable(const QString& interface)
{
    emit InterfaceUnavailable(interface);
}

bool WiFiManager::runProcess(const QString& program, const QStringList& arguments, QString& output)
{
    nivra::GuardedProcess child;
    QProcess& process = child.process();
    process.start(program, arguments, QIODevice::ReadWrite);
    // Also false when the program could not be started at all, so that case ends here as well.
    if (!process.waitForFinished(PROCESS_TIMEOUT_MS)) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Failed to wait on: " << program);
        child.killAndWait(30000);
        return false;
    }
    if (process.exitCode() != 0) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Failed to execute process \""
                                                     << program << "\", return code: " << process.exitCode()
                                                     << ", process error: " << static_cast<int>(process.error())
                                                     << ", process state: " << static_cast<int>(process.state()));
        return false;
    }
    output = QString::fromUtf8(process.readAllStandardOutput().constData());
    return true;
}

bool WiFiManager::runServiceCommand(const QString& service, const QString& command)
{
    QString output;
    // The supervisor takes the command first, the reverse of the order in ServiceCommand.
    if (!runProcess(nivra::sysPath(SERVICE_SUPERVISOR_PATH), {command, service}, output)) {
        NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Failed to execute " << service << "'s command " << command);
        return false;
    }
    // A zero exit code is not enough: the text before the first ':' must be "ok", as in "ok: run:
    // hostapd".
    if (output.split(QLatin1Char(':')).first() == QLatin1String("ok"))
        return true;
    NLOG_ERROR(nivra::loggers::WIFI_MANAGER, "Error from " << service << ", command " << command << ": " << output);
    return false;
}

// Commands that succeeded before a failure are not undone. A count of 0 gives true.
bool WiFiManager::runServiceCommands(const ServiceCommand* commands, int count)
{
    bool result = true;
    for (int i = 0; i < count && result; ++i)
        result = runServiceCommand(QString::fromLatin1(commands[i].first), QString::fromLatin1(commands[i].second));
    return result;
}

bool WiFiManager::startAccessPointServices()
{
    return runServiceCommands(START_COMMANDS, static_cast<int>(std::size(START_COMMANDS)));
}

bool WiFiManager::stopAccessPointServices()
{
    return runServiceCommands(STOP_COMMANDS, static_cast<int>(std::size(STOP_COMMANDS)));
}

bool WiFiManager::restartAccessPointServices()
{
    return runServiceCommands(RESTART_COMMANDS, static_cast<int>(std::size(RESTART_COMMANDS)));
}

bool WiFiManager::setUpWiFi(const WiFiSetupData& data, bool overwrite)
{
    // WpaController reads its ctrl_interface line from this same file, so the template must carry
    // one or the controller cannot find the daemon's socket.
    const QString configPath = nivra::sysPath(nivra::Common::CONFIG_DIR + WpaController::CONFIG_FILE_NAME);
    if (!overwrite && QFileInfo::exists(configPath)) {
        NLOG_INFO(nivra::loggers::STATUS_MANAGER,
                  "Wifi configuration file " << configPath << " exists, skipping Wifi configuration.");
        // Success here means that a configuration exists, not that it holds the given data.
        return true;
    }

    const QString templatePath = nivra::sysPath(TEMPLATE_FILE_PATH);
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly)) {
        NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Failed to open wifi hostapd template config file: "
                                                      << templatePath << ", skipping Wifi configuration.");
        return false;
    }
    QByteArray content = templateFile.readAll();
    templateFile.close();

    NLOG_INFO(nivra::loggers::STATUS_MANAGER,
              "Wifi SSID: \"" << data.ssid << "\", password: \"" << HIDDEN_PASSPHRASE << "\".");
    content.replace(SSID_PLACEHOLDER, data.ssid.toLatin1());
    content.replace(PASSPHRASE_PLACEHOLDER, data.passphrase.toLatin1());

    const QFileInfo configInfo(configPath);
    const QFileInfo directoryInfo(configInfo.absolutePath());
    // Checked before writing, so that a read-only directory or existing file is refused with
    // nothing changed.
    if (!directoryInfo.isDir() || !directoryInfo.isWritable() || (configInfo.exists() && !configInfo.isWritable())) {
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "Failed to open wifi hostapd config file: " << configPath);
        return false;
    }
    // The file holds the network's pass phrase: owner-only, and never left
    // half written.
    if (!nivra::writeFileAtomically(configPath, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        NLOG_ERROR(nivra::loggers::STATUS_MANAGER, "Failed to write wifi hostapd config file: " << configPath);
        return false;
    }
    return true;
}

QString WiFiManager::derivePassphrase(const QString& ssid)
{
    const QByteArray digest = QCryptographicHash::hash(ssid.toLatin1(), QCryptographicHash::Sha1).toHex();
    // Takes hex digits 6 to 13 of the 40, which just meets the minimum length of 8. For "abc" the
    // digest begins a9993e3647068, giving "e3647068". Changing this changes the pass phrase that
    // belongs to an existing network name.
    return QString::fromLatin1(digest.left(13).right(8));
}

void WiFiManager::getDefaultSetupData(const QString& serialNumber, WiFiSetupData& data)
{
    // Spaces go from the serial number too: "12 34" becomes "<1234>".
    const QString name = QStringLiteral("%1<%2>").arg(instrumentDisplayName(), serialNumber).remove(QLatin1Char(' '));
    // The round trip makes the name the same as the Latin-1 form that setUpWiFi() writes and
    // derivePassphrase() hashes.
    data.ssid = QString::fromLatin1(name.toLatin1());

    // An installation may replace the derived pass phrase, which anyone who
    // sees the network name can compute, by one of its own.
    const QString settingPath = nivra::sysPath(nivra::Common::CONFIG_DIR + DEFAULT_PASSPHRASE_FILE_NAME);
    QFile setting(settingPath);
    if (setting.open(QIODevice::ReadOnly)) {
        // Trimming lets the file end in a newline; it also means that a pass phrase cannot begin
        // or end with a space.
        const QString configured = QString::fromUtf8(setting.readAll()).trimmed();
        if (isValidPassphrase(configured)) {
            data.passphrase = configured;
            return;
        }
        NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                  "Ignoring " << settingPath << ": a pass phrase has 8 to 63 printable ASCII characters.");
    }
    // Reached when the setting file cannot be opened, which is not logged, or when its content was
    // refused.
    data.passphrase = derivePassphrase(data.ssid);
}

} // namespace wlan
