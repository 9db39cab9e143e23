#pragma once

#include "shared/initsingleton.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

namespace brisko {

class SystemEventMonitor;
typedef shared::InitSingletonT<SystemEventMonitor> BASE_InitSingleton_OF_SystemEventMonitor;

// Lets the system's hot-plug scripts tell the service that a network
// interface came or went: one short text per connection on a local socket,
// "net add <name>" or "net remove <name>", becomes a signal.
//
// Only root and the service's own user may send: the socket file is
// owner-only and a peer of any other user is closed unread. A connection is
// read once, at its first readable moment (data or its end), then closed.
// Lives on the event-loop thread.
class SystemEventMonitor : public QObject, public BASE_InitSingleton_OF_SystemEventMonitor
{
    Q_OBJECT

public:
    static const QString SOCKET_PATH;

    SystemEventMonitor();
    ~SystemEventMonitor() override;

    // Replaces a socket file left by an earlier run and listens. False (with
    // an ERROR line) when that fails or another process serves the socket;
    // the monitor then stays deaf.
    bool initialize();

    // Exactly three parts separated by single blanks after trimming:
    // "net", "add" or "remove", and the interface name, which is taken as
    // it stands.
    static bool parseSystemMessage(const QString& text, bool& added, QString& interfaceName);

signals:
    void networkInterfaceAdded(const QString& interfaceName);
    void networkInterfaceRemoved(const QString& interfaceName);

public slots:
    void handleIncomingConnection();
    void handleIncomingData();

private:
    bool takeSocketLock(const QString& socketPath);
    void dropConnection();

    QLocalServer m_server;
    QLocalSocket* m_connection;
    int m_lock;
};

} // namespace brisko
