#pragma once

#include "ipc/ipcmessage.h"

namespace meltra {

// Where meltra's server hands the client requests that need the DSP: the
// handler gives each a transaction number, sends it over the DSP bridge and
// answers the request's origin through the messaging server when the DSP
// answers. Connect IpcServer::requestReceived to handleRequest.
class DspRequestHandler
{
public:
    virtual ~DspRequestHandler() = default;
    virtual void handleRequest(const ipc::IpcMessage& request) = 0;
};

} // namespace meltra
