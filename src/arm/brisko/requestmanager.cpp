#include "brisko/requestmanager.h"

#include "brisko/briskoapp.h"
#include "ipc/ipcserver.h"
#include "ipc/networkinterfacestatus.h"

namespace brisko {

void RequestManager::carryOut(const ipc::IpcMessage& request)
{
    if (request.getId() != ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS)
        return;
    const BriskoApp* app = BriskoApp::instance();
    const ipc::NetworkInterfaceStatus status = app ? app->getNetworkInterfaceStatus() : ipc::NetworkInterfaceStatus();
    // A client that cannot take the answer now gets none; it asks again.
    ipc::IpcServer::getInstance()->sendResponseSerialized(request.getOrigin(),
                                                          ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS, status);
}

} // namespace brisko
