// A stored session's files as any program finds them on the data partition:
// the configuration stream and the statistics, session and overview records,
// followed by trend tables. The input is cut into the files of one session
// directory, which a reader then opens, or a writer takes over; either reads
// its records by time range and transfers it, and the writer appends one.
//
// Input: u16 (little-endian) whose top bit chooses the writer and whose
// other bits give the length of "configuration.bin", its bytes, then
// "trend-meta.bin", "demand-meta.bin", "session-meta.bin" and
// "trend-overview.bin" at their record sizes (the last ones short or missing
// when the input ends), and the rest as "trend.bin".
#include "session/filedatastorage.h"
#include "session/idatasink.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class NullSink : public session::IDataSink
{
public:
    bool transfer(const void*, size_t size) override { return size >= 12; }
    void setTransferState(session::ETransferState) override { }
    session::ETransferState getTransferState() const override { return session::TRANSFER_OK; }
    const char* getSinkId() const override { return "null sink"; }
};

const QString SESSION_NAME = QStringLiteral("FZ.001");

void removeRoot()
{
    if (const char* root = std::getenv("NIVRA_ROOT"))
        std::filesystem::remove_all(root);
}

void useOwnRoot()
{
    // One root per process, on a memory-backed file system where there is
    // one.
    char templ[] = "/dev/shm/nvfz.XXXXXX";
    char fallback[] = "/tmp/nvfz.XXXXXX";
    char* made = mkdtemp(templ);
    if (!made)
        made = mkdtemp(fallback);
    if (made) {
        setenv("NIVRA_ROOT", made, 1);
        std::atexit(removeRoot);
    }
}

// The seven files of the one session directory of the run, kept open: each
// input overwrites them in place instead of creating a session tree, so
// that no input sees what the one before left and an input costs a few
// system calls instead of a directory of new files.
class SessionFiles
{
public:
    enum { CONFIG, TREND_META, DEMAND_META, SESSION_META, OVERVIEW, TREND, DEMAND, COUNT };

    SessionFiles()
    {
        const QString dir = session::FileDataStorage::baseDir().absolutePath() + QLatin1Char('/') + SESSION_NAME;
        QDir().mkpath(dir);
        const QString names[COUNT] = {session::FileDataStorage::s_config,       session::FileDataStorage::s_trendMeta,
                                      session::FileDataStorage::s_demandMeta,   session::FileDataStorage::s_sessionMeta,
                                      session::FileDataStorage::s_overviewMeta, session::FileDataStorage::s_trend,
                                      session::FileDataStorage::s_demand};
        for (int i = 0; i < COUNT; ++i) {
            m_paths[i] = QFile::encodeName(dir + QLatin1Char('/') + names[i]);
            m_fds[i] = -1;
        }
    }

    void write(int which, const char* data, size_t size)
    {
        int& fd = m_fds[which];
        // The configuration is replaced by renaming a new file over it: a
        // file that is no longer in the directory is opened again.
        struct stat info;
        if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_nlink == 0)) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0)
            fd = ::open(m_paths[which].constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("storedsession_fuzz: opening a session file");
            std::abort();
        }
        // An input whose files could not be written would be read as the
        // one before left them.
        if ((size > 0 && ::pwrite(fd, data, size, 0) != ssize_t(size)) || ::ftruncate(fd, off_t(size)) != 0) {
            std::perror("storedsession_fuzz: writing a session file");
            std::abort();
        }
    }

private:
    QByteArray m_paths[COUNT];
    int m_fds[COUNT];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool rooted = (useOwnRoot(), true);
    (void)rooted;
    const char* bytes = reinterpret_cast<const char*>(data);

    // The input as the files of a session directory.
    size_t offset = 0;
    size_t configLength = 0;
    bool writer = false;
    if (size >= 2) {
        configLength = size_t(data[0]) | (size_t(data[1] & 0x7F) << 8);
        writer = (data[1] & 0x80) != 0;
        offset = 2;
    }
    static SessionFiles files;
    auto put = [&](int which, size_t length) {
        const size_t n = std::min(length, size - offset);
        files.write(which, bytes + offset, n);
        offset += n;
    };
    put(SessionFiles::CONFIG, configLength);
    put(SessionFiles::TREND_META, sizeof(session::META_TREND_ENERGY));
    put(SessionFiles::DEMAND_META, sizeof(session::META_DEMAND_ENERGY));
    put(SessionFiles::SESSION_META, sizeof(session::META_SESSION_DATA));
    put(SessionFiles::OVERVIEW, sizeof(session::META_TREND_OVERVIEW));
    const bool recordsWhole = offset == 2 + configLength + sizeof(session::META_TREND_ENERGY) +
                                            sizeof(session::META_DEMAND_ENERGY) + sizeof(session::META_SESSION_DATA) +
                                            sizeof(session::META_TREND_OVERVIEW);
    put(SessionFiles::TREND, size - offset);
    // A writer that cannot open a session lays it out anew unless it holds
    // records, which reads nothing of the input and costs as much as the
    // rest: the writer takes over only sessions whose record files are
    // whole, and its "demand.bin" ends in a table that a crash cut short
    // (dropped when the session opens, kept when it does not).
    writer = writer && recordsWhole;
    static const char tornTable = 0;
    files.write(SessionFiles::DEMAND, &tornTable, writer ? 1 : 0);

    // One storage object for the run, as a program keeps one. A reader
    // opens the session, or a writer takes it over (dropping a torn table,
    // correcting the counts); either reads it and transfers it, and the
    // writer folds a record into what it found.
    static session::FileDataStorage storage;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    const bool opened = writer ? storage.create(SESSION_NAME, config, dsp, probes, instrument)
                               : storage.reopen(SESSION_NAME, config, dsp, probes, instrument);
    if (opened) {
        QList<kova::KOVA_TREND_ENERGY> records;
        bool more = false;
        if (storage.readTrendData(kova::KOVA_DATE_TIME{0, 0}, kova::KOVA_DATE_TIME{0xFFFFFFFFu, 999999u}, records,
                                  more))
            while (more && storage.readMoreTrendData(kova::KOVA_DATE_TIME{0, 0}, kova::KOVA_DATE_TIME{0xFFFFFFFFu, 0},
                                                     records, more)) {
            }
        (void)storage.isEmpty();
        NullSink sink;
        session::COPY_INFO info{};
        storage.copy(sink, info);
        if (writer) {
            kova::KOVA_TREND_ENERGY record;
            std::memset(&record, 0, sizeof(record));
            record.begin = kova::KOVA_DATE_TIME{800000000u, 0u};
            record.end = kova::KOVA_DATE_TIME{800000060u, 0u};
            record.interval = 60;
            storage.append(record);
        }
    }
    if (storage.isSessionOpen())
        storage.close();
    return 0;
}
