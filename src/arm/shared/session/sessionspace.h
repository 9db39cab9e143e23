#pragma once

// The space of the data partition (see DataPartition) as sessions see it:
// what is available once a safety margin and room for the log files are
// kept back, what a session of a given length needs, and how long a
// session the free space holds.

#include <cstddef>

namespace session {

class SessionSpace
{
public:
    // Always kept free on the data partition.
    static constexpr size_t SAFETY_MARGIN_BYTES = 2097152;
    // Log files of the default size that the partition keeps room for.
    static constexpr int LOG_FILE_RESERVE_COUNT = 10;

    // Remounts the partition so that it commits its data; false (logged).
    static bool remount();
    // Used bytes and bytes available to sessions; false (logged) when the
    // partition cannot be asked.
    static bool getStorageInfo(size_t& used, size_t& available);
    static bool isAvailableSpaceFor(size_t bytes);

    // Bytes of the largest configuration file, and of a session without
    // records (configuration and record files).
    static size_t getMaxConfigSize();
    static size_t getFixedSessionSize();
    // Bytes of a session of `duration` seconds with tables every
    // `trendInterval` and `demandInterval` seconds (0: none of that kind).
    static size_t getRequiredSpace(size_t duration, size_t trendInterval, size_t demandInterval);
    // The longest session (seconds) that `freeBytes` hold, in whole periods
    // after which both kinds of table are due together.
    static size_t getMaxDuration(size_t freeBytes, size_t trendInterval, size_t demandInterval);
    static int getLogDirSize();
};

} // namespace session
