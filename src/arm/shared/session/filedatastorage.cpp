#include "session/filedatastorage.h"

#include "model/measured.h"
#include "session/counter.h"
#include "session/datapartition.h"
#include "session/filelock.h"
#include "session/idatasink.h"
#include "session/kovadatetimearithmetic.h"
#include "session/sessionconfig.h"
#include "session/sessionstructures.h"
#include "shared/atomicfile.h"
#include "shared/common.h"
#include "shared/datastreamversion.h"
#include "shared/logging.h"
#include "shared/syspath.h"
#include "shared/versioninfo.h"
#include "system/instrumentconfig.h"
#include "system/instrumentmodel.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString FileDataStorage::s_trend = QStringLiteral("trend.bin");
const QString FileDataStorage::s_trendMeta = QStringLiteral("trend-meta.bin");
const QString FileDataStorage::s_demand = QStringLiteral("demand.bin");
const QString FileDataStorage::s_demandMeta = QStringLiteral("demand-meta.bin");
const QString FileDataStorage::s_sessionMeta = QStringLiteral("session-meta.bin");
const QString FileDataStorage::s_overviewMeta = QStringLiteral("trend-overview.bin");
const QString FileDataStorage::s_config = QStringLiteral("configuration.bin");
const QString FileDataStorage::s_counterFileName =
    QStringLiteral("%1/%2").arg(nivra::Common::CONFIG_DIR, QStringLiteral("file_index_counter.txt"));
const QString FileDataStorage::s_sessionMetaLockName = QStringLiteral("file-data-storage-session-meta-data");

namespace {
constexpr int MAX_DESCRIPTION_LENGTH = 127;
constexpr int MAX_NAME_LENGTH = 31;
constexpr uint16_t NO_TOPOLOGY = 0xFFFF;
constexpr int MAX_IDLE_WRITES = 5;
constexpr float POWER_THRESHOLD_FRACTION = 0.001f;
// Tables read at once while searching a data file for a time range.
constexpr qint64 SCAN_CHUNK_TABLES = 256;
// Bytes read at once while passing a file to a transfer sink.
constexpr qint64 TRANSFER_CHUNK_BYTES = 262144;
constexpr int TRANSFER_ESTIMATE_EXTRA_BYTES = 180;
const char* const VIRTUAL_CONFIG_DEVICE_NAME = "virtualAldoDataBuffer";

bool isLater(const FILE_TIME& a, const FILE_TIME& b)
{
    return a.high > b.high || (a.high == b.high && a.low > b.low);
}

KOVA_TREND_ENERGY fromTable(const TREND_TABLE& table)
{
    return fromTrendTable(table);
}

KOVA_DEMAND_ENERGY fromTable(const DEMAND_TABLE& table)
{
    return fromDemandTable(table);
}

QString lockPathOfSessionMeta()
{
    return session::FileLock::lockPath(nivra::sysPath(nivra::Common::CONFIG_DIR),
                                       FileDataStorage::s_sessionMetaLockName);
}

// The session-meta lock, held around every write of a session record and
// around reading it when a session is opened.
class SessionMetaLock : public session::FileLock
{
public:
    SessionMetaLock()
        : session::FileLock(lockPathOfSessionMeta())
    {
        if (!isLocked())
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Semaphore error: " << errorString());
    }
};

// Sets `target` to the earlier (or, with `latest`, the later) of two times
// that are set, `b` on a tie; leaves it when neither is set.
void takeSetTime(KOVA_DATE_TIME& target, const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b, bool latest)
{
    const bool aSet = isLaterThan(a, DEFAULT_NIVRA_DATE_TIME);
    const bool bSet = isLaterThan(b, DEFAULT_NIVRA_DATE_TIME);
    if (aSet && bSet)
        target = (latest ? isLaterThan(a, b) : isLaterThan(b, a)) ? a : b;
    else if (aSet)
        target = a;
    else if (bSet)
        target = b;
}

// Whether a name passes the rules of portable (Windows) file names.
bool isWindowsName(const QString& name)
{
    if (name.isEmpty())
        return false;
    static const QString invalid = QStringLiteral("<>:\"/\\|");
    for (const QChar c : name)
        if (c.unicode() < 32 || invalid.contains(c))
            return false;
    if (name.front() == QLatin1Char(' ') || name.back() == QLatin1Char(' '))
        return false;
    return name.back() != QLatin1Char('.') || name.size() == 1 || name == QLatin1String("..");
}

// Whether the session directory has an entry `name`, of any kind (also a
// symbolic link, followed or not).
bool hasEntry(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Stores the first `capacity - 1` UTF-16 units of `text` and zero-fills the rest.
template <int N>
void putUtf16(uint16_t (&target)[N], const QString& text)
{
    std::memset(target, 0, sizeof(target));
    const int count = std::min(text.size(), N - 1);
    for (int i = 0; i < count; ++i)
        target[i] = text.at(i).unicode();
}

// Reads a device front to back in large pieces, never past `limit` bytes.
class ChunkedReader
{
public:
    ChunkedReader(QIODevice& device, qint64 limit)
        : m_device(device)
        , m_left(limit)
    {
    }

    // Copies up to `count` bytes into `target`; fewer at the end or on an error.
    qint64 read(char* target, qint64 count)
    {
        qint64 done = 0;
        while (done < count) {
            if (m_position == m_filled && !refill())
                break;
            const qint64 take = std::min(count - done, m_filled - m_position);
            std::memcpy(target + done, m_buffer.data() + m_position, static_cast<size_t>(take));
            m_position += take;
            done += take;
        }
        return done;
    }

private:
    bool refill()
    {
        const qint64 want = std::min(m_left, TRANSFER_CHUNK_BYTES);
        if (want <= 0)
            return false;
        m_buffer.resize(static_cast<size_t>(want));
        const qint64 got = m_device.read(m_buffer.data(), want);
        if (got <= 0)
            return false;
        m_left -= got;
        m_filled = got;
        m_position = 0;
        return true;
    }

    QIODevice& m_device;
    qint64 m_left;
    std::vector<char> m_buffer;
    qint64 m_filled = 0;
    qint64 m_position = 0;
};

} // namespace

struct FileDataStorage::MetaFileEntry
{
    QFile* file;
    void* record;
    qint64 size;
    const char* description;
    bool locked;
};

// ---------------------------------------------------------------------------
// Life of the storage object.

FileDataStorage::FileDataStorage()
    : m_currentDir(baseDir())
    , m_trendMetaData(DEFAULT_META_TREND_ENERGY)
    , m_demandMetaData(DEFAULT_META_DEMAND_ENERGY)
    , m_sessionMetaData(DEFAULT_META_SESSION_DATA)
    , m_overviewData()
    , m_overview(&m_overviewData)
    , m_topology(NO_TOPOLOGY)
    , m_powerThresholds{0.0f, 0.0f, 0.0f, 0.0f}
    , m_phaseCount(0)
    , m_nextTrendTable(-1)
    , m_nextDemandTable(-1)
{
    const QString path = m_currentDir.absolutePath();
    QDir().mkpath(path);
    QDir().mkpath(nivra::sysPath(nivra::Common::CONFIG_DIR));

    // New session files are to be stored uncompressed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Unable to retrieve attributes for " << path);
    } else {
        flags &= ~FS_COMPR_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Unable to remove compression attributes for " << path);
    }
    if (fd >= 0)
        ::close(fd);
    m_overview.reset(storage::MetaTrendOverview::STUDY_TYPE_ENERGY);
}

