/*
 * Keeps one session open at a time as a directory that holds two growing tables of trend and
 * demand records, small record files with their statistics and overview, and the configuration.
 * m_currentDir carries the state: while it equals the base directory, no session is open. Creating
 * or opening a session loads the record files into members; each append updates these members,
 * writes them out and then adds the table. Because of that order the counts are checked against
 * the tables on opening. Closing writes the final state before the files are shut and the
 * directory goes back to the base. Naming, transfer and space questions are passed on to helper
 * classes.
 */
#include "session/filedatastorage.h"

#include "model/measured.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/configurationfile.h"
#include "session/counter.h"
#include "session/filelock.h"
#include "session/idatasink.h"
#include "session/kovadatetimearithmetic.h"
#include "session/sessiondirectory.h"
#include "session/sessionstructures.h"
#include "session/transferwriter.h"
#include "system/instrumentconfig.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace session {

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
// Value of m_topology until a session has been created or opened; closing a session does not bring
// it back.
constexpr uint16_t NO_TOPOLOGY = 0xFFFF;
// A phase's power factor is computed only above this fraction of its power range.
constexpr float POWER_THRESHOLD_FRACTION = 0.001f;
// Given to the transfer in copy() as the source name of the configuration tables, which come from
// a buffer and so have no file name.
const char* const VIRTUAL_CONFIG_DEVICE_NAME = "virtualAldoDataBuffer";

// Values of META_SESSION_DATA::state.
constexpr int32_t SESSION_STATE_UNPLANNED = 0;
constexpr int32_t SESSION_STATE_PLANNED = 1;
constexpr int32_t SESSION_STATE_RECORDING = 2;
constexpr int32_t SESSION_STATE_CLOSED = 3;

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
    // The code that takes this lock does not ask whether it was obtained: after a failure, which
    // is logged here, the session record is still read or written.
    explicit SessionMetaLock(session::LockFile& file)
        : session::FileLock(file)
    {
        if (!isLocked())
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Semaphore error: " << errorString());
    }
};

// Sets `target` to the earlier (or, with `latest`, the later) of two times
// that are set, `b` on a tie; leaves it when neither is set.
void takeSetTime(kova::KOVA_DATE_TIME& target, const kova::KOVA_DATE_TIME& a, const kova::KOVA_DATE_TIME& b,
                 bool latest)
{
    // A time counts as set when it is later than the default time. With a = 10:00 and b = 10:05
    // the earlier is a and the later is b; with only one of them set, that one is taken whatever
    // `latest` says.
    const bool aSet = isLaterThan(a, kova::DEFAULT_NIVRA_DATE_TIME);
    const bool bSet = isLaterThan(b, kova::DEFAULT_NIVRA_DATE_TIME);
    if (aSet && bSet)
        target = (latest ? isLaterThan(a, b) : isLaterThan(b, a)) ? a : b;
    else if (aSet)
        target = a;
    else if (bSet)
        target = b;
}

// New session files are to be stored uncompressed.
void switchOffCompression(const QString& path)
{
    // The attribute is changed on the directory, and entries created in it later take it over;
    // files that already exist keep theirs. A file system without such flags only causes a
    // warning.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Unable to retrieve attributes for " << path);
    } else {
        // Setting the flags replaces the whole set, so the ones just read are written back with
        // this single bit cleared.
        flags &= ~FS_COMPR_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Unable to remove compression attributes for " << path);
    }
    if (fd >= 0)
        ::close(fd);
}

// One record file of the open session and the record it holds.
struct MetaFileEntry
{
    // The record is moved as raw bytes, so `record` and `size` in one entry must belong to the
    // same structure, and a change to that structure's layout changes the file format.
    session::RecordFile& file;
    void* record;
    qint64 size;
    const char* description;
    // Guarded by the session-meta lock.
    bool locked;
};

} // namespace

// ---------------------------------------------------------------------------
// Life of the storage object.

FileDataStorage::FileDataStorage()
    : m_currentDir(baseDir())
    , m_sessionMetaLockFile(lockPathOfSessionMeta())
    , m_trendMetaData(DEFAULT_META_TREND_ENERGY)
    , m_demandMetaData(DEFAULT_META_DEMAND_ENERGY)
    , m_sessionMetaData(DEFAULT_META_SESSION_DATA)
    , m_overviewData()
    , m_overview(&m_overviewData)
    , m_topology(NO_TOPOLOGY)
    , m_powerThresholds{0.0f, 0.0f, 0.0f, 0.0f}
    , m_phaseCount(0)
{
    const QString path = m_currentDir.absolutePath();
    QDir().mkpath(path);
    QDir().mkpath(nivra::sysPath(nivra::Common::CONFIG_DIR));
    switchOffCompression(path);
    // m_overview was given the address of m_overviewData and works inside that record. Writing the
    // record therefore stores the decimation state too, and reading it from disk puts the state
    // back.
    m_overview.reset(storage::MetaTrendOverview::STUDY_TYPE_ENERGY);
}

