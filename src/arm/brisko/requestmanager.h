#pragma once

#include "ipc/requestqueue.h"
#include "shared/initsingleton.h"

namespace brisko {

class RequestManager;
typedef shared::InitSingletonT<RequestManager> BASE_InitSingleton_OF_RequestManager;

// The queue of the requests that other programs send to the service, one
// per pass of the event loop; the only one answered is the network
// interface status (with what the application published last). Any other
// request is dropped without a word: nothing else is served here.
//
// The messaging server's instance must exist when this is made.
class RequestManager : public ipc::RequestQueue, public BASE_InitSingleton_OF_RequestManager
{
    Q_OBJECT

protected:
    void carryOut(const ipc::IpcMessage& request) override;
};

} // namespace brisko
