/*
 * Accepts local-socket connections, checks which user the peer runs as, reads one text from a
 * served connection and turns it into a signal about an interface. initialize() must succeed
 * first: it claims the path with a lock file, clears the old socket file, listens and hooks up the
 * server, in that order. From then on the event loop drives the work, from
 * handleIncomingConnection() through handleIncomingData() to parseSystemMessage(). m_connection is
 * the one connection being served and is null in between; m_lock holds the claim on the path until
 * destruction.
 */
#include "brisko/systemeventmonitor.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brisko {

namespace {

// The user a connected peer ran as when it connected; false when the
// system cannot tell.
bool peerUser(QLocalSocket* socket, uid_t& uid)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // On failure uid is left as it was, so the caller must look at the result before it uses the
    // number.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    uid = credentials.uid;
    return true;
}

} // namespace

const QString SystemEventMonitor::SOCKET_PATH = QStringLiteral("/tmp/nivra.system.event");

// -1 means that no lock is held; 0 would be a valid descriptor, hence the tests for >= 0.
SystemEventMonitor::SystemEventMonitor() : QObject(nullptr), m_connection(nullptr), m_lock(-1) { }

SystemEventMonitor::~SystemEventMonitor()
{
    try {
        delete m_connection;
        m_connection = nullptr;
        m_server.close();
        // Closing the descriptor gives up the lock. It comes after the server is closed, so
        // another process can claim the path only once this one has stopped listening.
        if (m_lock >= 0)
            ::close(m_lock);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool SystemEventMonitor::initialize()
{
    const QString path = nivra::sysPath(SOCKET_PATH);
    // The result needs no check here: without the directory the lock file cannot be opened, and
    // the next step fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old socket file may only go when no other service process still
    // listens on it: a second instance would leave the first one deaf.
    if (!takeSocketLock(path) || !QLocalServer::removeServer(path)) {
        NLOG_ERROR(nivra::loggers::SYSTEM_EVENT_BRIDGE, "Failed to remove old " << path << " unix domain socket.");
        return false;
    }
    // Must come before listen(), which applies the access rights when it creates the socket file.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path)) {
        NLOG_ERROR(nivra::loggers::SYSTEM_EVENT_BRIDGE, "Failed to listen on " << path << " unix domain socket.");
        return false;
    }
    if (!connect(&m_server, &QLocalServer::newConnection, this, &SystemEventMonitor::handleIncomingConnection)) {
        NLOG_ERROR(nivra::loggers::SYSTEM_EVENT_BRIDGE,
                   "Failed to setup connection between local server and system event bridge.");
        return false;
    }
    return true;
}

bool SystemEventMonitor::takeSocketLock(const QString& socketPath)
{
    // Makes a repeated initialize() work: flock() on a second descriptor of the same file would
    // conflict with our own lock.
    if (m_lock >= 0)
        return true;
    const QByteArray lockPath = (socketPath + QStringLiteral(".lock")).toLocal8Bit();
    // The lock file is never deleted, and a leftover one does no harm, because the lock belongs to
    // the open descriptor and not to the file's existence. O_CLOEXEC keeps programs started by the
    // service from inheriting the descriptor and holding the lock after the service ends.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return false;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return false;
    }
    m_lock = lock;
    return true;
}

void SystemEventMonitor::handleIncomingConnection()
{
    QLocalSocket* next = m_server.nextPendingConnection();
    if (!next)
        return;
    if (m_connection) {
        // Only one connection is served; one that has not said anything by
        // now must not stay open for the rest of the run.
        NLOG_WARN(nivra::loggers::SYSTEM_EVENT_BRIDGE,
                  "Closed a system event connection that sent nothing before the next one came.");
        dropConnection();
    }
    uid_t uid = 0;
    const bool known = peerUser(next, uid);
    if (!known || (uid != 0 && uid != ::geteuid())) {
        if (known)
            NLOG_WARN(nivra::loggers::SYSTEM_EVENT_BRIDGE,
                      "Refused a system event connection from user id " << uid << ".");
        else
            NLOG_WARN(nivra::loggers::SYSTEM_EVENT_BRIDGE, "Refused a system event connection from an unknown user.");
        next->abort();
        next->deleteLater();
        return;
    }
    m_connection = next;
    connect(next, &QLocalSocket::readyRead, this, &SystemEventMonitor::handleIncomingData);
    // A peer that closes without a word makes the connection readable too.
    connect(next, &QLocalSocket::disconnected, this, &SystemEventMonitor::handleIncomingData);
}

void SystemEventMonitor::handleIncomingData()
{
    // Both signals of a connection lead here; whichever comes second finds the pointer null and
    // does nothing.
    if (!m_connection)
        return;
    const QString text = QString::fromUtf8(m_connection->readAll());
    // The text must be read before this, as abort() discards unread data. Dropping before the
    // signals go out means their receivers run with no connection in service.
    dropConnection();
    bool added = false;
    QString interfaceName;
    if (!parseSystemMessage(text, added, interfaceName)) {
        NLOG_WARN(nivra::loggers::SYSTEM_EVENT_BRIDGE, "Failed to parse system message: " << text);
        return;
    }
    if (added)
        emit networkInterfaceAdded(interfaceName);
    else
        emit networkInterfaceRemoved(interfaceName);
}

void SystemEventMonitor::dropConnection()
{
    // Called from the connection's own signals: it goes once the loop is
    // back.
    m_connection->disconnect(this);
    m_connection->abort();
    m_connection->deleteLater();
    m_connection = nullptr;
}

bool SystemEventMonitor::parseSystemMessage(const QString& text, bool& added, QString& interfaceName)
{
    // "net add eth0" with a line end is trimmed and gives three parts, so added is true and the
    // name is "eth0". With two blanks after "net" the empty part is kept, which makes four parts,
    // and the text is refused. Trimming also means that a third part cannot be empty. On false
    // neither output has been written.
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 3 || parts.at(0) != QLatin1String("net"))
        return false;
    if (parts.at(1) == QLatin1String("add"))
        added = true;
    else if (parts.at(1) == QLatin1String("remove"))
        added = false;
    else
        return false;
    interfaceName = parts.at(2);
    return true;
}

} // namespace brisko
