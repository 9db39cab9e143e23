/*
 * Compares two statuses field by field and converts a status to and from its data-stream image.
 * The stream carries no field names, so the writer and the reader have to handle the five values
 * in the same order.
 */
#include "ipc/networkinterfacestatus.h"

#include "nivra/stringliststream.h"
#include <QDataStream>

namespace ipc {

bool operator==(const NetworkInterfaceStatus& a, const NetworkInterfaceStatus& b)
{
    return a.timestamp == b.timestamp && a.eventType == b.eventType && a.interfaceName == b.interfaceName
        && a.clientAddress == b.clientAddress && a.clientsConnected == b.clientsConnected;
}

QDataStream& operator<<(QDataStream& stream, const NetworkInterfaceStatus& status)
{
    // eventType is a plain int32_t and takes four bytes in the image, whichever enumerator it
    // holds.
    stream << status.timestamp << status.eventType << status.interfaceName << status.clientAddress
           << status.clientsConnected;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, NetworkInterfaceStatus& status)
{
    nivra::readDateTime(stream, status.timestamp);
    stream >> status.eventType;
    nivra::readString(stream, status.interfaceName);
    nivra::readString(stream, status.clientAddress);
    stream >> status.clientsConnected;
    return stream;
}

} // namespace ipc
