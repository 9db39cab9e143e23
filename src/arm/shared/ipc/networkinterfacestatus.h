#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

class QDataStream;

namespace ipc {

// WLAN status as the communication service reports it; always travels as
// a data-stream image (the five values in this order).
struct NetworkInterfaceStatus
{
    // What happened; the communication service says how it fills the
    // other fields for each.
    enum EventType : int32_t {
        INTERFACE_REMOVED = 0,
        INTERFACE_ADDED = 1,
        INTERFACE_UNAVAILABLE = 2,
        INTERFACE_AVAILABLE = 3,
        INTERFACE_ACTIVE = 4,
        CLIENT_CONNECTED = 5,
        CLIENT_DISCONNECTED = 6,
    };

    QDateTime timestamp;
    // One of EventType.
    int32_t eventType = INTERFACE_REMOVED;
    // The interface's name.
    QString interfaceName;
    // The client station where the event concerns one; null otherwise.
    QString clientAddress;
    bool clientsConnected = false;
};

bool operator==(const NetworkInterfaceStatus& a, const NetworkInterfaceStatus& b);

QDataStream& operator<<(QDataStream& stream, const NetworkInterfaceStatus& status);
QDataStream& operator>>(QDataStream& stream, NetworkInterfaceStatus& status);

} // namespace ipc