FileDataStorage::~FileDataStorage()
{
    try {
        // close() marks a pending or recording session as closed. An owner that wants the session
        // to be taken up again must call closeUnfinished() before this object is destroyed.
        if (isSessionOpen())
            close();
    } catch (...) {
        // An exception that leaves a destructor would end the program in any case; catching it
        // here gets it into the log first.
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

QDir FileDataStorage::baseDir()
{
    return session::SessionDirectory::baseDir();
}

bool FileDataStorage::isSessionOpen() const
{
    // This compares directories only. Whether the record files are open, and open for writing, has
    // to be asked separately, as setResumedState() and markClosed() do.
    return m_currentDir.absolutePath() != baseDir().absolutePath();
}

QString FileDataStorage::sessionDirectory(const QString& name, bool mustExist)
{
    return session::SessionDirectory::path(name, mustExist);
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
        {m_trendData.file(), s_trend, "trend data"},
        {m_trendMeta.file(), s_trendMeta, "trend meta data"},
        {m_demandData.file(), s_demand, "demand data"},
        {m_demandMeta.file(), s_demandMeta, "demand meta data"},
        {m_sessionMetaFile.file(), s_sessionMeta, "session meta data"},
        {m_overviewFile.file(), s_overviewMeta, "session overview meta data"},
    };
    m_trendData.forget();
    m_demandData.forget();
    for (session::RecordFile* file : {&m_trendMeta, &m_demandMeta, &m_sessionMetaFile, &m_overviewFile})
        file->forget();
    // The same QFile objects serve one session after another, and a file must be closed before it
    // is given a new name. The first file that fails to open ends the loop; those opened before it
    // stay open until closeDataFiles() or the next call here.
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
    m_trendData.close();
    m_demandData.close();
    for (session::RecordFile* file : {&m_trendMeta, &m_demandMeta, &m_sessionMetaFile, &m_overviewFile})
        file->file().close();
}

bool FileDataStorage::readMetaFiles()
{
    return transferMetaFiles(false);
}

bool FileDataStorage::writeMetaFiles()
{
    return transferMetaFiles(true);
}

bool FileDataStorage::transferMetaFiles(bool write)
{
    // One table serves both directions, so that a record is read back with the same address and
    // size it was written with. A record file added to a session needs an entry here and in
    // openDataFiles().
    const MetaFileEntry entries[] = {
        {m_trendMeta, &m_trendMetaData, sizeof(META_TREND_ENERGY), "trend meta data", false},
        {m_demandMeta, &m_demandMetaData, sizeof(META_DEMAND_ENERGY), "demand meta data", false},
        {m_sessionMetaFile, &m_sessionMetaData, sizeof(META_SESSION_DATA), "session meta data", true},
        {m_overviewFile, &m_overviewData, sizeof(META_TREND_OVERVIEW), "trend overview meta data", false},
    };
    for (const MetaFileEntry& e : entries) {
        // Declared inside the loop, so the lock is released at the end of its own entry and is not
        // held while the next file is transferred.
        std::unique_ptr<SessionMetaLock> lock;
        if (e.locked)
            lock = std::make_unique<SessionMetaLock>(m_sessionMetaLockFile);
        const size_t size = static_cast<size_t>(e.size);
        if (!(write ? e.file.write(e.record, size) : e.file.read(e.record, size))) {
            NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE,
                       "Failed to " << (write ? "write " : "read ") << e.description << " file.");
            // The entries before the failing one have already been transferred, so after a false
            // result the members or the files are only partly up to date.
            return false;
        }
    }
    return true;
}

