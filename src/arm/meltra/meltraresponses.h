#pragma once

// Answers of meltra's request handling that belong to one kind of request
// only: each sends nothing and returns false when the request in progress is
// of another kind.

#include "ipc/ipcmessage.h"
#include "ipc/ipcmsg.h"
#include "kova/kovastructures.h"

namespace meltra {

// Answers an IPC_MSG_SET_DEVICE_INFO request with `result`.
bool sendSetDeviceInfoResponse(const ipc::IpcMessage& request, kova::KOVA_RES_SET_DEVICE_INFO result);

// Answers `request` with `dateTime` under `expected` when the request is of
// that kind.
bool sendDateTimeResponse(const ipc::IpcMessage& request, ipc::IPC_MSG expected, kova::KOVA_DATE_TIME dateTime);

} // namespace meltra
