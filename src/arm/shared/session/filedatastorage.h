#pragma once

// Access to the sessions stored on the data partition: the names of a
// session's files and the accounting of the space a session needs.

#include <QString>

#include <cstddef>

class FileDataStorage
{
public:
    static const QString s_trend;
    static const QString s_trendMeta;
    static const QString s_demand;
    static const QString s_demandMeta;
    static const QString s_sessionMeta;
    static const QString s_overviewMeta;
    static const QString s_config;
    static const QString s_counterFileName;

    // Always kept free on the data partition.
    static constexpr size_t SAFETY_MARGIN_BYTES = 2097152;
    static constexpr int LOG_FILE_RESERVE_COUNT = 10;
    static constexpr unsigned SESSION_NAME_INDEX_MAX = 999;

    static bool remountDataPartition();
    static bool getStorageInfo(size_t& used, size_t& available);
    static bool isAvailableSpaceFor(size_t bytes);
    static size_t getMaxConfigSize();
    static size_t getFixedSessionSize();
    static size_t getRequiredSpace(size_t duration, size_t trendInterval, size_t demandInterval);
    static size_t getMaxDuration(size_t freeBytes, size_t trendInterval, size_t demandInterval);
    static int getLogDirSize();
};