void FileDataStorage::takeCountsFromTables(bool writable)
{
    // The meta records are rewritten before a table is appended, so a kill
    // or a full disk in between leaves them a record ahead of the tables.
    const uint32_t trend = static_cast<uint32_t>(m_trendData.wholeTables());
    const uint32_t demand = static_cast<uint32_t>(m_demandData.wholeTables());
    // The same sum that layOutNewSession() and append() build up step by step: the configuration
    // tables plus one table for each record. If the trend record counts 13 but 12 whole tables are
    // found, the bytes are worked out for 12.
    const uint32_t bytes = static_cast<uint32_t>(getConfigTablesSize() + trend * sizeof(TREND_TABLE) +
                                                 demand * sizeof(DEMAND_TABLE));
    if (m_trendMetaData.recordCount == trend && m_demandMetaData.recordCount == demand &&
        m_sessionMetaData.storedByteCount == bytes)
        return;
    NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
              "Meta data of " << m_currentDir.dirName() << " counted " << m_trendMetaData.recordCount << " trend and "
                              << m_demandMetaData.recordCount << " demand records, its tables hold " << trend
                              << " and " << demand << "; the tables count.");
    // Only the counts and the stored bytes are corrected; the times and statistics in the records
    // stay as they were read. For a session opened read-only the correction lives in memory and
    // the files keep their old figures.
    m_trendMetaData.recordCount = trend;
    m_demandMetaData.recordCount = demand;
    m_sessionMetaData.storedByteCount = bytes;
    if (writable && !writeMetaFiles())
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Corrected meta data of " << m_currentDir.dirName()
                                                                                 << " could not be written.");
}

bool FileDataStorage::holdsRecordedData(const QString& directory) const
{
    // The size of a missing file is 0, so a directory with nothing but configuration and meta
    // files counts as holding no records. create() relies on this to decide whether it may empty
    // the files.
    return QFileInfo(directory + QLatin1Char('/') + s_trend).size() > 0 ||
           QFileInfo(directory + QLatin1Char('/') + s_demand).size() > 0;
}

// ---------------------------------------------------------------------------
// Creating, opening and closing.

// A name whose directory exists is taken up again where it was left: a
// session that can be opened continues, an empty left-over directory is
// laid out anew, and one that holds records but cannot be opened is kept.
bool FileDataStorage::create(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                             kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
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

    const bool existed = session::SessionDirectory::hasEntry(path);
    if (existed) {
        // On success the four configuration arguments hold what was stored with the session, not
        // what the caller passed in, and neither the overview nor the record files are reset.
        if (reopenExisting(name, sessionConfig, dspConfig, probeConfig, instrumentConfig))
            return true;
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
    // Set before the files are laid out, because their paths are built from m_currentDir. From
    // here on isSessionOpen() is true.
    m_currentDir = QDir(path);
    // `existed` becomes the truncate flag: a directory that was just made has no files to empty,
    // while a left-over one may still contain old records.
    return layOutNewSession(name, existed, sessionConfig, dspConfig, probeConfig, instrumentConfig);
}

// Opens an existing session for writing; on failure nothing stays open.
bool FileDataStorage::reopenExisting(const QString& name, SESSION_CONFIG& sessionConfig,
                                     kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                     nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    if (!openStorage(name, QIODevice::ReadWrite, sessionConfig, dspConfig, probeConfig, instrumentConfig)) {
        // openStorage() moves m_currentDir to the session before it has finished, and may fail
        // with some files open. Both have to be undone here, or isSessionOpen() would report the
        // failed session as open and block the next create().
        closeDataFiles();
        m_currentDir = baseDir();
        return false;
    }
    NLOG_INFO(nivra::loggers::FILE_DATA_STORAGE,
              "Session directory \"" << name << "\" already exists, it was re-open.");
    // The range is kept in m_overview and not in the stored buffer, so it is worked out again from
    // the configuration. This must follow the reading of the record: a growing range finds its
    // present length from the last end stored there.
    setOverviewRange(sessionConfig, dspConfig);
    m_topology = dspConfig.topology;
    return true;
}

// Writes the files of a new session into the current directory (emptying
// files left over there with `truncate`). The session stays open even when
// a file could not be written; the caller learns of it from the result.
bool FileDataStorage::layOutNewSession(const QString& name, bool truncate, SESSION_CONFIG& sessionConfig,
                                       kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                       nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    if (truncate)
        mode |= QIODevice::Truncate;
    if (!openDataFiles(mode))
        return false;

    initSessionMetaData(name, sessionConfig);
    NLOG_INFO(nivra::loggers::FILE_DATA_STORAGE, "Initializing overview for session \"" << name << "\".");
    m_overview.reset(dspConfig.studyType);
    // Has to come after the reset, which would clear the range again.
    setOverviewRange(sessionConfig, dspConfig);
    // Put back to the defaults before updateSessionMetaData() runs below, since it takes start and
    // end from these two records. Times left from an earlier session would replace the planned
    // ones of the new session.
    m_trendMetaData = DEFAULT_META_TREND_ENERGY;
    m_demandMetaData = DEFAULT_META_DEMAND_ENERGY;

    // This also computes the power thresholds and the phase count that append() hands to the trend
    // statistics.
    bool written = storeConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig);
    // The state stays as initSessionMetaData() chose it. The stored bytes go from 0 to the size of
    // the configuration tables, which is the value isEmpty() compares with.
    if (written)
        written = updateSessionMetaData(m_sessionMetaData.state, static_cast<uint32_t>(getConfigTablesSize()));
    // Done even when an earlier step failed, so that as many record files as possible have valid
    // contents; the failure is kept in `written`.
    if (!writeMetaFiles())
        written = false;

    // The shared index moves on for each session laid out as far as this, whether its name was
    // generated or typed in, and also when its files are incomplete, because the directory exists
    // by now.
    Counter(SESSION_NAME_INDEX_MAX, s_counterFileName).advance();
    m_topology = dspConfig.topology;
    if (!written) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" could not be written completely.");
        return false;
    }
    return true;
}