FileDataStorage::~FileDataStorage()
{
    try {
        if (isSessionOpen())
            close();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

QDir FileDataStorage::baseDir()
{
    return QDir(nivra::sysPath(nivra::Common::SESSION_DIR));
}

bool FileDataStorage::isSessionOpen() const
{
    return m_currentDir.absolutePath() != baseDir().absolutePath();
}

QString FileDataStorage::sessionDirectory(const QString& name, bool mustExist)
{
    if (!validateSessionFilename(name))
        return QString();
    const QString path = baseDir().absolutePath() + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" is a symbolic link, it is not used.");
        return QString();
    }
    if (mustExist && !info.isDir())
        return QString();
    return path;
}

// ---------------------------------------------------------------------------
// Files of the open session.

bool FileDataStorage::openDataFiles(QIODevice::OpenMode mode)
{
    struct Entry {
        QFile& file;
        const QString& name;
        const char* description;
    };
    const Entry entries[] = {
        {m_trendData, s_trend, "trend data"},
        {m_trendMeta, s_trendMeta, "trend meta data"},
        {m_demandData, s_demand, "demand data"},
        {m_demandMeta, s_demandMeta, "demand meta data"},
        {m_sessionMetaFile, s_sessionMeta, "session meta data"},
        {m_overviewFile, s_overviewMeta, "session overview meta data"},
    };
    for (const Entry& e : entries) {
        e.file.close();
        e.file.setFileName(m_currentDir.filePath(e.name));
        // Unbuffered: every write reaches the file at once, and a failed
        // write leaves nothing behind that a later seek would try again.
        if (!e.file.open(mode | QIODevice::Unbuffered)) {
            NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to open " << e.description << ".");
            return false;
        }
    }
    return true;
}

void FileDataStorage::closeDataFiles()
{
    for (QFile* file :
         {&m_trendData, &m_trendMeta, &m_demandData, &m_demandMeta, &m_sessionMetaFile, &m_overviewFile})
        file->close();
}

bool FileDataStorage::executeMetaFilesOperation(bool read)
{
    const MetaFileEntry entries[] = {
        {&m_trendMeta, &m_trendMetaData, sizeof(META_TREND_ENERGY), "trend meta data", false},
        {&m_demandMeta, &m_demandMetaData, sizeof(META_DEMAND_ENERGY), "demand meta data", false},
        {&m_sessionMetaFile, &m_sessionMetaData, sizeof(META_SESSION_DATA), "session meta data", true},
        {&m_overviewFile, &m_overviewData, sizeof(META_TREND_OVERVIEW), "trend overview meta data", false},
    };
    for (const MetaFileEntry& e : entries) {
        std::unique_ptr<SessionMetaLock> lock;
        if (e.locked)
            lock = std::make_unique<SessionMetaLock>();
        if (read) {
            if (!e.file->seek(0) || e.file->read(static_cast<char*>(e.record), e.size) != e.size) {
                NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to read " << e.description << " file.");
                return false;
            }
        } else if (!writeDataToFilePosition(*e.file, e.record, static_cast<size_t>(e.size), 0)) {
            NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to write " << e.description << " file.");
            return false;
        }
    }
    return true;
}

