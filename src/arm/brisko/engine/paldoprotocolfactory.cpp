/*
 * Supplies consumers in one of two modes, fixed by the constructor used: with m_factory set, each
 * acquire creates an object that release deletes; otherwise the same borrowed consumer is returned
 * and release leaves it alone.
 */
#include "engine/paldoprotocolfactory.h"

#include "paldo/ipaldoconsumer.h"
#include "paldo/ipaldoconsumerfactory.h"
#include "paldo/paldoconsumer.h"

namespace brisko {

PALDOProtocolFactory::PALDOProtocolFactory(paldo::IPALDOConsumerFactory& factory)
    : m_factory(&factory)
{
}

PALDOProtocolFactory::PALDOProtocolFactory(paldo::IPALDOConsumer& consumer, const char* initialBytes, size_t size)
    : m_consumer(&consumer)
    , m_initialBytes(initialBytes ? std::string(initialBytes, size) : std::string())
{
}

paldo::IPALDOConsumer* PALDOProtocolFactory::acquireConsumer()
{
    return m_factory ? m_factory->create() : m_consumer;
}

void PALDOProtocolFactory::releaseConsumer(paldo::IPALDOConsumer* consumer)
{
    if (m_factory)
        delete consumer;
}

bool PALDOProtocolFactory::holdsDeviceLock(paldo::IPALDOConsumer* consumer, session::IDataSink* sink)
{
    auto* paldo = dynamic_cast<paldo::PALDOConsumer*>(consumer);
    // A null consumer or one of another type makes the cast null, so the answer is false.
    return paldo && paldo->isLocked(sink);
}

} // namespace brisko
