#include "filedatastorage.h"

#include "common.h"
#include "datapartition.h"
#include "datastreamversion.h"
#include "instrumentconfigimage.h"
#include "logging.h"
#include "sessionconfig.h"
#include "sessionstructures.h"
#include "syspath.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numeric>

const QString FileDataStorage::s_trend = QStringLiteral("trend.bin");
const QString FileDataStorage::s_trendMeta = QStringLiteral("trend-meta.bin");
const QString FileDataStorage::s_demand = QStringLiteral("demand.bin");
const QString FileDataStorage::s_demandMeta = QStringLiteral("demand-meta.bin");
const QString FileDataStorage::s_sessionMeta = QStringLiteral("session-meta.bin");
const QString FileDataStorage::s_overviewMeta = QStringLiteral("trend-overview.bin");
const QString FileDataStorage::s_config = QStringLiteral("configuration.bin");
const QString FileDataStorage::s_counterFileName =
    QStringLiteral("%1/%2").arg(nivra::Common::CONFIG_DIR, QStringLiteral("file_index_counter.txt"));

namespace {
constexpr const char* LOGGER = "file-data-storage_logger";
constexpr int MAX_DESCRIPTION_LENGTH = 127;
constexpr int MAX_NAME_LENGTH = 31;
} // namespace

bool FileDataStorage::remountDataPartition()
{
    if (!session::DataPartition::remount()) {
        NLOG_ERROR(LOGGER, "Failed to remount (synchronize) data dir.");
        return false;
    }
    return true;
}

bool FileDataStorage::getStorageInfo(size_t& used, size_t& available)
{
    remountDataPartition();
    session::DataPartitionSpace space;
    if (!session::DataPartition::querySpace(space)) {
        NLOG_WARN(LOGGER, "Failed to retrieve disk fill status");
        return false;
    }
    available = static_cast<size_t>(space.blockSize * space.availableBlocks);
    used = static_cast<size_t>(space.fragmentSize * space.totalBlocks - space.blockSize * space.freeBlocks);

    const qint64 logFree = qint64(LOG_FILE_RESERVE_COUNT) * nivra::DEFAULT_LOG_FILE_SIZE - getLogDirSize();
    size_t reserve = SAFETY_MARGIN_BYTES;
    if (logFree < 0) {
        NLOG_ERROR(LOGGER, "Log free size is negative value of "
                               << logFree << ". Please adjust maximum log files configuration.");
    } else {
        reserve += static_cast<size_t>(logFree);
    }
    available = available < reserve ? 0 : available - reserve;
    return true;
}

bool FileDataStorage::isAvailableSpaceFor(size_t bytes)
{
    size_t used = 0;
    size_t available = 0;
    if (!getStorageInfo(used, available)) {
        NLOG_ERROR(LOGGER, "Unable to obtain disk usage info.");
        return false;
    }
    return bytes <= available;
}

size_t FileDataStorage::getMaxConfigSize()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(nivra::DATA_STREAM_VERSION);

    KOVA_DSP_CONFIG dspConfig = DEFAULT_DSP_CONFIG;
    KOVA_DSP_PROBE_CONFIG probeConfig = DEFAULT_DSP_PROBE_CONFIG;
    const session::InstrumentConfig& instrumentConfig = session::defaultInstrumentConfig();
    const QDateTime start = toQDateTime(DEFAULT_NIVRA_DATE_TIME);
    SESSION_CONFIG config{0.0f,
                          session::SessionTiming(start, session::DURATION_OPTION_10_MINUTES, 60, 300, 0),
                          QString(MAX_DESCRIPTION_LENGTH, QLatin1Char('x')),
                          QString(MAX_NAME_LENGTH, QLatin1Char('y'))};
    stream << dspConfig << probeConfig << instrumentConfig << config;
    if (stream.status() != QDataStream::Ok)
        NLOG_ERROR(LOGGER, "Failed to determine size of max config file.");
    return static_cast<size_t>(bytes.size());
}

size_t FileDataStorage::getFixedSessionSize()
{
    return getMaxConfigSize() + SESSION_RECORD_FILES_SIZE;
}

size_t FileDataStorage::getRequiredSpace(size_t duration, size_t trendInterval, size_t demandInterval)
{
    size_t bytes = getFixedSessionSize();
    if (demandInterval != 0)
        bytes += (duration / demandInterval) * sizeof(DEMAND_TABLE);
    if (trendInterval != 0)
        bytes += (duration / trendInterval) * sizeof(TREND_TABLE);
    return bytes;
}

size_t FileDataStorage::getMaxDuration(size_t freeBytes, size_t trendInterval, size_t demandInterval)
{
    const size_t fixed = getFixedSessionSize();
    const size_t room = freeBytes < fixed ? 0 : freeBytes - fixed;
    const size_t gcd = std::gcd(trendInterval, demandInterval);
    const size_t lcm = gcd == 0 ? 0 : trendInterval * demandInterval / gcd;
    const size_t m = std::max({trendInterval, demandInterval, lcm});
    const size_t per = (demandInterval != 0 ? m / demandInterval * sizeof(DEMAND_TABLE) : 0) +
                       (trendInterval != 0 ? m / trendInterval * sizeof(TREND_TABLE) : 0);
    if (per == 0)
        return 0;
    return m * static_cast<size_t>(std::floor(static_cast<float>(room) / static_cast<float>(per)));
}

int FileDataStorage::getLogDirSize()
{
    const QDir dir(nivra::sysPath(nivra::Common::LOG_DIR));
    qint64 total = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        total += entry.size();
    return static_cast<int>(total);
}
