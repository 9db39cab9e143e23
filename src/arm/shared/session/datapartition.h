#pragma once

// The flash data partition that holds sessions, logs and configuration.
// On the instrument it is remounted to make the file system commit its data
// and asked for its free space. Off-device (see nivra::isOffDevice) the remount is
// left out and the free space is that of the relocated data directory;
// NIVRA_DATA_FREE_BYTES then overrides the space available (a byte count),
// or makes the query fail with the value "fail", so that full and failing
// partitions can be tested.

#include <cstdint>

namespace session {

struct DataPartitionSpace
{
    uint64_t blockSize = 0;       // f_bsize
    uint64_t fragmentSize = 0;    // f_frsize
    uint64_t totalBlocks = 0;     // f_blocks, in fragments
    uint64_t freeBlocks = 0;      // f_bfree
    uint64_t availableBlocks = 0; // f_bavail: free to unprivileged users
};

class DataPartition
{
public:
    static constexpr const char* DEVICE = "ubi1:data";
    static constexpr const char* FILE_SYSTEM = "ubifs";
    static constexpr const char* FREE_BYTES_VARIABLE = "NIVRA_DATA_FREE_BYTES";

    // MS_REMOUNT | MS_SILENT | MS_RELATIME.
    static unsigned long remountFlags();

    static bool remount();
    static bool querySpace(DataPartitionSpace& space);
};

} // namespace session
