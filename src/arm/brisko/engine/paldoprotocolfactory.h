#pragma once

#include "engine/iprotocolfactory.h"

#include <cstddef>
#include <string>

namespace paldo {
class IPALDOConsumerFactory;
}

namespace brisko {

// The two ways the communication service hands consumers to the engine.
class PALDOProtocolFactory : public IProtocolFactory
{
public:
    // A fresh consumer from `factory` for every connection, deleted at the
    // connection's end.
    explicit PALDOProtocolFactory(paldo::IPALDOConsumerFactory& factory);
    // One stream served by `consumer` (not owned), beginning with the
    // `size` bytes at `initialBytes` (copied now): the message header that
    // selected the protocol on the serial line.
    PALDOProtocolFactory(paldo::IPALDOConsumer& consumer, const char* initialBytes, size_t size = 32);

    paldo::IPALDOConsumer* acquireConsumer() override;
    void releaseConsumer(paldo::IPALDOConsumer* consumer) override;
    std::string initialBytes() const override { return m_initialBytes; }
    // Asks the lock server; only the communication service's consumers can
    // hold the lock.
    bool holdsDeviceLock(paldo::IPALDOConsumer* consumer, session::IDataSink* sink) override;

private:
    paldo::IPALDOConsumerFactory* m_factory = nullptr;
    paldo::IPALDOConsumer* m_consumer = nullptr;
    std::string m_initialBytes;
};

} // namespace brisko