bool FileDataStorage::openStorage(const QString& name, QIODevice::OpenMode mode, SESSION_CONFIG& sessionConfig,
                                  kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                  nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    // A name from outside is refused before it is looked for, so that the
    // log says why rather than that a session is missing.
    if (!validateSessionFilename(name)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Session name \"" << name << "\" is not valid, it is not opened.");
        return false;
    }
    const QString path = sessionDirectory(name, true);
    // An empty path together with an existing entry means that something other than a session
    // directory has this name. It is told apart from a missing session only for the sake of the
    // log.
    if (path.isEmpty() && sessionExists(name)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Session \"" << name << "\" is not a session directory, it is not opened.");
        return false;
    }
    if (path.isEmpty()) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
                  "Directory name: " << baseDir().path() << "/" << name << " does not exist.");
        return false;
    }
    // loadConfiguration() and openDataFiles() build their paths from m_currentDir, so it has to
    // point at the session before either is called.
    m_currentDir = QDir(path);
    if (!loadConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to fill configuration settings");
        return false;
    }
    if (!openDataFiles(mode)) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to open data files");
        return false;
    }
    // ReadWrite is ReadOnly (1) and WriteOnly (2) together, so testing the WriteOnly bit gives 3 &
    // 2 = 2 for a writer and 1 & 2 = 0 for a reader.
    const bool writable = (mode & QIODevice::WriteOnly) != 0;
    // Only a writer may change the tables, as another program may be recording into a session that
    // is opened here for reading. The trimming comes before the counts are taken, so that counts
    // and files agree when the next table is added.
    if (writable) {
        m_trendData.trimTornTable();
        m_demandData.trimTornTable();
    }
    if (!readMetaFiles()) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Failed to load data files");
        return false;
    }
    takeCountsFromTables(writable);
    return true;
}

bool FileDataStorage::reopen(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                             kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                             nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    if (isSessionOpen()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Session \"" << m_currentDir.dirName() << "\" is already opened, close it first before reopening.");
        return false;
    }
    // Because the files are opened read-only, markClosed() does nothing when this session is
    // closed. Looking at a session that another program is recording therefore does not change its
    // state.
    if (!openStorage(name, QIODevice::ReadOnly, sessionConfig, dspConfig, probeConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" could not be opened.");
        return false;
    }
    setOverviewRange(sessionConfig, dspConfig);
    m_topology = dspConfig.topology;
    return true;
}

// A writer's session that was pending or recording is marked closed.
bool FileDataStorage::close()
{
    if (!isSessionOpen()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "No session is opened, you need to open a session before you can close it.");
        return false;
    }
    // Must come before the next two lines, as it writes through the open session file and needs
    // m_currentDir to point at the session. Its result is not passed on: the session is closed
    // here even if the record could not be marked.
    markClosed();
    closeDataFiles();
    m_currentDir = baseDir();
    return true;
}

// The writer stops, the session does not: the record keeps saying pending
// or recording, for whoever lists the sessions until it is taken up again.
bool FileDataStorage::closeUnfinished()
{
    // Unlike close(), this treats having no open session as nothing worth logging.
    if (!isSessionOpen())
        return false;
    closeDataFiles();
    m_currentDir = baseDir();
    return true;
}

