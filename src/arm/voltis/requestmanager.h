#pragma once

#include "ipc/requestqueue.h"
#include "shared/initsingleton.h"

namespace power_manager {

// The service's request queue, one request per turn of the event loop. A
// battery request is answered with a fresh reading, a power-down request
// starts the shutdown; others are dropped. The messaging server's instance
// must exist when this is made.
class RequestManager : public ipc::RequestQueue, public shared::InitSingletonT<RequestManager>
{
    Q_OBJECT

signals:
    void powerDown();

protected:
    void carryOut(const ipc::IpcMessage& request) override;
};

} // namespace power_manager
