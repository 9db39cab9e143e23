#pragma once

#include <cstddef>
#include <cstdint>

namespace ipc {

// The kind of a device lock; the lock server passes it on to the user
// interface, which shows what fits.
enum LOCK_TYPE : int32_t {
    LOCK_TYPE_UNSPECIFIED = 0,
    LOCK_TYPE_WITHOUT_SCREEN = 1,
    LOCK_TYPE_LOCK_SCREEN = 2,
    LOCK_TYPE_FILE_COPY_PROGRESS = 3,
};

// Request and answer of IPC_MSG_LOCK_DEVICE.
struct LOCK_DEVICE
{
    static constexpr int HOLDER_SIZE = 64;

    char holder[HOLDER_SIZE]; // NUL-terminated within the field
    uint8_t lock;             // 1 take, 0 release; in the answer the state after the request
    uint8_t queryOnly;        // non-zero: only ask
    uint8_t result;           // answer: 1 carried out (always for a query), 0 refused
    uint8_t padding;
    int32_t type; // LOCK_TYPE
};

static_assert(sizeof(LOCK_DEVICE) == 72, "LOCK_DEVICE is 72 bytes");
static_assert(offsetof(LOCK_DEVICE, lock) == 64, "LOCK_DEVICE layout");
static_assert(offsetof(LOCK_DEVICE, queryOnly) == 65, "LOCK_DEVICE layout");
static_assert(offsetof(LOCK_DEVICE, result) == 66, "LOCK_DEVICE layout");
static_assert(offsetof(LOCK_DEVICE, type) == 68, "LOCK_DEVICE layout");

} // namespace ipc
