// A stored session's files as any program finds them on the data partition:
// the configuration stream and the statistics, session and overview records,
// followed by trend tables. The input is cut into the files of one session
// directory, which is then reopened, read, transferred, taken over by a
// writer that appends a record.
//
// Input: u16 (little-endian) length of "configuration.bin", its bytes, then
// "trend-meta.bin", "demand-meta.bin", "session-meta.bin" and
// "trend-overview.bin" at their record sizes (the last ones short or missing
// when the input ends), and the rest as "trend.bin".
#include "session/filedatastorage.h"
#include "session/idatasink.h"
#include "shared/datastreamversion.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

class NullSink : public IDataSink
{
public:
    bool transfer(const void*, size_t size) override { return size >= 12; }
    void setTransferState(ETransferState) override {}
    ETransferState getTransferState() const override { return TRANSFER_OK; }
    const char* getSinkId() const override { return "null sink"; }
};

void removeRoot()
{
    if (const char* root = std::getenv("NIVRA_ROOT"))
        std::filesystem::remove_all(root);
}

void useOwnRoot()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // One root per process, on a memory-backed file system where there is
    // one: every input writes and removes a session directory.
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

// One write each, without QFile's buffer: seven files per input.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useOwnRoot();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));

    // The configuration stream on its own.
    {
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        KOVA_DSP_CONFIG dsp = DEFAULT_DSP_CONFIG;
        KOVA_DSP_PROBE_CONFIG probes = DEFAULT_DSP_PROBE_CONFIG;
        SESSION_CONFIG config = DEFAULT_SESSION_CONFIG;
        nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        FileDataStorage::readConfigurationStream(in, dsp, probes, config, instrument);
    }

    // The same bytes as a session directory.
    int offset = 0;
    int configLength = 0;
    if (bytes.size() >= 2) {
        configLength = uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8);
        offset = 2;
    }
    auto take = [&](int length) {
        const QByteArray part = bytes.mid(offset, length);
        offset = std::min(bytes.size(), offset + length);
        return part;
    };
    FileDataStorage storage;
    // One session directory for the whole run: every input writes all seven
    // of its files afresh (a writer's create truncates them too), so no
    // input sees what the one before left.
    static const QString dir = FileDataStorage::baseDir().absolutePath() + QStringLiteral("/FZ.001");
    static const bool made = QDir().mkpath(dir);
    (void)made;
    writeFile(dir + "/" + FileDataStorage::s_config, take(configLength));
    writeFile(dir + "/" + FileDataStorage::s_trendMeta, take(int(sizeof(META_TREND_ENERGY))));
    writeFile(dir + "/" + FileDataStorage::s_demandMeta, take(int(sizeof(META_DEMAND_ENERGY))));
    writeFile(dir + "/" + FileDataStorage::s_sessionMeta, take(int(sizeof(META_SESSION_DATA))));
    writeFile(dir + "/" + FileDataStorage::s_overviewMeta, take(int(sizeof(META_TREND_OVERVIEW))));
    writeFile(dir + "/" + FileDataStorage::s_trend, bytes.mid(offset));
    writeFile(dir + "/" + FileDataStorage::s_demand, QByteArray());

    KOVA_DSP_CONFIG dsp = DEFAULT_DSP_CONFIG;
    KOVA_DSP_PROBE_CONFIG probes = DEFAULT_DSP_PROBE_CONFIG;
    SESSION_CONFIG config = DEFAULT_SESSION_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    if (storage.reopen(QStringLiteral("FZ.001"), config, dsp, probes, instrument)) {
        QList<KOVA_TREND_ENERGY> records;
        bool more = false;
        if (storage.readTrendData(KOVA_DATE_TIME{0, 0}, KOVA_DATE_TIME{0xFFFFFFFFu, 999999u}, records, more))
            while (more && storage.readMoreTrendData(KOVA_DATE_TIME{0, 0}, KOVA_DATE_TIME{0xFFFFFFFFu, 0}, records,
                                                     more)) {
            }
        (void)storage.isEmpty();
        NullSink sink;
        COPY_INFO info{};
        storage.copy(sink, info);
        (void)FileDataStorage::getSessionTransferSize({QStringLiteral("FZ.001")});
    }
    if (storage.isSessionOpen())
        storage.close();

    // A writer taking the session over folds a record into what it found.
    if (storage.create(QStringLiteral("FZ.001"), config, dsp, probes, instrument)) {
        KOVA_TREND_ENERGY record;
        std::memset(&record, 0, sizeof(record));
        record.begin = KOVA_DATE_TIME{800000000u, 0u};
        record.end = KOVA_DATE_TIME{800000060u, 0u};
        record.interval = 60;
        storage.append(record);
    }
    if (storage.isSessionOpen())
        storage.close();
    return 0;
}
