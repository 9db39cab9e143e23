#pragma once

#include "paldo/ipaldoconsumerfactory.h"

namespace ipc {
class DeviceLockClient;
class IpcClientTimeoutHandler;
} // namespace ipc

namespace paldo {

// Builds the consumer of each TCP connection; they all share one lock
// client, one time-out handler towards meltra and one lock mode.
class PALDOConsumerFactory : public IPALDOConsumerFactory
{
public:
    // Neither is owned.
    PALDOConsumerFactory(ipc::DeviceLockClient* lockClient, ipc::IpcClientTimeoutHandler* timeoutHandler,
                         bool lockMode);

    IPALDOConsumer* create() override;

private:
    ipc::DeviceLockClient* m_lockClient;
    ipc::IpcClientTimeoutHandler* m_timeoutHandler;
    bool m_lockMode;
};

} // namespace paldo
