#pragma once

#include "ipc/ipcclient.h"
#include "shared/initsingleton.h"

namespace ipc {

// The process's one client connection to a server, shared by every
// component of a service that needs it (buffers, requests it sends). Waits
// made on it keep the event loop turning, since they run on the thread that
// receives. Create it once at start-up, then connect it.
class IpcClientSingleton : public IpcClient, public shared::InitSingletonT<IpcClientSingleton>
{
public:
    // Throws zmq::error_t when the sockets cannot be made.
    IpcClientSingleton();
    ~IpcClientSingleton() override;
};

} // namespace ipc
