/*
 * Turns the four configuration structures of a session into one data stream and back. store()
 * serialises into memory first and hands the finished bytes to the atomic writer, while load()
 * brings a file of ordinary size into memory and parses it there. Both go through writeStream()
 * and readStream(), so the order of the structures and the stream version must stay the same on
 * the two sides. maxSize() runs the same writer over a filled-in sample to learn how large a file
 * gets.
 */
#include "session/configurationfile.h"

#include "nivra/atomicfile.h"
#include "nivra/datastreamversion.h"
#include "nivra/logging.h"
#include "session/kovadatetimearithmetic.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QFile>

namespace session {

namespace {
// Far above the largest configuration (see maxSize).
constexpr size_t WHOLE_READ_LIMIT_BYTES = 256 * 1024;
} // namespace

bool ConfigurationFile::writeStream(QDataStream& stream, const kova::KOVA_DSP_CONFIG& dspConfig,
                                    const kova::KOVA_DSP_PROBE_CONFIG& probeConfig, const SESSION_CONFIG& sessionConfig,
                                    const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    // The order on disk differs from the order of the parameters: the instrument configuration
    // goes before the session configuration. readStream() extracts in this same order, so changing
    // it here alone makes stored files unreadable.
    stream << dspConfig << probeConfig << instrumentConfig << sessionConfig;
    // A QDataStream keeps its first error, so one check after the last structure covers all four.
    return stream.status() == QDataStream::Ok;
}

bool ConfigurationFile::readStream(QDataStream& stream, kova::KOVA_DSP_CONFIG& dspConfig,
                                   kova::KOVA_DSP_PROBE_CONFIG& probeConfig, SESSION_CONFIG& sessionConfig,
                                   nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    // Holds the message for the first structure that could not be read. Once it is set the later
    // structures are skipped and keep what the caller passed in, so after a false result the
    // arguments may be a mixture.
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

bool ConfigurationFile::store(const QString& path, const kova::KOVA_DSP_CONFIG& dspConfig,
                              const kova::KOVA_DSP_PROBE_CONFIG& probeConfig, const SESSION_CONFIG& sessionConfig,
                              const nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    // Serialising into memory first means that a stream error returns before the existing file has
    // been touched.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    if (!writeStream(stream, dspConfig, probeConfig, sessionConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write configuration data.");
        return false;
    }
    // Replaced whole, so that a power cut during a change never leaves a
    // session whose configuration cannot be read.
    if (!nivra::writeFileAtomically(path, bytes)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to open " << path << " for writing.");
        return false;
    }
    return true;
}

bool ConfigurationFile::load(const QString& path, kova::KOVA_DSP_CONFIG& dspConfig,
                             kova::KOVA_DSP_PROBE_CONFIG& probeConfig, SESSION_CONFIG& sessionConfig,
                             nivra_system::INSTRUMENT_CONFIG& instrumentConfig)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to open " << path << " for reading.");
        return false;
    }
    // A configuration of a few kilobytes is read whole in one go, not field
    // by field through a read buffer many times its size; only a damaged
    // file larger than any configuration is streamed from the disk.
    QBuffer whole;
    // The stream reads through this pointer, either from the file or from `whole`. Both are
    // declared before the stream and so outlive it. A file of exactly 262144 bytes (256 * 1024) is
    // still read whole.
    QIODevice* device = &file;
    if (file.size() <= qint64(WHOLE_READ_LIMIT_BYTES)) {
        whole.setData(file.readAll());
        whole.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        device = &whole;
    }
    QDataStream stream(device);
    // Has to come before the first extraction, because the version decides how Qt's own types are
    // laid out in the stream.
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    return readStream(stream, dspConfig, probeConfig, sessionConfig, instrumentConfig);
}

size_t ConfigurationFile::maxSize()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(nivra::DATA_STREAM_VERSION);

    kova::KOVA_DSP_CONFIG dspConfig = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig = kova::DEFAULT_DSP_PROBE_CONFIG;
    const nivra_system::INSTRUMENT_CONFIG& instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    const QDateTime start = kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME);
    // Only the two strings are stretched, each to its permitted length; the structures around them
    // are defaults. A field of variable length added to the configuration has to be filled to its
    // limit here as well, or the result is too small.
    SESSION_CONFIG config{0.0f, SessionTiming(start, DURATION_OPTION_10_MINUTES, 60, 300, 0),
                          QString(MAX_SESSION_DESCRIPTION_LENGTH, QLatin1Char('x')),
                          QString(MAX_SESSION_NAME_LENGTH, QLatin1Char('y'))};
    if (!writeStream(stream, dspConfig, probeConfig, config, instrumentConfig))
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to determine size of max config file.");
    // After a failed write this is the size of what was written up to then; the caller learns of
    // the failure only from the log.
    return static_cast<size_t>(bytes.size());
}

} // namespace session
