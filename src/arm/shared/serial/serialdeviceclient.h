#pragma once

#include <QByteArray>

namespace serial {

// Receiver of a serial device's bytes. It gets the device's own receive
// buffer, takes from its front what it could use and leaves the rest, which
// comes back with the next delivery.
class SerialDeviceClient
{
public:
    virtual ~SerialDeviceClient() = default;
    virtual void processIncomingData(QByteArray& buffer) = 0;
};

} // namespace serial
