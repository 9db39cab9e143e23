/*
 * Stores the configuration record as a short header followed by three parts in a fixed order, and
 * reads it back. Loading takes the bytes from disk and hands them to the parser, which also
 * accepts an image from memory; saving builds the complete image before it touches the file.
 * Reader and writer have to agree on the stream version, the header and the order of the parts, so
 * a change on one side needs the same change on the other.
 */
#include "system/configurationhandler.h"

#include "nivra/atomicfile.h"
#include "nivra/common.h"
#include "nivra/datastreamversion.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nivra_system {

const QString ConfigurationHandler::FILE_NAME = QStringLiteral("status-manager.config");

QString ConfigurationHandler::defaultPath()
{
    return nivra::Common::CONFIG_DIR + FILE_NAME;
}

bool ConfigurationHandler::loadConfiguration(QString file, CONFIGURATION& configuration)
{
    // The path goes through sysPath() here and in saveConfiguration(), so callers pass the
    // unmapped path, as defaultPath() returns it.
    QFile input(nivra::sysPath(file));
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // Read the whole file first and parse into a copy, so a short or damaged
    // file leaves the caller's record untouched.
    const QByteArray bytes = input.read(FILE_SIZE);
    input.close();
    // At most FILE_SIZE bytes get here. A shorter image fails in the stream checks, and bytes
    // beyond that size are ignored.
    return readConfiguration(bytes, file, configuration);
}

bool ConfigurationHandler::readConfiguration(const QByteArray& image, const QString& file,
                                             CONFIGURATION& configuration)
{
    QDataStream stream(image);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    qint32 magic = 0;
    qint32 format = 0;
    qint32 streamVersion = 0;
    stream >> magic >> format >> streamVersion;
    // The status is tested along with the values, as a read past the end leaves zeros and not an
    // error by itself. The stored stream version must equal the reader's, because Qt's encoding of
    // types such as QDateTime depends on it.
    if (stream.status() != QDataStream::Ok || magic != FILE_MAGIC || format != FILE_FORMAT_VERSION
        || streamVersion != stream.version()) {
        NLOG_WARN(nivra::loggers::CONFIGURATION_HANDLER,
                  "Header of the configuration file \"" << file << "\" was invalid.");
        return false;
    }

    CONFIGURATION loaded = configuration;
    // Same order as in saveConfiguration(): instrument, DSP, time. The raw records carry no tags
    // that would reveal a swap.
    stream >> loaded.instrumentConfig;
    if (stream.status() != QDataStream::Ok)
        return false;
    stream >> loaded.dspConfig;
    if (stream.status() != QDataStream::Ok)
        return false;
    // A record that was saved before its first stamp carries a null time;
    // it is still the user's configuration. Whoever sets a clock from the
    // backup checks it first.
    stream >> loaded.backupTime;
    if (stream.status() != QDataStream::Ok) {
        NLOG_WARN(nivra::loggers::CONFIGURATION_HANDLER,
                  "The clock backup of the configuration file \"" << file << "\" could not be read.");
        return false;
    }
    // Reached only after all three parts were read; dspRecoveryFlag keeps the caller's value.
    configuration.dspConfig = loaded.dspConfig;
    configuration.instrumentConfig = loaded.instrumentConfig;
    configuration.backupTime = loaded.backupTime;
    return true;
}

bool ConfigurationHandler::saveConfiguration(QString file, const CONFIGURATION& configuration)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream << qint32(FILE_MAGIC) << qint32(FILE_FORMAT_VERSION) << qint32(stream.version());
        stream << configuration.instrumentConfig << configuration.dspConfig << configuration.backupTime;
        if (stream.status() != QDataStream::Ok)
            return false;
    }
    const QString path = nivra::sysPath(file);
    // On a first save the directory may not exist yet; mkpath() also succeeds when it is already
    // there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!nivra::writeFileAtomically(path, bytes)) {
        NLOG_ERROR(nivra::loggers::CONFIGURATION_HANDLER, "Could not save the configuration file \"" << file << "\".");
        return false;
    }
    return true;
}

void setDefaultConfiguration(CONFIGURATION& configuration)
{
    configuration.dspConfig = kova::DEFAULT_DSP_CONFIG;
    configuration.instrumentConfig = DEFAULT_INSTRUMENT_CONFIG;
    configuration.backupTime = kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME);
    configuration.dspRecoveryFlag = false;
}

// Changes the record in memory only, so it has to run before saveConfiguration() for the new time
// to reach the file.
void setConfigurationTimestamp(CONFIGURATION& configuration)
{
    configuration.backupTime = QDateTime::currentDateTimeUtc();
}

} // namespace nivra_system
