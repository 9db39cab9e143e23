#include "session/sessionspace.h"

#include "session/configurationfile.h"
#include "session/datapartition.h"
#include "session/sessionstructures.h"
#include "shared/common.h"
#include "shared/logging.h"
#include "shared/syspath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace session {

bool SessionSpace::remount()
{
    if (!DataPartition::remount()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to remount (synchronize) data dir.");
        return false;
    }
    return true;
}

bool SessionSpace::getStorageInfo(size_t& used, size_t& available)
{
    remount();
    DataPartitionSpace space;
    if (!DataPartition::querySpace(space)) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Failed to retrieve disk fill status");
        return false;
    }
    available = static_cast<size_t>(space.blockSize * space.availableBlocks);
    used = static_cast<size_t>(space.fragmentSize * space.totalBlocks - space.blockSize * space.freeBlocks);

    // The logs may still grow to their reserve; what they already use is
    // taken from it.
    const qint64 logFree = qint64(LOG_FILE_RESERVE_COUNT) * nivra::DEFAULT_LOG_FILE_SIZE - getLogDirSize();
    size_t reserve = SAFETY_MARGIN_BYTES;
    if (logFree < 0) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Log free size is negative value of "
                                                          << logFree
                                                          << ". Please adjust maximum log files configuration.");
    } else {
        reserve += static_cast<size_t>(logFree);
    }
    available = available < reserve ? 0 : available - reserve;
    return true;
}

bool SessionSpace::isAvailableSpaceFor(size_t bytes)
{
    size_t used = 0;
    size_t available = 0;
    if (!getStorageInfo(used, available)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Unable to obtain disk usage info.");
        return false;
    }
    return bytes <= available;
}

size_t SessionSpace::getMaxConfigSize()
{
    return ConfigurationFile::maxSize();
}

size_t SessionSpace::getFixedSessionSize()
{
    return getMaxConfigSize() + SESSION_RECORD_FILES_SIZE;
}

size_t SessionSpace::getRequiredSpace(size_t duration, size_t trendInterval, size_t demandInterval)
{
    size_t bytes = getFixedSessionSize();
    if (demandInterval != 0)
        bytes += (duration / demandInterval) * sizeof(DEMAND_TABLE);
    if (trendInterval != 0)
        bytes += (duration / trendInterval) * sizeof(TREND_TABLE);
    return bytes;
}

size_t SessionSpace::getMaxDuration(size_t freeBytes, size_t trendInterval, size_t demandInterval)
{
    const size_t fixed = getFixedSessionSize();
    const size_t room = freeBytes < fixed ? 0 : freeBytes - fixed;
    // One period holds whole numbers of both tables: the least common
    // multiple of the intervals, or the one interval in use.
    const size_t gcd = std::gcd(trendInterval, demandInterval);
    const size_t lcm = gcd == 0 ? 0 : trendInterval * demandInterval / gcd;
    const size_t period = std::max({trendInterval, demandInterval, lcm});
    const size_t bytesPerPeriod = (demandInterval != 0 ? period / demandInterval * sizeof(DEMAND_TABLE) : 0) +
                                  (trendInterval != 0 ? period / trendInterval * sizeof(TREND_TABLE) : 0);
    if (bytesPerPeriod == 0)
        return 0;
    return period * static_cast<size_t>(std::floor(static_cast<float>(room) / static_cast<float>(bytesPerPeriod)));
}

int SessionSpace::getLogDirSize()
{
    const QDir dir(nivra::sysPath(nivra::Common::LOG_DIR));
    qint64 total = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        total += entry.size();
    return static_cast<int>(total);
}

} // namespace session