bool FileDataStorage::setResumedState(int32_t state)
{
    if (state != SESSION_STATE_PLANNED && state != SESSION_STATE_RECORDING)
        return false;
    if (!isSessionOpen() || !m_sessionMetaFile.file().isOpen() ||
        !(m_sessionMetaFile.file().openMode() & QIODevice::WriteOnly))
        return false;
    // The record already says so, and the write is spared.
    if (m_sessionMetaData.state == state)
        return true;
    // The 0 means that no bytes were added; only the state and, where the trend or demand records
    // have them, the times change.
    return updateSessionMetaData(state, 0);
}

bool FileDataStorage::markClosed()
{
    const int32_t state = m_sessionMetaData.state;
    // The tests run from left to right and end in the write itself, so the result is true only
    // when the record was written. A session that is unplanned or already closed keeps its state,
    // and so does one opened for reading.
    return isSessionOpen() && m_sessionMetaFile.file().isOpen() &&
           (m_sessionMetaFile.file().openMode() & QIODevice::WriteOnly) &&
           (state == SESSION_STATE_PLANNED || state == SESSION_STATE_RECORDING) &&
           updateSessionMetaData(SESSION_STATE_CLOSED, 0);
}

// A session without an end is planned to the free space, years at times:
// spread over that, its overview would close no point for days. Its range
// grows with what it records instead.
void FileDataStorage::setOverviewRange(const SESSION_CONFIG& sessionConfig, const kova::KOVA_DSP_CONFIG& dspConfig)
{
    const QDateTime start = sessionConfig.timing.getPlannedStartTime();
    // A missing interval counts as one second, as it later divides the length of each sample to
    // give its weight.
    const uint32_t interval = dspConfig.trendInterval != 0 ? dspConfig.trendInterval : 1;
    if (sessionConfig.timing.getDurationOption() == DURATION_OPTION_NO_END) {
        // The range starts with one slot per trend interval, for example 60 seconds each at an
        // interval of 60, and doubles as the records reach its last slot.
        m_overview.setGrowingRange(toKovaDateTime(start), interval);
        return;
    }
    const QDateTime end = sessionConfig.timing.getPlannedEndTime();
    const qint64 seconds = start.isValid() && end.isValid() ? start.secsTo(end) : 0;
    m_overview.setRange(toKovaDateTime(start), seconds, static_cast<int32_t>(interval));
}

// A session with a planned start is planned until its first record.
void FileDataStorage::initSessionMetaData(const QString& name, const SESSION_CONFIG& sessionConfig)
{
    m_sessionMetaData = DEFAULT_META_SESSION_DATA;
    m_sessionMetaData.start = toKovaDateTime(sessionConfig.timing.getPlannedStartTime());
    m_sessionMetaData.end = toKovaDateTime(sessionConfig.timing.getPlannedEndTime());
    // Starts from 0 because updateSessionMetaData() adds the configuration tables afterwards;
    // setting their size here would count them twice.
    m_sessionMetaData.storedByteCount = 0;
    // A start equal to the default time means that none was planned. Such a session goes straight
    // from unplanned to recording with its first record.
    m_sessionMetaData.state =
        m_sessionMetaData.start != kova::DEFAULT_NIVRA_DATE_TIME ? SESSION_STATE_PLANNED : SESSION_STATE_UNPLANNED;
    setMetaSessionName(m_sessionMetaData, name);
}

// The session record takes the state, `bytes` more stored bytes, and the
// earliest start and latest end of the trend and demand records.
bool FileDataStorage::updateSessionMetaData(int32_t state, uint32_t bytes)
{
    META_SESSION_DATA& meta = m_sessionMetaData;
    meta.state = state;
    // The planned times hold only until records exist. With a planned start of 10:00, a trend
    // start of 10:05 and no demand start, the session's start becomes 10:05; with neither of them
    // set, it stays at 10:00.
    takeSetTime(meta.start, m_trendMetaData.start, m_demandMetaData.start, false);
    takeSetTime(meta.end, m_demandMetaData.end, m_trendMetaData.end, true);
    // Callers pass the increase and not the new total: the size of one table for a record, 0 for a
    // mere change of state.
    meta.storedByteCount += bytes;
    // Only the write needs the lock, as the members belong to this object. The record is written
    // whole, so a later successful write also carries the changes of one that failed.
    const SessionMetaLock lock(m_sessionMetaLockFile);
    return m_sessionMetaFile.write(&meta, sizeof(meta));
}

