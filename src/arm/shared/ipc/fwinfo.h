#pragma once

#include <cstddef>
#include <cstdint>

namespace ipc {

// The result of every firmware job of the stick service; also the status
// of the answer to an installation request.
enum FW_STATUS : int32_t {
    FW_STATUS_OK = 0,
    FW_STATUS_BUSY = 1,
    FW_STATUS_GENERIC_ERROR = 2,
    FW_STATUS_UNABLE_TO_MOUNT = 3,
    FW_STATUS_VERSION_NOT_FOUND = 4,
    FW_STATUS_UNPACKING_FAILED = 5,
    FW_STATUS_PREUPDATE_CHECK_FAILED = 6,
    FW_STATUS_UNABLE_TO_UNMOUNT = 7,
    FW_STATUS_UNABLE_TO_PREPARE = 8,
    FW_STATUS_UPDATE_STARTED = 9,
    FW_STATUS_NO_FIRMWARE_FOUND = 10,
    FW_STATUS_NO_MODEL_DIRECTORY = 11,
    FW_STATUS_SOFTWARE_BUG = 12,
};

// The firmware information record, in host byte order. Both texts are
// zero-terminated and all zero whenever the status is not FW_STATUS_OK.
struct FW_INFO
{
    char currentVersion[64]; // the installed firmware's
    char newVersion[64]; // the newest package's on the stick
    FW_STATUS status;
};

// The payload of an installation request: the version text, NUL-ended or
// filling the field.
using FW_VERSION_TEXT = decltype(FW_INFO::newVersion);

static_assert(sizeof(FW_STATUS) == 4, "FW_STATUS travels as 32 bits");
static_assert(offsetof(FW_INFO, newVersion) == 64, "FW_INFO layout");
static_assert(offsetof(FW_INFO, status) == 128, "FW_INFO layout");
static_assert(sizeof(FW_INFO) == 132, "FW_INFO is 132 bytes on the wire");

} // namespace ipc
