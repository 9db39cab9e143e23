/*
 * Turns a stored session into a run of tables, each opened by a header that gives its full length.
 * writeConfigTables puts out the configuration part and configTablesSize works out the same byte
 * count without writing, so the two have to change together. transferTables pulls data tables
 * through ChunkedReader and readNextTable, hands them to the sink and books the result in
 * COPY_INFO. transferSize stands apart from this path: it reads only session records and yields an
 * estimate.
 */
#include "session/transferwriter.h"

#include "nivra/logging.h"
#include "session/idatasink.h"
#include "session/kovadatetimearithmetic.h"
#include "session/sessiondirectory.h"
#include "session/sessionstructures.h"
#include "system/instrumentmodel.h"
#include "system/versioninfo.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace session {

namespace {

// Bytes read at once while passing a file to a transfer sink.
constexpr qint64 TRANSFER_CHUNK_BYTES = 262144;
// What a transfer adds to the stored bytes of a session besides the
// version texts.
constexpr int TRANSFER_ESTIMATE_EXTRA_BYTES = 180;

// Stores the first `N - 1` UTF-16 units of `text` and zero-fills the rest.
template <int N> void putUtf16(uint16_t (&target)[N], const QString& text)
{
    // Clearing the whole array first leaves a zero behind the text, since at most N - 1 units are
    // copied: with N = 4, "volts" is stored as v, o, l, 0.
    std::memset(target, 0, sizeof(target));
    const int count = std::min(text.size(), N - 1);
    for (int i = 0; i < count; ++i)
        target[i] = text.at(i).unicode();
}

template <class Table> bool writeTable(QIODevice& target, const Table& table)
{
    return target.write(reinterpret_cast<const char*>(&table), sizeof(table)) == qint64(sizeof(table));
}

// Reads a device front to back in large pieces, never past `limit` bytes.
class ChunkedReader
{
public:
    // The limit stays fixed from the start, so bytes appended to the device meanwhile are not
    // read. A device of 530000 bytes is fetched in pieces of 262144, 262144 and 5712 bytes if each
    // read is filled.
    ChunkedReader(QIODevice& device, qint64 limit) : m_device(device), m_left(limit) { }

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
        // Position and fill level stay equal after a failed refill, so stale bytes are not handed
        // out again.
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

// The length of the version texts of the DSP and the platform that a
// transfer carries.
size_t versionTextsLength()
{
    size_t length = 0;
    for (const QString& component : {QStringLiteral("dsp"), nivra_system::VersionInfo::BASE_NAME_PLATFORM}) {
        QStringList lines;
        // A component without a readable second line adds nothing and the loop goes on, so the
        // total is then too low instead of missing.
        if (!nivra_system::VersionInfo::readVersionInfo(component, lines) || lines.size() < 2) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to determine length of versions.");
            continue;
        }
        // The transfer writes the text behind the version number.
        QString number;
        QString suffix;
        nivra_system::VersionInfo::splitVersion(lines.at(1), number, suffix);
        length += static_cast<size_t>(suffix.toLatin1().size());
    }
    return length;
}

} // namespace

size_t TransferWriter::configTablesSize()
{
    // Has to match what writeConfigTables puts out. Latin-1 text gives one UTF-16 unit per
    // character, so a name of 8 characters takes 2 * (8 + 1) = 18 bytes with its terminating zero.
    const size_t nameLength = std::strlen(nivra_system::InstrumentModelTarvo4719::getInstance()->displayName);
    return sizeof(TABLE_DOWNLOAD_INFO) + sizeof(TABLE_UNIT_NAME) + 2 * (nameLength + 1) + sizeof(TABLE_ENERGY_SETTINGS);
}

bool TransferWriter::writeConfigTables(QIODevice& target, const kova::KOVA_DSP_CONFIG& dspConfig,
                                       const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                       const SESSION_CONFIG& sessionConfig,
                                       const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    TABLE_DOWNLOAD_INFO info;
    // Zeroing the struct first means that fields not set here go out as zeros instead of leftover
    // stack contents.
    std::memset(&info, 0, sizeof(info));
    info.header = TABLE_HEADER{TABLE_ID_DOWNLOAD_INFO, sizeof(TABLE_DOWNLOAD_INFO)};
    info.plannedDuration = sessionConfig.timing.getPlannedDuration();
    if (!writeTable(target, info)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write download info into configuration buffer.");
        return false;
    }

    // The unit name follows its table header as UTF-16 with the terminating zero.
    const QString unitName = QString::fromLatin1(nivra_system::InstrumentModelTarvo4719::getInstance()->displayName);
    // utf16() returns zero-terminated text, so one unit beyond size() may be read. The table
    // length in the header has to include these bytes, because a reader steps to the next table by
    // it.
    const qint64 unitNameBytes = 2 * (unitName.size() + 1);
    TABLE_UNIT_NAME unit;
    std::memset(&unit, 0, sizeof(unit));
    unit.header = TABLE_HEADER{TABLE_ID_UNIT_NAME, static_cast<uint16_t>(sizeof(unit) + unitNameBytes)};
    if (!writeTable(target, unit) ||
        target.write(reinterpret_cast<const char*>(unitName.utf16()), unitNameBytes) != unitNameBytes) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write unit name into configuration buffer.");
        return false;
    }

    TABLE_ENERGY_SETTINGS settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.header = TABLE_HEADER{TABLE_ID_ENERGY_SETTINGS, sizeof(TABLE_ENERGY_SETTINGS)};
    settings.configurationTime = toFileTime(dspConfig.timestamp);
    // Copies the configuration from topology onward as raw bytes; what lies before it is left out,
    // and the timestamp travels separately as configurationTime. Reordering or inserting fields in
    // that part of KOVA_DSP_CONFIG therefore changes the transferred table.
    std::memcpy(settings.dspConfig,
                reinterpret_cast<const char*>(&dspConfig) + offsetof(kova::KOVA_DSP_CONFIG, topology),
                sizeof(settings.dspConfig));
    std::memcpy(settings.probeConfig, &probeConfig, sizeof(settings.probeConfig));
    settings.energyCost = sessionConfig.energyCost;
    const nivra_system::AUX_CONFIG& aux = instrumentConfig.aux;
    putUtf16(settings.aux1Unit, nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[0])->unit));
    putUtf16(settings.aux2Unit, nivra_system::wideFieldText(nivra_system::getAuxSensor(&aux, aux.auxType[1])->unit));
    settings.plannedStart = qDateTimeToFileTime(sessionConfig.timing.getPlannedStartTime());
    settings.plannedEnd = qDateTimeToFileTime(sessionConfig.timing.getPlannedEndTime());
    putUtf16(settings.description, sessionConfig.description.left(MAX_SESSION_DESCRIPTION_LENGTH));
    putUtf16(settings.name, sessionConfig.name.left(MAX_SESSION_NAME_LENGTH));
    settings.studyType = dspConfig.studyType;
    putUtf16(settings.timeZone, nivra_system::wideFieldText(instrumentConfig.timeZone));
    if (!writeTable(target, settings)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write energy settings into configuration buffer.");
        return false;
    }
    return true;
}

