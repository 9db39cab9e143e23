/*
 * Hands each new consumer the same two borrowed pointers and lock mode, so both pointees must
 * outlive the consumers; the factory keeps no track of those.
 */
#include "paldo/paldoconsumerfactory.h"

#include "paldo/paldoconsumer.h"

namespace paldo {

PALDOConsumerFactory::PALDOConsumerFactory(ipc::DeviceLockClient* lockClient,
                                           ipc::IpcClientTimeoutHandler* timeoutHandler, bool lockMode)
    : m_lockClient(lockClient)
    , m_timeoutHandler(timeoutHandler)
    , m_lockMode(lockMode)
{
}

IPALDOConsumer* PALDOConsumerFactory::create()
{
    return new PALDOConsumer(m_lockClient, m_timeoutHandler, m_lockMode);
}

} // namespace paldo