bool FileDataStorage::writeDataToFilePosition(QFile& file, const void* data, size_t size, qint64 position)
{
    if (!file.seek(position)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Failed to seek to position " << position << " of file " << file.fileName());
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    const qint64 total = static_cast<qint64>(size);
    qint64 written = 0;
    int idleWrites = 0;
    bool ok = true;
    while (written < total) {
        const qint64 n = file.write(bytes + written, total - written);
        if (n == 0 && ++idleWrites < MAX_IDLE_WRITES)
            continue;
        if (n <= 0) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write " << size << " bytes to " << file.fileName()
                                                                             << " file, so far written " << written
                                                                             << " bytes");
            ok = false;
            break;
        }
        idleWrites = 0;
        if (n > total - written) {
            NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Writen " << n << " that is more than  required " << size
                                                                   << " bytes to " << file.fileName() << " file");
            break;
        }
        written += n;
    }
    if (!file.flush()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to flush " << file.fileName() << " file");
        return false;
    }
    return ok;
}

bool FileDataStorage::appendTable(QFile& file, const void* data, size_t size)
{
    // A table that an earlier failure left cut short is overwritten, so that
    // every table starts at a multiple of the table size.
    const qint64 current = file.size();
    const qint64 end = current - current % static_cast<qint64>(size);
    if (writeDataToFilePosition(file, data, size, end))
        return true;
    if (!file.resize(end))
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Failed to cut " << file.fileName() << " back to " << end << " bytes");
    return false;
}

void FileDataStorage::trimIncompleteTables()
{
    const std::pair<QFile*, qint64> files[] = {{&m_trendData, qint64(sizeof(TREND_TABLE))},
                                               {&m_demandData, qint64(sizeof(DEMAND_TABLE))}};
    for (const auto& f : files) {
        const qint64 size = f.first->size();
        const qint64 rest = size % f.second;
        if (rest == 0)
            continue;
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
                  "Dropping an incomplete table of " << rest << " bytes at the end of " << f.first->fileName());
        if (!f.first->resize(size - rest))
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                       "Failed to cut " << f.first->fileName() << " back to " << size - rest << " bytes");
    }
}

void FileDataStorage::takeCountsFromTables(bool writable)
{
    // The meta records are rewritten before a table is appended, so a kill
    // or a full disk in between leaves them a record ahead of the tables.
    const uint32_t trend = static_cast<uint32_t>(m_trendData.size() / qint64(sizeof(TREND_TABLE)));
    const uint32_t demand = static_cast<uint32_t>(m_demandData.size() / qint64(sizeof(DEMAND_TABLE)));
    const uint32_t bytes = static_cast<uint32_t>(getConfigTablesSize() + trend * sizeof(TREND_TABLE) +
                                                 demand * sizeof(DEMAND_TABLE));
    if (m_trendMetaData.recordCount == trend && m_demandMetaData.recordCount == demand &&
        m_sessionMetaData.storedByteCount == bytes)
        return;
    NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
              "Meta data of " << m_currentDir.dirName() << " counted " << m_trendMetaData.recordCount << " trend and "
                              << m_demandMetaData.recordCount << " demand records, its tables hold " << trend
                              << " and " << demand << "; the tables count.");
    m_trendMetaData.recordCount = trend;
    m_demandMetaData.recordCount = demand;
    m_sessionMetaData.storedByteCount = bytes;
    if (writable && !writeMetaFiles())
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Corrected meta data of " << m_currentDir.dirName()
                                                                                 << " could not be written.");
}

bool FileDataStorage::holdsRecordedData(const QString& directory) const
{
    return QFileInfo(directory + QLatin1Char('/') + s_trend).size() > 0 ||
           QFileInfo(directory + QLatin1Char('/') + s_demand).size() > 0;
}

// ---------------------------------------------------------------------------
// Creating, opening and closing.

bool FileDataStorage::create(const QString& name, SESSION_CONFIG& sessionConfig, KOVA_DSP_CONFIG& dspConfig,
                             KOVA_DSP_PROBE_CONFIG& probeConfig,
                             nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    NLOG_INFO(nivra::loggers::FILE_DATA_STORAGE, "Trying to create a session \"" << name << "\".");
    if (isSessionOpen()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Session \"" << m_currentDir.dirName() << "\" is already opened, close it first before opening.");
        return false;
    }
    const QString path = sessionDirectory(name, false);
    if (path.isEmpty()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" cannot be created under this name.");
        return false;
    }

    const bool existed = hasEntry(path);
    if (existed) {
        if (openStorage(name, QIODevice::ReadWrite, sessionConfig, dspConfig, probeConfig, instrumentConfig)) {
            NLOG_INFO(nivra::loggers::FILE_DATA_STORAGE,
                      "Session directory \"" << name << "\" already exists, it was re-open.");
            setOverviewRange(sessionConfig, dspConfig);
            m_topology = dspConfig.topology;
            return true;
        }
        closeDataFiles();
        m_currentDir = baseDir();
        // What was recorded is never given up for a new session.
        if (holdsRecordedData(path)) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                       "Session directory \"" << name << "\" already exists and holds recorded data, it is kept.");
            return false;
        }
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Session directory \"" << name << "\" already exists, it will be overwritten.");
    } else if (!baseDir().mkdir(name)) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Session directory \"" << name << "\" could not be created.");
        return false;
    }

    m_currentDir = QDir(path);
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    if (existed)
        mode |= QIODevice::Truncate;
    if (!openDataFiles(mode))
        return false;

    initSessionMetaData(name, sessionConfig);
    NLOG_INFO(nivra::loggers::FILE_DATA_STORAGE, "Initializing overview for session \"" << name << "\".");
    m_overview.reset(dspConfig.studyType);
    setOverviewRange(sessionConfig, dspConfig);
    m_trendMetaData = DEFAULT_META_TREND_ENERGY;
    m_demandMetaData = DEFAULT_META_DEMAND_ENERGY;
    m_nextTrendTable = -1;
    m_nextDemandTable = -1;

    bool written = storeConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig);
    if (written)
        written = updateSessionMetaData(m_sessionMetaData, m_sessionMetaData.state,
                                        static_cast<uint32_t>(getConfigTablesSize()), m_sessionMetaFile);
    if (!writeMetaFiles())
        written = false;

    Counter(SESSION_NAME_INDEX_MAX, s_counterFileName).advance();
    m_topology = dspConfig.topology;
    if (!written) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" could not be written completely.");
        return false;
    }
    return true;
}

