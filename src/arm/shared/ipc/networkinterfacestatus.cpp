#include "ipc/networkinterfacestatus.h"

#include <QDataStream>

namespace ipc {

bool operator==(const NetworkInterfaceStatus& a, const NetworkInterfaceStatus& b)
{
    return a.timestamp == b.timestamp && a.eventType == b.eventType && a.interfaceName == b.interfaceName
        && a.clientAddress == b.clientAddress && a.clientsConnected == b.clientsConnected;
}

} // namespace ipc

QDataStream& operator<<(QDataStream& stream, const ipc::NetworkInterfaceStatus& status)
{
    stream << status.timestamp << status.eventType << status.interfaceName << status.clientAddress
           << status.clientsConnected;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, ipc::NetworkInterfaceStatus& status)
{
    stream >> status.timestamp >> status.eventType >> status.interfaceName >> status.clientAddress
        >> status.clientsConnected;
    return stream;
}
