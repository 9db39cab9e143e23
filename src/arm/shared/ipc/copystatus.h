#pragma once

#include <cstdint>

namespace ipc {

// The result of a copy job of the stick service; answered to the GUI as the
// 16-bit status of a default response.
enum COPY_STATUS : int32_t {
    COPY_STATUS_OK = 0,
    COPY_STATUS_CANCELED = 1,
    COPY_STATUS_MOUNT_FAILED = 2,
    COPY_STATUS_UNMOUNT_FAILED = 3,
    COPY_STATUS_FILE_COPY_FAILED = 4,
    COPY_STATUS_DEVICE_LOCK_FAILED = 5,
    COPY_STATUS_DEVICE_UNLOCK_FAILED = 6,
    COPY_STATUS_DIRECTORY_CREATION_FAILED = 7,
    COPY_STATUS_DATA_TRANSFER_FAILED = 8,
    COPY_STATUS_HEADER_ADJUSTMENT_FAILED = 9,
    COPY_STATUS_RENAME_FAILED = 10,
    COPY_STATUS_INTERNAL_ERROR = 11,
};

static_assert(sizeof(COPY_STATUS) == 4, "COPY_STATUS is a 32-bit enumeration");

} // namespace ipc
