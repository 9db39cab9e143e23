#include "voltis/eventmanager.h"

#include "ipc/ipcserver.h"
#include "voltis/batterystatus.h"

namespace power_manager {

EventManager::EventManager() : QObject(nullptr) { }

EventManager::~EventManager() = default;

void EventManager::init()
{
    connect(BatteryStatus::getInstance(), &BatteryStatus::batteryStatusUpdated, this,
            &EventManager::processBatteryStatus);
}

void EventManager::processBatteryStatus(nivra_system::BATTERY_STATUS status)
{
    // A publish that would block counts as done: subscribers that fall
    // behind get the next reading two seconds later.
    ipc::IpcServer::getInstance()->publishEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, status);
}

} // namespace power_manager