// ---------------------------------------------------------------------------
// Appending records: the record files first, then the table (see
// takeCountsFromTables for what an interruption in between leaves).

int FileDataStorage::append(const kova::KOVA_TREND_ENERGY& record)
{
    // Asked before anything is changed, so that a full partition leaves the members and the files
    // as they were and the caller can tell this case from a write error.
    if (!isAvailableSpaceFor(sizeof(TREND_TABLE)))
        return APPEND_NO_SPACE;

    session::TrendStatisticsContext context;
    context.topology = m_topology;
    context.phaseCount = m_phaseCount;
    // Four values: one threshold for each of the three phases, and the total's at index 3.
    std::copy(std::begin(m_powerThresholds), std::end(m_powerThresholds), std::begin(context.powerThresholds));
    session::updateTrendMetaData(m_trendMetaData, record, context);
    m_trendMeta.write(&m_trendMetaData, sizeof(m_trendMetaData));

    // This must run before updateSessionMetaData(), which replaces the planned start with the
    // start of the trend data. The overview still needs the planned start to account for the time
    // before the first record.
    adjustTrendOverviewMetaData(record);
    updateSessionMetaData(SESSION_STATE_RECORDING, sizeof(TREND_TABLE));

    // The result tells of the table alone. If the program stops before this line, the records
    // count one table too many, and the next opening puts that right from the length of the table
    // file.
    return m_trendData.append(toTrendTable(record)) ? APPEND_OK : APPEND_WRITE_ERROR;
}

int FileDataStorage::append(const kova::KOVA_DEMAND_ENERGY& record)
{
    if (!isAvailableSpaceFor(sizeof(DEMAND_TABLE)))
        return APPEND_NO_SPACE;

    // The same order as for trend records, but without the overview, which is built from trend
    // records only.
    session::updateDemandMetaData(m_demandMetaData, record);
    m_demandMeta.write(&m_demandMetaData, sizeof(m_demandMetaData));
    updateSessionMetaData(SESSION_STATE_RECORDING, sizeof(DEMAND_TABLE));

    return m_demandData.append(toDemandTable(record)) ? APPEND_OK : APPEND_WRITE_ERROR;
}

// The overview starts with an empty span from the session's start to its
// first record.
void FileDataStorage::adjustTrendOverviewMetaData(const kova::KOVA_TREND_ENERGY& record)
{
    // The default time as last end means that no record has been taken yet. decimateSample() fills
    // a gap only after an earlier sample, so the first one is added here: with a start of 10:00
    // and a first record from 10:05, five empty minutes come first. Without a start there is no
    // gap to fill.
    if (m_overviewData.buffer.lastEnd == kova::DEFAULT_NIVRA_DATE_TIME &&
        isLaterThan(m_sessionMetaData.start, kova::DEFAULT_NIVRA_DATE_TIME))
        m_overview.addEmptySpan(m_sessionMetaData.start, record.begin, record.interval);
    m_overview.decimateSample(record, record.begin, record.end, record.interval);
    // The whole record goes out after each trend record, including the point still being
    // accumulated, so that decimation can go on from there when the session is opened again.
    if (!m_overviewFile.write(&m_overviewData, sizeof(m_overviewData)))
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to write session overview");
}

// ---------------------------------------------------------------------------
// Configuration.

bool FileDataStorage::writeConfigurationStream(QDataStream& stream, const kova::KOVA_DSP_CONFIG& dspConfig,
                                               const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                               const SESSION_CONFIG& sessionConfig,
                                               const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    return session::ConfigurationFile::writeStream(stream, dspConfig, probeConfig, sessionConfig, instrumentConfig);
}

bool FileDataStorage::readConfigurationStream(QDataStream& stream, kova::KOVA_DSP_CONFIG& dspConfig,
                                              kova::KOVA_DSP_PROBE_CONFIG& probeConfig, SESSION_CONFIG& sessionConfig,
                                              nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    return session::ConfigurationFile::readStream(stream, dspConfig, probeConfig, sessionConfig, instrumentConfig);
}

bool FileDataStorage::storeConfiguration(const kova::KOVA_DSP_CONFIG& dspConfig,
                                         const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                         const SESSION_CONFIG& sessionConfig,
                                         const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    if (!session::ConfigurationFile::store(m_currentDir.filePath(s_config), dspConfig, probeConfig, sessionConfig,
                                           instrumentConfig))
        return false;
    // Computed only after the file was written, so that the thresholds in use belong to the
    // configuration on disk.
    computePowerThresholds(dspConfig, probeConfig);
    return true;
}