namespace {

// CutShort ends the transfer early but still counts as success, while Failed makes transferTables
// return false.
enum class TableRead { Whole, CutShort, Failed };

// Reads the next table, header and body, into `table`; `left` bytes of the
// device are still to come.
TableRead readNextTable(ChunkedReader& reader, qint64 left, const QString& name, std::vector<char>& table)
{
    TABLE_HEADER header;
    if (reader.read(reinterpret_cast<char*>(&header), sizeof(header)) != qint64(sizeof(header))) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read table header from " << name);
        return TableRead::Failed;
    }
    // `left` still includes the header just read, as does the length. With 100 bytes left and a
    // length of 120 the table is cut short; a length of exactly 100 goes on.
    if (left < header.length) {
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Incomplete table read, ignoring it...");
        return TableRead::CutShort;
    }
    // The header copy below and the begin time that transferTables reads out both rely on the
    // buffer having at least this minimum size.
    if (header.length < TRANSFER_TABLE_MIN_LENGTH) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Wrong PALDO protocol, size of the table must be at least "
                                                          << TRANSFER_TABLE_MIN_LENGTH << " bytes.");
        return TableRead::Failed;
    }
    try {
        table.resize(header.length);
    } catch (const std::bad_alloc&) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to reallocate buffer for copying data.");
        return TableRead::Failed;
    }
    // The reader has already moved past the header, so it is put back in front of the body to give
    // the sink the complete table.
    std::memcpy(table.data(), &header, sizeof(header));
    const qint64 body = header.length - qint64(sizeof(header));
    if (reader.read(table.data() + sizeof(header), body) != body) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read table body from " << name);
        return TableRead::Failed;
    }
    return TableRead::Whole;
}

} // namespace

// Each table starts with its header, whose length covers the whole table;
// the table's first field after the header is the time it begins.
bool TransferWriter::transferTables(const QString& name, QIODevice& device, IDataSink& sink, COPY_INFO& info,
                                    const kova::KOVA_DATE_TIME& sessionStart)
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
        const TableRead read = readNextTable(reader, size - passed, name, table);
        if (read != TableRead::Whole) {
            ok = read == TableRead::CutShort;
            break;
        }
        if (!sink.transfer(table.data(), table.size())) {
            ok = false;
            break;
        }
        // Only tables the sink accepted are counted, so a refused one changes neither the byte
        // count nor the last begin time.
        passed += qint64(table.size());
        std::memcpy(&lastBegin, table.data() + sizeof(TABLE_HEADER), sizeof(lastBegin));
    }

    // Reached after a failure too, so `info` still accounts for the tables that got through. The
    // byte count adds up and the later begin time wins, so several calls can gather into one
    // `info`; the session start is replaced each time.
    const kova::KOVA_DATE_TIME last = fromFileTime(lastBegin);
    if (isLaterThan(last, info.lastTableBegin))
        info.lastTableBegin = last;
    info.sessionStart = sessionStart;
    info.byteCount += static_cast<uint32_t>(passed);
    return ok;
}

size_t TransferWriter::transferSize(const QStringList& names, const QString& sessionRecordFile)
{
    const size_t versionLength = versionTextsLength();
    size_t total = 0;
    for (const QString& name : names) {
        const QString directory = SessionDirectory::path(name, true);
        QFile file(QStringLiteral("%1/%2").arg(directory, sessionRecordFile));
        // The directory is tested first: with an empty one the path would begin at the file system
        // root, and the short circuit keeps it from being opened.
        if (directory.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to open session meta file.");
            continue;
        }
        META_SESSION_DATA meta;
        if (file.read(reinterpret_cast<char*>(&meta), sizeof(meta)) != qint64(sizeof(meta))) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to read session meta file.");
            continue;
        }
        // A record of 10000 stored bytes with version texts of 40 bytes counts as 10000 + 180 + 40
        // = 10220.
        total += meta.storedByteCount + TRANSFER_ESTIMATE_EXTRA_BYTES + versionLength;
    }
    return total;
}

} // namespace session
