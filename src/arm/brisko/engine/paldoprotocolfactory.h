#pragma once

#include "engine/iprotocolfactory.h"

#include <cstddef>
#include <string>

class IPALDOConsumerFactory;

// The two ways the communication service hands consumers to the engine.
class PALDOProtocolFactory : public IProtocolFactory
{
public:
    // A fresh consumer from `factory` for every connection, deleted at the
    // connection's end.
    explicit PALDOProtocolFactory(IPALDOConsumerFactory& factory);
    // One stream served by `consumer` (not owned), beginning with the
    // `size` bytes at `initialBytes` (copied now): the message header that
    // selected the protocol on the serial line.
    PALDOProtocolFactory(IPALDOConsumer& consumer, const char* initialBytes, size_t size = 32);

    IPALDOConsumer* acquireConsumer() override;
    void releaseConsumer(IPALDOConsumer* consumer) override;
    std::string initialBytes() const override { return m_initialBytes; }
    // Asks the lock server; only the communication service's consumers can
    // hold the lock.
    bool holdsDeviceLock(IPALDOConsumer* consumer, session::IDataSink* sink) override;

private:
    IPALDOConsumerFactory* m_factory = nullptr;
    IPALDOConsumer* m_consumer = nullptr;
    std::string m_initialBytes;
};