bool FileDataStorage::openStorage(const QString& name, QIODevice::OpenMode mode, SESSION_CONFIG& sessionConfig,
                                  KOVA_DSP_CONFIG& dspConfig, KOVA_DSP_PROBE_CONFIG& probeConfig,
                                  nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    const QString path = sessionDirectory(name, true);
    if (path.isEmpty()) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
                  "Directory name: " << baseDir().path() << "/" << name << " does not exist.");
        return false;
    }
    m_currentDir = QDir(path);
    if (!loadConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to fill configuration settings");
        return false;
    }
    if (!openDataFiles(mode)) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to open data files");
        return false;
    }
    if (mode & QIODevice::WriteOnly)
        trimIncompleteTables();
    if (!readMetaFiles()) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to load data files");
        return false;
    }
    takeCountsFromTables((mode & QIODevice::WriteOnly) != 0);
    m_nextTrendTable = -1;
    m_nextDemandTable = -1;
    return true;
}

bool FileDataStorage::reopen(const QString& name, SESSION_CONFIG& sessionConfig, KOVA_DSP_CONFIG& dspConfig,
                             KOVA_DSP_PROBE_CONFIG& probeConfig,
                             nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    if (isSessionOpen()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Session \"" << m_currentDir.dirName() << "\" is already opened, close it first before reopening.");
        return false;
    }
    if (!openStorage(name, QIODevice::ReadOnly, sessionConfig, dspConfig, probeConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" does not exist.");
        return false;
    }
    setOverviewRange(sessionConfig, dspConfig);
    m_topology = dspConfig.topology;
    return true;
}

bool FileDataStorage::close()
{
    if (!isSessionOpen()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "No session is opened, you need to open a session before you can close it.");
        return false;
    }
    const int32_t state = m_sessionMetaData.state;
    if (m_sessionMetaFile.isOpen() && (m_sessionMetaFile.openMode() & QIODevice::WriteOnly) &&
        (state == 1 || state == 2))
        updateSessionMetaData(m_sessionMetaData, 3, 0, m_sessionMetaFile);
    closeDataFiles();
    m_currentDir = baseDir();
    return true;
}

void FileDataStorage::setOverviewRange(const SESSION_CONFIG& sessionConfig, const KOVA_DSP_CONFIG& dspConfig)
{
    const QDateTime start = sessionConfig.timing.getPlannedStartTime();
    const QDateTime end = sessionConfig.timing.getPlannedEndTime();
    const qint64 seconds = start.isValid() && end.isValid() ? start.secsTo(end) : 0;
    const uint32_t interval = dspConfig.trendInterval != 0 ? dspConfig.trendInterval : 1;
    m_overview.setRange(toKovaDateTime(start), static_cast<int32_t>(seconds), static_cast<int32_t>(interval));
}

void FileDataStorage::initSessionMetaData(const QString& name, const SESSION_CONFIG& sessionConfig)
{
    m_sessionMetaData = DEFAULT_META_SESSION_DATA;
    m_sessionMetaData.start = toKovaDateTime(sessionConfig.timing.getPlannedStartTime());
    m_sessionMetaData.end = toKovaDateTime(sessionConfig.timing.getPlannedEndTime());
    m_sessionMetaData.storedByteCount = 0;
    m_sessionMetaData.state = m_sessionMetaData.start != DEFAULT_NIVRA_DATE_TIME ? 1 : 0;
    setMetaSessionName(m_sessionMetaData, name);
}

bool FileDataStorage::updateSessionMetaData(META_SESSION_DATA& meta, int32_t state, uint32_t bytes, QFile& file)
{
    meta.state = state;
    takeSetTime(meta.start, m_trendMetaData.start, m_demandMetaData.start, false);
    takeSetTime(meta.end, m_demandMetaData.end, m_trendMetaData.end, true);
    meta.storedByteCount += bytes;
    const SessionMetaLock lock;
    return writeDataToFilePosition(file, &meta, sizeof(meta), 0);
}

// ---------------------------------------------------------------------------
// Appending records.

int FileDataStorage::append(const KOVA_TREND_ENERGY& record)
{
    if (!isAvailableSpaceFor(sizeof(TREND_TABLE)))
        return APPEND_NO_SPACE;

    session::TrendStatisticsContext context;
    context.topology = m_topology;
    context.phaseCount = m_phaseCount;
    std::copy(std::begin(m_powerThresholds), std::end(m_powerThresholds), std::begin(context.powerThresholds));
    session::updateTrendMetaData(m_trendMetaData, record, context);
    writeDataToFilePosition(m_trendMeta, &m_trendMetaData, sizeof(m_trendMetaData), 0);

    adjustTrendOverviewMetaData(record);
    updateSessionMetaData(m_sessionMetaData, 2, sizeof(TREND_TABLE), m_sessionMetaFile);

    const TREND_TABLE table = toTrendTable(record);
    return appendTable(m_trendData, &table, sizeof(table)) ? APPEND_OK : APPEND_WRITE_ERROR;
}

