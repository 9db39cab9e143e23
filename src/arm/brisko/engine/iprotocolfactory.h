#pragma once

#include <string>

namespace session {
class IDataSink;
}
namespace paldo {
class IPALDOConsumer;
}

namespace brisko {

// Supplies the consumer of every connection a handler serves, and the bytes
// a stream begins with. The handler that is given a factory owns it.
class IProtocolFactory
{
public:
    virtual ~IProtocolFactory() = default;
    // The consumer of a new connection; given back with releaseConsumer
    // after its end().
    virtual paldo::IPALDOConsumer* acquireConsumer() = 0;
    virtual void releaseConsumer(paldo::IPALDOConsumer* consumer) = 0;
    // Parsed before anything read from the connection.
    virtual std::string initialBytes() const = 0;
    // Whether the client of `sink`, served by `consumer`, holds the device
    // lock now: such a client may stay silent without being closed.
    virtual bool holdsDeviceLock(paldo::IPALDOConsumer* consumer, session::IDataSink* sink) = 0;
};

} // namespace brisko
