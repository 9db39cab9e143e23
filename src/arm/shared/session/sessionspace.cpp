#include "session/sessionspace.h"

#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/configurationfile.h"
#include "session/datapartition.h"
#include "session/sessionstructures.h"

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

namespace {

// The most that the logs may still claim: their whole allowance.
qint64 maxLogReserve()
{
    return qint64(SessionSpace::LOG_FILE_RESERVE_COUNT) * nivra::DEFAULT_LOG_FILE_SIZE;
}

// The partition as it is now: used bytes and bytes available before the
// reserve; false (logged) when it cannot be asked.
bool queryPartition(size_t& used, size_t& available)
{
    SessionSpace::remount();
    DataPartitionSpace space;
    if (!DataPartition::querySpace(space)) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Failed to retrieve disk fill status");
        return false;
    }
    available = static_cast<size_t>(space.blockSize * space.availableBlocks);
    used = static_cast<size_t>(space.fragmentSize * space.totalBlocks - space.blockSize * space.freeBlocks);
    return true;
}

// The safety margin and what the logs may still grow by: what they already
// use is taken from their allowance.
size_t reserveBytes()
{
    const qint64 logFree = maxLogReserve() - SessionSpace::getLogDirSize();
    size_t reserve = SessionSpace::SAFETY_MARGIN_BYTES;
    if (logFree < 0) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Log free size is negative value of "
                                                          << logFree
                                                          << ". Please adjust maximum log files configuration.");
    } else {
        reserve += static_cast<size_t>(logFree);
    }
    return reserve;
}

} // namespace

bool SessionSpace::getStorageInfo(size_t& used, size_t& available)
{
    if (!queryPartition(used, available))
        return false;
    const size_t reserve = reserveBytes();
    available = available < reserve ? 0 : available - reserve;
    return true;
}

// Asked before every append: while the partition has room for `bytes`
// beside the largest reserve there can be, the log directory is not
// measured.
bool SessionSpace::isAvailableSpaceFor(size_t bytes)
{
    size_t used = 0;
    size_t available = 0;
    if (!queryPartition(used, available)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Unable to obtain disk usage info.");
        return false;
    }
    if (available >= bytes + SAFETY_MARGIN_BYTES + size_t(maxLogReserve()))
        return true;
    const size_t reserve = reserveBytes();
    available = available < reserve ? 0 : available - reserve;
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