int FileDataStorage::append(const KOVA_DEMAND_ENERGY& record)
{
    if (!isAvailableSpaceFor(sizeof(DEMAND_TABLE)))
        return APPEND_NO_SPACE;

    session::updateDemandMetaData(m_demandMetaData, record);
    writeDataToFilePosition(m_demandMeta, &m_demandMetaData, sizeof(m_demandMetaData), 0);
    updateSessionMetaData(m_sessionMetaData, 2, sizeof(DEMAND_TABLE), m_sessionMetaFile);

    const DEMAND_TABLE table = toDemandTable(record);
    return appendTable(m_demandData, &table, sizeof(table)) ? APPEND_OK : APPEND_WRITE_ERROR;
}

void FileDataStorage::adjustTrendOverviewMetaData(const KOVA_TREND_ENERGY& record)
{
    if (m_overviewData.buffer.lastEnd == DEFAULT_NIVRA_DATE_TIME &&
        isLaterThan(m_sessionMetaData.start, DEFAULT_NIVRA_DATE_TIME))
        m_overview.addEmptySpan(m_sessionMetaData.start, record.begin, record.interval);
    m_overview.decimateSample(record, record.begin, record.end, record.interval);
    if (!writeDataToFilePosition(m_overviewFile, &m_overviewData, sizeof(m_overviewData), 0))
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to write session overview");
}

// ---------------------------------------------------------------------------
// Configuration.

bool FileDataStorage::writeConfigurationStream(QDataStream& stream, const KOVA_DSP_CONFIG& dspConfig,
                                               const KOVA_DSP_PROBE_CONFIG& probeConfig,
                                               const SESSION_CONFIG& sessionConfig,
                                               const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    stream << dspConfig << probeConfig << instrumentConfig << sessionConfig;
    return stream.status() == QDataStream::Ok;
}

bool FileDataStorage::readConfigurationStream(QDataStream& stream, KOVA_DSP_CONFIG& dspConfig,
                                              KOVA_DSP_PROBE_CONFIG& probeConfig, SESSION_CONFIG& sessionConfig,
                                              nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    const char* failure = nullptr;
    stream >> dspConfig;
    if (stream.status() != QDataStream::Ok)
        failure = "Failed to read DSP configuration.";
    if (!failure) {
        stream >> probeConfig;
        if (stream.status() != QDataStream::Ok)
            failure = "Failed to read probe configuration.";
    }
    if (!failure) {
        stream >> instrumentConfig;
        if (stream.status() != QDataStream::Ok)
            failure = "Failed to read instrument configuration.";
    }
    if (!failure) {
        stream >> sessionConfig;
        if (stream.status() != QDataStream::Ok)
            failure = "Failed to read session configuration.";
    }
    if (!failure)
        return true;
    NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, failure);
    NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read configuration data.");
    return false;
}

bool FileDataStorage::storeConfiguration(const KOVA_DSP_CONFIG& dspConfig, const KOVA_DSP_PROBE_CONFIG& probeConfig,
                                         const SESSION_CONFIG& sessionConfig,
                                         const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    const QString path = m_currentDir.filePath(s_config);
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    if (!writeConfigurationStream(stream, dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write configuration data.");
        return false;
    }
    // Replaced whole, so that a power cut during a change never leaves a
    // session whose configuration cannot be read.
    if (!nivra::writeFileAtomically(path, bytes)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to open " << path << " for writing.");
        return false;
    }
    computePowerThresholds(dspConfig, probeConfig);
    return true;
}

bool FileDataStorage::loadConfiguration(KOVA_DSP_CONFIG& dspConfig, KOVA_DSP_PROBE_CONFIG& probeConfig,
                                        SESSION_CONFIG& sessionConfig,
                                        nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    const QString path = m_currentDir.filePath(s_config);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to open " << path << " for reading.");
        return false;
    }
    QDataStream stream(&file);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    if (!readConfigurationStream(stream, dspConfig, probeConfig, sessionConfig, instrumentConfig))
        return false;
    computePowerThresholds(dspConfig, probeConfig);
    return true;
}

void FileDataStorage::computePowerThresholds(const KOVA_DSP_CONFIG& dspConfig,
                                             const KOVA_DSP_PROBE_CONFIG& probeConfig)
{
    m_phaseCount = model::Measured::getPhaseCount(dspConfig.topology);
    m_powerThresholds[3] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        m_powerThresholds[i] =
            model::Measured::getPowerRange(dspConfig, &probeConfig, i, i, false) * POWER_THRESHOLD_FRACTION;
        if (i < m_phaseCount && m_powerThresholds[i] > m_powerThresholds[3])
            m_powerThresholds[3] = m_powerThresholds[i];
    }
}

template <class Apply>
bool FileDataStorage::setOnDiskSessionConfigMember(Apply apply)
{
    KOVA_DSP_CONFIG dspConfig = DEFAULT_DSP_CONFIG;
    KOVA_DSP_PROBE_CONFIG probeConfig = DEFAULT_DSP_PROBE_CONFIG;
    SESSION_CONFIG sessionConfig = DEFAULT_SESSION_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    if (!loadConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read original configuration.");
        return false;
    }
    apply(sessionConfig);
    if (!storeConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write adjusted configuration.");
        return false;
    }
    return true;
}

bool FileDataStorage::setEnergyCost(float cost)
{
    return setOnDiskSessionConfigMember([cost](SESSION_CONFIG& c) { c.energyCost = cost; });
}

bool FileDataStorage::setDescription(const QString& description)
{
    return setOnDiskSessionConfigMember([&description](SESSION_CONFIG& c) { c.description = description; });
}