bool FileDataStorage::loadConfiguration(kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                        SESSION_CONFIG& sessionConfig,
                                        nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    if (!session::ConfigurationFile::load(m_currentDir.filePath(s_config), dspConfig, probeConfig, sessionConfig,
                                          instrumentConfig))
        return false;
    computePowerThresholds(dspConfig, probeConfig);
    return true;
}

// The total's threshold is the largest of the phases in use.
void FileDataStorage::computePowerThresholds(const kova::KOVA_DSP_CONFIG& dspConfig,
                                             const kova::KOVA_DSP_PROBE_CONFIG& probeConfig)
{
    m_phaseCount = model::Measured::getPhaseCount(dspConfig.topology);
    // Cleared first, as a larger value left by an earlier session would win the comparison below.
    m_powerThresholds[3] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Ranges of 1000, 2000 and 1500 give thresholds of 1, 2 and 1.5, and a total of 2 when
        // three phases are in use. With one phase in use the other two are still computed, but the
        // total is 1.
        m_powerThresholds[i] =
            model::Measured::getPowerRange(dspConfig, &probeConfig, i, i, false) * POWER_THRESHOLD_FRACTION;
        if (i < m_phaseCount && m_powerThresholds[i] > m_powerThresholds[3])
            m_powerThresholds[3] = m_powerThresholds[i];
    }
}

// Changes one member by reading the complete configuration of the open session, applying the
// change and storing all of it again. A SESSION_CONFIG that the caller holds from opening the
// session is not updated. The defaults below are only starting values that the load overwrites.
template <class Apply>
bool FileDataStorage::setOnDiskSessionConfigMember(Apply apply)
{
    kova::KOVA_DSP_CONFIG dspConfig = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig = kova::DEFAULT_DSP_PROBE_CONFIG;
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
    // Capturing by reference is enough, because the function is called before
    // setOnDiskSessionConfigMember() returns and is not kept.
    return setOnDiskSessionConfigMember([&description](SESSION_CONFIG& c) { c.description = description; });
}

// ---------------------------------------------------------------------------
// Reading records and statistics.

bool FileDataStorage::readTrendData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                                    QList<kova::KOVA_TREND_ENERGY>& records, bool& more)
{
    return m_trendData.readFirst(from, to, records, more);
}

bool FileDataStorage::readMoreTrendData(const kova::KOVA_DATE_TIME&, const kova::KOVA_DATE_TIME& to,
                                        QList<kova::KOVA_TREND_ENERGY>& records, bool& more)
{
    // The start time is ignored: where to go on is known to m_trendData from the reading before,
    // so readTrendData() has to be called first. The end time is not remembered from that call and
    // must be passed again.
    return m_trendData.readMore(to, records, more);
}

bool FileDataStorage::readDemandData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                                     QList<kova::KOVA_DEMAND_ENERGY>& records, bool& more)
{
    return m_demandData.readFirst(from, to, records, more);
}

bool FileDataStorage::readMoreDemandData(const kova::KOVA_DATE_TIME&, const kova::KOVA_DATE_TIME& to,
                                         QList<kova::KOVA_DEMAND_ENERGY>& records, bool& more)
{
    // Goes on in the demand table as readMoreTrendData() does in the trend table. Each table is an
    // object of its own, so reading one does not move the place reached in the other.
    return m_demandData.readMore(to, records, more);
}

bool FileDataStorage::read(META_TREND_ENERGY& meta)
{
    // Hands out a copy of the record in memory, which includes the records appended so far,
    // without reading the file or asking whether a session is open.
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
    // Only the file is replaced. m_overviewData keeps its contents, so reading the overview back
    // from this object gives the old one, and the next trend record appended writes that over the
    // file again.
    if (!m_overviewFile.write(&overview, sizeof(overview))) {
        NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE, "Unable to write session overview - write error");
        return false;
    }
    return true;
}

bool FileDataStorage::isEmpty()
{
    // The stored bytes begin at this size and grow with each record, so equality means that no
    // trend or demand record has been added.
    return m_sessionMetaData.storedByteCount == getConfigTablesSize();
}

// ---------------------------------------------------------------------------
// Names, listing and removal.

bool FileDataStorage::validateSessionFilename(const QString& name)
{
    return session::SessionDirectory::isValidName(name);
}

