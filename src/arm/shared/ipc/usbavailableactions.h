#pragma once

#include "ipc/fwinfo.h"

#include <cstddef>
#include <cstdint>

namespace ipc {

// What the GUI may offer for a plugged and checked memory stick; the
// payload of IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS. Each flag is 0 or 1.
struct USB_AVAILABLE_ACTIONS
{
    uint8_t copyAvailable; // sessions or screenshots available
    uint8_t sessionsAvailable; // a stored session has no identical export on the stick
    uint8_t screenshotsAvailable; // a stored screenshot is missing on the stick
    uint8_t newFirmwareFound; // the stick's newest package is newer than the installed one
    FW_INFO fwInfo;
};

static_assert(offsetof(USB_AVAILABLE_ACTIONS, fwInfo) == 4, "USB_AVAILABLE_ACTIONS layout");
static_assert(offsetof(USB_AVAILABLE_ACTIONS, fwInfo) + offsetof(FW_INFO, newVersion) == 68,
              "USB_AVAILABLE_ACTIONS layout");
static_assert(sizeof(USB_AVAILABLE_ACTIONS) == 136, "USB_AVAILABLE_ACTIONS is 136 bytes on the wire");

} // namespace ipc