// ---------------------------------------------------------------------------
// Reading records and statistics. Only whole tables count: a table that a
// failed or interrupted append left cut short at the end of a file, or one
// that meltra is writing right now, is not there for a reader.

template <class Record, class Table>
bool FileDataStorage::readFirstRecords(QFile& file, qint64& next, const KOVA_DATE_TIME& from,
                                       const KOVA_DATE_TIME& to, QList<Record>& records, bool& more)
{
    records.clear();
    more = false;
    next = -1;
    const FILE_TIME first = toFileTime(from);
    const FILE_TIME last = toFileTime(to);
    const qint64 whole = file.size() / qint64(sizeof(Table));
    std::vector<Table> chunk(static_cast<size_t>(std::min(whole, SCAN_CHUNK_TABLES)));
    for (qint64 index = 0; index < whole;) {
        const qint64 want = std::min(SCAN_CHUNK_TABLES, whole - index);
        if (!file.seek(index * qint64(sizeof(Table))))
            return false;
        const qint64 got = file.read(reinterpret_cast<char*>(chunk.data()), want * qint64(sizeof(Table))) /
                           qint64(sizeof(Table));
        if (got <= 0)
            return false;
        for (qint64 k = 0; k < got; ++k) {
            if (isLater(first, chunk[k].end))
                continue;
            if (isLater(chunk[k].end, last))
                return false;
            next = index + k;
            return readMoreRecords<Record, Table>(file, next, to, records, more);
        }
        index += got;
    }
    return false;
}

template <class Record, class Table>
bool FileDataStorage::readMoreRecords(QFile& file, qint64& next, const KOVA_DATE_TIME& to, QList<Record>& records,
                                      bool& more)
{
    records.clear();
    more = false;
    if (next < 0)
        return false;
    const qint64 whole = file.size() / qint64(sizeof(Table));
    if (next >= whole)
        return false;
    // One table beyond the batch tells whether more follow.
    const qint64 want = std::min<qint64>(READ_BATCH_RECORDS + 1, whole - next);
    std::vector<Table> tables(static_cast<size_t>(want));
    if (!file.seek(next * qint64(sizeof(Table))))
        return false;
    const qint64 got =
        file.read(reinterpret_cast<char*>(tables.data()), want * qint64(sizeof(Table))) / qint64(sizeof(Table));
    if (got <= 0)
        return false;
    const FILE_TIME last = toFileTime(to);
    for (qint64 i = 0; i < got && i < READ_BATCH_RECORDS; ++i) {
        records.append(fromTable(tables[static_cast<size_t>(i)]));
        more = i + 1 < got && !isLater(tables[static_cast<size_t>(i + 1)].end, last);
        if (!more)
            break;
    }
    next += records.size();
    return true;
}

bool FileDataStorage::readTrendData(const KOVA_DATE_TIME& from, const KOVA_DATE_TIME& to,
                                    QList<KOVA_TREND_ENERGY>& records, bool& more)
{
    return readFirstRecords<KOVA_TREND_ENERGY, TREND_TABLE>(m_trendData, m_nextTrendTable, from, to, records, more);
}

bool FileDataStorage::readMoreTrendData(const KOVA_DATE_TIME&, const KOVA_DATE_TIME& to,
                                        QList<KOVA_TREND_ENERGY>& records, bool& more)
{
    return readMoreRecords<KOVA_TREND_ENERGY, TREND_TABLE>(m_trendData, m_nextTrendTable, to, records, more);
}

bool FileDataStorage::readDemandData(const KOVA_DATE_TIME& from, const KOVA_DATE_TIME& to,
                                     QList<KOVA_DEMAND_ENERGY>& records, bool& more)
{
    return readFirstRecords<KOVA_DEMAND_ENERGY, DEMAND_TABLE>(m_demandData, m_nextDemandTable, from, to, records,
                                                              more);
}

bool FileDataStorage::readMoreDemandData(const KOVA_DATE_TIME&, const KOVA_DATE_TIME& to,
                                         QList<KOVA_DEMAND_ENERGY>& records, bool& more)
{
    return readMoreRecords<KOVA_DEMAND_ENERGY, DEMAND_TABLE>(m_demandData, m_nextDemandTable, to, records, more);
}

bool FileDataStorage::read(META_TREND_ENERGY& meta)
{
    meta = m_trendMetaData;
    return true;
}

bool FileDataStorage::read(META_DEMAND_ENERGY& meta)
{
    meta = m_demandMetaData;
    return true;
}

bool FileDataStorage::read(META_SESSION_DATA& meta)
{
    meta = m_sessionMetaData;
    return true;
}

bool FileDataStorage::read(META_TREND_OVERVIEW& overview)
{
    overview = m_overviewData;
    return true;
}

bool FileDataStorage::write(const META_TREND_OVERVIEW& overview)
{
    if (!isSessionOpen()) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to write session overview - session is not open");
        return false;
    }
    if (!writeDataToFilePosition(m_overviewFile, &overview, sizeof(overview), 0)) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to write session overview - write error");
        return false;
    }
    return true;
}

bool FileDataStorage::isEmpty()
{
    return m_sessionMetaData.storedByteCount == getConfigTablesSize();
}

// ---------------------------------------------------------------------------
// Names, listing and removal.

bool FileDataStorage::validateSessionFilename(const QString& name)
{
    const bool windowsName = isWindowsName(name);
    if (!windowsName)
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Session name " << name << " is not valid Windows filename.");
    return windowsName && name != QLatin1String(".") && name != QLatin1String("..");
}

bool FileDataStorage::sessionExists(const QString& name)
{
    return validateSessionFilename(name) && hasEntry(baseDir().absolutePath() + QLatin1Char('/') + name);
}

