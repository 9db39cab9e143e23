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
    QDateTime timestamp;
    // Meaning fixed by the communication service and the GUI.
    int32_t eventType = 0;
    // The interface's name.
    QString interfaceName;
    // The client station where the event concerns one; null otherwise.
    QString clientAddress;
    bool clientsConnected = false;
};

bool operator==(const NetworkInterfaceStatus& a, const NetworkInterfaceStatus& b);

} // namespace ipc

QDataStream& operator<<(QDataStream& stream, const ipc::NetworkInterfaceStatus& status);
QDataStream& operator>>(QDataStream& stream, ipc::NetworkInterfaceStatus& status);
