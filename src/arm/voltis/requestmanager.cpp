#include "voltis/requestmanager.h"

#include "ipc/ipcserver.h"
#include "nivra/logging.h"
#include "voltis/batterystatus.h"

namespace power_manager {

void RequestManager::carryOut(const ipc::IpcMessage& request)
{
    switch (request.getId()) {
    case ipc::IPC_MSG_GET_BATTERY_STATUS: {
        // The reading publishes its event (and updates the LEDs) before the
        // answer leaves.
        const nivra_system::BATTERY_STATUS status = BatteryStatus::getInstance()->getBatteryStatus();
        ipc::IpcServer::getInstance()->sendResponse(request.getOrigin(), ipc::IPC_MSG_GET_BATTERY_STATUS, status);
        break;
    }
    case ipc::IPC_MSG_DO_POWER_DOWN:
        emit powerDown();
        break;
    default:
        break;
    }
}

} // namespace power_manager