bool FileDataStorage::generateSessionName(const QString& prefix, QString& name)
{
    Counter counter(SESSION_NAME_INDEX_MAX, s_counterFileName);
    for (unsigned attempt = 0; attempt < SESSION_NAME_INDEX_MAX; ++attempt) {
        const QString candidate =
            QStringLiteral("%1.%2").arg(prefix).arg(counter.next(), 3, 10, QLatin1Char('0'));
        if (!validateSessionFilename(candidate))
            return false;
        if (!hasEntry(baseDir().absolutePath() + QLatin1Char('/') + candidate)) {
            name = candidate;
            return true;
        }
        counter.advance();
    }
    return false;
}

bool FileDataStorage::getSessionNames(QList<QString>& names)
{
    names = baseDir().entryList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                QDir::Name | QDir::IgnoreCase);
    return true;
}

uint32_t FileDataStorage::getSessionInode(const QString& name)
{
    const QString path = sessionDirectory(name, false);
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<uint32_t>(info.st_ino);
}

bool FileDataStorage::remove(const QStringList& names)
{
    if (isSessionOpen()) {
        const QString open = m_currentDir.dirName();
        if (names.contains(open, Qt::CaseSensitive)) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                       "Currently opened session " << open << " is in remove list which is illegal.");
            return false;
        }
    }
    bool result = true;
    const QDir base = baseDir();
    for (const QString& name : names) {
        const QString path = sessionDirectory(name, false);
        if (path.isEmpty()) {
            result = false;
            continue;
        }
        const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::System);
        for (const QFileInfo& file : files) {
            if (!QFile::remove(file.filePath())) {
                NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE,
                           "Could not remove session file \"" << file.filePath() << "\"");
                result = false;
            }
        }
        if (!base.rmdir(name)) {
            NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Could not remove session \"" << path << "\"");
            result = false;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Transfer as PC data-transfer tables.

size_t FileDataStorage::getConfigTablesSize()
{
    const size_t nameLength = std::strlen(InstrumentModelTarvo4719::getInstance()->displayName);
    return sizeof(TABLE_DOWNLOAD_INFO) + sizeof(TABLE_UNIT_NAME) + 2 * (nameLength + 1) +
           sizeof(TABLE_ENERGY_SETTINGS);
}

bool FileDataStorage::convertConfigToAldoFormat(QBuffer& buffer)
{
    KOVA_DSP_CONFIG dspConfig = DEFAULT_DSP_CONFIG;
    KOVA_DSP_PROBE_CONFIG probeConfig = DEFAULT_DSP_PROBE_CONFIG;
    SESSION_CONFIG sessionConfig = DEFAULT_SESSION_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    if (!loadConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Conversion from internal config structures to ALDO format failed.");
        return false;
    }

    TABLE_DOWNLOAD_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.header = TABLE_HEADER{TABLE_ID_DOWNLOAD_INFO, sizeof(TABLE_DOWNLOAD_INFO)};
    info.plannedDuration = sessionConfig.timing.getPlannedDuration();
    if (buffer.write(reinterpret_cast<const char*>(&info), sizeof(info)) != qint64(sizeof(info))) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write download info into configuration buffer.");
        return false;
    }

    const QString unitName = QString::fromLatin1(InstrumentModelTarvo4719::getInstance()->displayName);
    const qint64 unitNameBytes = 2 * (unitName.size() + 1); // with the terminating zero
    TABLE_UNIT_NAME unit;
    std::memset(&unit, 0, sizeof(unit));
    unit.header = TABLE_HEADER{TABLE_ID_UNIT_NAME, static_cast<uint16_t>(sizeof(unit) + unitNameBytes)};
    if (buffer.write(reinterpret_cast<const char*>(&unit), sizeof(unit)) != qint64(sizeof(unit)) ||
        buffer.write(reinterpret_cast<const char*>(unitName.utf16()), unitNameBytes) != unitNameBytes) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write unit name into configuration buffer.");
        return false;
    }

    TABLE_ENERGY_SETTINGS settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.header = TABLE_HEADER{TABLE_ID_ENERGY_SETTINGS, sizeof(TABLE_ENERGY_SETTINGS)};
    settings.configurationTime = toFileTime(dspConfig.timestamp);
    std::memcpy(settings.dspConfig, reinterpret_cast<const char*>(&dspConfig) + offsetof(KOVA_DSP_CONFIG, topology),
                sizeof(settings.dspConfig));
    std::memcpy(settings.probeConfig, &probeConfig, sizeof(settings.probeConfig));
    settings.energyCost = sessionConfig.energyCost;
    const nivra_system::AUX_CONFIG& aux = instrumentConfig.aux;
    putUtf16(settings.aux1Unit, nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[0])->unit));
    putUtf16(settings.aux2Unit, nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[1])->unit));
    settings.plannedStart = qDateTimeToFileTime(sessionConfig.timing.getPlannedStartTime());
    settings.plannedEnd = qDateTimeToFileTime(sessionConfig.timing.getPlannedEndTime());
    putUtf16(settings.description, sessionConfig.description.left(MAX_DESCRIPTION_LENGTH));
    putUtf16(settings.name, sessionConfig.name.left(MAX_NAME_LENGTH));
    settings.studyType = dspConfig.studyType;
    putUtf16(settings.timeZone, nivra_system::wideFieldText(instrumentConfig.timeZone));
    if (buffer.write(reinterpret_cast<const char*>(&settings), sizeof(settings)) != qint64(sizeof(settings))) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write energy settings into configuration buffer.");
        return false;
    }
    return true;
}

