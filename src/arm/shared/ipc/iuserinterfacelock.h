#pragma once

#include "ipc/lockdevice.h"

namespace ipc {

// What the device lock server tells the user interface: the lock was taken
// or renewed (with its kind), or released.
class IUserInterfaceLock
{
public:
    virtual ~IUserInterfaceLock() = default;
    virtual void uiLock(ipc::LOCK_TYPE type) = 0;
    virtual void uiUnlock() = 0;
};

} // namespace ipc
