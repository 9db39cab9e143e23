#pragma once

#include <cstddef>
#include <cstdint>

namespace ipc {

// The progress of a copy to a memory stick, sent raw to the GUI with
// IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY. A text of 128 bytes or more fills
// its field without a terminating zero, so a reader takes at most
// FILE_COPY_TEXT_SIZE bytes of each.
constexpr std::size_t FILE_COPY_TEXT_SIZE = 128;

struct FILE_COPY_PROGRESS
{
    uint32_t fileCount;
    char fileName[FILE_COPY_TEXT_SIZE]; // UTF-8, the part after the last "/"
    char destination[FILE_COPY_TEXT_SIZE]; // UTF-8 folder below the mount point
    uint32_t startBytes; // shown as 0 %
    uint32_t doneBytes;
    uint32_t totalBytes; // shown as 100 %
    int32_t remainingSeconds; // -1 until the first estimate
    uint8_t finalizing; // 1 in the final report
    uint8_t padding[3];
};

static_assert(offsetof(FILE_COPY_PROGRESS, fileName) == 4, "FILE_COPY_PROGRESS layout");
static_assert(offsetof(FILE_COPY_PROGRESS, destination) == 132, "FILE_COPY_PROGRESS layout");
static_assert(offsetof(FILE_COPY_PROGRESS, startBytes) == 260, "FILE_COPY_PROGRESS layout");
static_assert(offsetof(FILE_COPY_PROGRESS, remainingSeconds) == 272, "FILE_COPY_PROGRESS layout");
static_assert(offsetof(FILE_COPY_PROGRESS, finalizing) == 276, "FILE_COPY_PROGRESS layout");
static_assert(sizeof(FILE_COPY_PROGRESS) == 280, "FILE_COPY_PROGRESS is 280 bytes on the wire");

} // namespace ipc