bool FileDataStorage::transferContent(const QString& name, QIODevice& device, IDataSink& sink, COPY_INFO& info)
{
    const qint64 size = device.size();
    device.seek(0);
    std::vector<char> table;
    try {
        table.resize(TRANSFER_TABLE_MIN_LENGTH);
    } catch (const std::bad_alloc&) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to allocate buffer for data copying.");
        return false;
    }

    ChunkedReader reader(device, size);
    qint64 passed = 0;
    bool ok = true;
    FILE_TIME lastBegin{0, 0};
    while (passed < size) {
        TABLE_HEADER header;
        if (reader.read(reinterpret_cast<char*>(&header), sizeof(header)) != qint64(sizeof(header))) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read table header from " << name);
            ok = false;
            break;
        }
        if (size - passed < header.length) {
            NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Incomplete table read, ignoring it...");
            break;
        }
        if (header.length < TRANSFER_TABLE_MIN_LENGTH) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Wrong PALDO protocol, size of the table must be at least "
                                                              << TRANSFER_TABLE_MIN_LENGTH << " bytes.");
            ok = false;
            break;
        }
        try {
            table.resize(header.length);
        } catch (const std::bad_alloc&) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to reallocate buffer for copying data.");
            ok = false;
            break;
        }
        std::memcpy(table.data(), &header, sizeof(header));
        const qint64 body = header.length - qint64(sizeof(header));
        if (reader.read(table.data() + sizeof(header), body) != body) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read table body from " << name);
            ok = false;
            break;
        }
        if (!sink.transfer(table.data(), header.length)) {
            ok = false;
            break;
        }
        passed += header.length;
        std::memcpy(&lastBegin, table.data() + sizeof(header), sizeof(lastBegin));
    }

    const KOVA_DATE_TIME last = fromFileTime(lastBegin);
    if (isLaterThan(last, info.lastTableBegin))
        info.lastTableBegin = last;
    info.sessionStart = m_sessionMetaData.start;
    info.byteCount += static_cast<uint32_t>(passed);
    return ok;
}

bool FileDataStorage::copy(IDataSink& sink, COPY_INFO& info)
{
    info.byteCount = 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadWrite)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Failed to open ALDO configuration buffer for reading & writing.");
        return false;
    }
    if (!convertConfigToAldoFormat(buffer)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to convert internal structures to ALDO format");
        buffer.close();
        return false;
    }
    bool ok = transferContent(QLatin1String(VIRTUAL_CONFIG_DEVICE_NAME), buffer, sink, info);
    if (ok)
        ok = transferContent(m_trendData.fileName(), m_trendData, sink, info);
    if (ok)
        ok = transferContent(m_demandData.fileName(), m_demandData, sink, info);
    buffer.close();
    return ok;
}

size_t FileDataStorage::getSessionTransferSize(const QStringList& names)
{
    size_t versionLength = 0;
    for (const QString& component : {QStringLiteral("dsp"), nivra_system::VersionInfo::BASE_NAME_PLATFORM}) {
        QStringList lines;
        if (!nivra_system::VersionInfo::readVersionInfo(component, lines) || lines.size() < 2) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to determine length of versions.");
            continue;
        }
        // The transfer writes the text behind the version number.
        QString number;
        QString suffix;
        nivra_system::VersionInfo::splitVersion(lines.at(1), number, suffix);
        versionLength += static_cast<size_t>(suffix.toLatin1().size());
    }

    size_t total = 0;
    for (const QString& name : names) {
        const QString directory = sessionDirectory(name, true);
        QFile file(QStringLiteral("%1/%2").arg(directory, s_sessionMeta));
        if (directory.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to open session meta file.");
            continue;
        }
        META_SESSION_DATA meta;
        if (file.read(reinterpret_cast<char*>(&meta), sizeof(meta)) != qint64(sizeof(meta))) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read session meta file.");
            continue;
        }
        total += meta.storedByteCount + TRANSFER_ESTIMATE_EXTRA_BYTES + versionLength;
    }
    return total;
}

// ---------------------------------------------------------------------------
// Space on the data partition.

bool FileDataStorage::remountDataPartition()
{
    if (!session::DataPartition::remount()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to remount (synchronize) data dir.");
        return false;
    }
    return true;
}

bool FileDataStorage::getStorageInfo(size_t& used, size_t& available)
{
    remountDataPartition();
    session::DataPartitionSpace space;
    if (!session::DataPartition::querySpace(space)) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Failed to retrieve disk fill status");
        return false;
    }
    available = static_cast<size_t>(space.blockSize * space.availableBlocks);
    used = static_cast<size_t>(space.fragmentSize * space.totalBlocks - space.blockSize * space.freeBlocks);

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

bool FileDataStorage::isAvailableSpaceFor(size_t bytes)
{
    size_t used = 0;
    size_t available = 0;
    if (!getStorageInfo(used, available)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Unable to obtain disk usage info.");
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
    const nivra_system::INSTRUMENT_CONFIG& instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    const QDateTime start = toQDateTime(DEFAULT_NIVRA_DATE_TIME);
    SESSION_CONFIG config{0.0f,
                          session::SessionTiming(start, session::DURATION_OPTION_10_MINUTES, 60, 300, 0),
                          QString(MAX_DESCRIPTION_LENGTH, QLatin1Char('x')),
                          QString(MAX_NAME_LENGTH, QLatin1Char('y'))};
    if (!writeConfigurationStream(stream, dspConfig, probeConfig, config, instrumentConfig))
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to determine size of max config file.");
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
