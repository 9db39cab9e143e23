#include "engine/paldoprotocolfactory.h"

#include "paldo/ipaldoconsumer.h"
#include "paldo/ipaldoconsumerfactory.h"

PALDOProtocolFactory::PALDOProtocolFactory(IPALDOConsumerFactory& factory)
    : m_factory(&factory)
{
}

PALDOProtocolFactory::PALDOProtocolFactory(IPALDOConsumer& consumer, const char* initialBytes, size_t size)
    : m_consumer(&consumer)
    , m_initialBytes(initialBytes ? std::string(initialBytes, size) : std::string())
{
}

IPALDOConsumer* PALDOProtocolFactory::acquireConsumer()
{
    return m_factory ? m_factory->create() : m_consumer;
}

void PALDOProtocolFactory::releaseConsumer(IPALDOConsumer* consumer)
{
    if (m_factory)
        delete consumer;
}