bool FileDataStorage::sessionExists(const QString& name)
{
    return session::SessionDirectory::exists(name);
}

bool FileDataStorage::generateSessionName(const QString& prefix, QString& name)
{
    return session::SessionDirectory::generateName(prefix, s_counterFileName, SESSION_NAME_INDEX_MAX, name);
}

bool FileDataStorage::getSessionNames(QList<QString>& names)
{
    names = session::SessionDirectory::names();
    return true;
}

uint32_t FileDataStorage::getSessionInode(const QString& name)
{
    return session::SessionDirectory::inode(name);
}

bool FileDataStorage::remove(const QStringList& names)
{
    if (isSessionOpen()) {
        const QString open = m_currentDir.dirName();
        // One match refuses the whole list before anything has been removed, so the caller can
        // close the session and repeat the same call.
        if (names.contains(open, Qt::CaseSensitive)) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                       "Currently opened session " << open << " is in remove list which is illegal.");
            return false;
        }
    }
    bool result = true;
    // A session that cannot be removed does not stop the others; the result is then false although
    // part of the list is gone. An empty list gives true.
    for (const QString& name : names)
        if (!session::SessionDirectory::remove(name))
            result = false;
    return result;
}

// ---------------------------------------------------------------------------
// Transfer as PC data-transfer tables.

size_t FileDataStorage::getConfigTablesSize()
{
    return session::TransferWriter::configTablesSize();
}

bool FileDataStorage::convertConfigToAldoFormat(QBuffer& buffer)
{
    kova::KOVA_DSP_CONFIG dspConfig = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig = kova::DEFAULT_DSP_PROBE_CONFIG;
    SESSION_CONFIG sessionConfig = DEFAULT_SESSION_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // Read from disk and not taken from members, so that a cost or description changed during the
    // session is part of the transfer.
    if (!loadConfiguration(dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Conversion from internal config structures to ALDO format failed.");
        return false;
    }
    return session::TransferWriter::writeConfigTables(buffer, dspConfig, probeConfig, sessionConfig, instrumentConfig);
}

bool FileDataStorage::transferContent(const QString& name, QIODevice& device, IDataSink& sink, COPY_INFO& info)
{
    return session::TransferWriter::transferTables(name, device, sink, info, m_sessionMetaData.start);
}

// The configuration tables, then the trend and the demand tables.
bool FileDataStorage::copy(IDataSink& sink, COPY_INFO& info)
{
    // Cleared once, ahead of the three transfers that share `info`.
    info.byteCount = 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Open in both directions, because the tables are first written into the buffer and then read
    // from it by the transfer.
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
    // Each part is sent only if the one before it went through, so the sink does not get demand
    // tables after a broken trend transfer.
    if (ok)
        ok = transferContent(m_trendData.file().fileName(), m_trendData.file(), sink, info);
    if (ok)
        ok = transferContent(m_demandData.file().fileName(), m_demandData.file(), sink, info);
    // Only the buffer is closed; the data files belong to the open session and stay open for
    // further records.
    buffer.close();
    return ok;
}

size_t FileDataStorage::getSessionTransferSize(const QStringList& names)
{
    return session::TransferWriter::transferSize(names, s_sessionMeta);
}

// ---------------------------------------------------------------------------
// Space on the data partition.

bool FileDataStorage::remountDataPartition()
{
    return session::SessionSpace::remount();
}

bool FileDataStorage::getStorageInfo(size_t& used, size_t& available)
{
    return session::SessionSpace::getStorageInfo(used, available);
}

bool FileDataStorage::isAvailableSpaceFor(size_t bytes)
{
    return session::SessionSpace::isAvailableSpaceFor(bytes);
}

size_t FileDataStorage::getMaxConfigSize()
{
    return session::SessionSpace::getMaxConfigSize();
}

size_t FileDataStorage::getFixedSessionSize()
{
    return session::SessionSpace::getFixedSessionSize();
}

size_t FileDataStorage::getRequiredSpace(size_t duration, size_t trendInterval, size_t demandInterval)
{
    return session::SessionSpace::getRequiredSpace(duration, trendInterval, demandInterval);
}

size_t FileDataStorage::getMaxDuration(size_t freeBytes, size_t trendInterval, size_t demandInterval)
{
    return session::SessionSpace::getMaxDuration(freeBytes, trendInterval, demandInterval);
}

int FileDataStorage::getLogDirSize()
{
    return session::SessionSpace::getLogDirSize();
}

} // namespace session
