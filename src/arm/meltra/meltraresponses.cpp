/*
 * Sends a DSP result to the origin of the request in progress, but only after checking the
 * request's kind, so an answer never reaches a client that asked for something else.
 */
#include "meltra/meltraresponses.h"

#include "ipc/ipcserver.h"

namespace meltra {

bool sendSetDeviceInfoResponse(const ipc::IpcMessage& request, kova::KOVA_RES_SET_DEVICE_INFO result)
{
    if (request.getId() != ipc::IPC_MSG_SET_DEVICE_INFO)
        return false;
    return ipc::IpcServer::getInstance()->sendResponse(request.getOrigin(), ipc::IPC_MSG_SET_DEVICE_INFO, result);
}

bool sendDateTimeResponse(const ipc::IpcMessage& request, ipc::IPC_MSG expected, kova::KOVA_DATE_TIME dateTime)
{
    if (request.getId() != expected)
        return false;
    return ipc::IpcServer::getInstance()->sendResponse(request.getOrigin(), expected, dateTime);
}

} // namespace meltra
