#include "sessionconfig.h"

#include "logging.h"

#include <QDataStream>

const SESSION_CONFIG DEFAULT_SESSION_CONFIG = {0.1f, session::SessionTiming(), QString(), QString()};

QDataStream& operator<<(QDataStream& stream, const SESSION_CONFIG& config)
{
    stream << config.energyCost << config.timing << config.description << config.name;
    if (stream.status() != QDataStream::Ok)
        NLOG_ERROR("session_storage_data_logger", "Unable to insert session configuration to stream.");
    return stream;
}

QDataStream& operator>>(QDataStream& stream, SESSION_CONFIG& config)
{
    stream >> config.energyCost >> config.timing >> config.description >> config.name;
    if (stream.status() != QDataStream::Ok)
        NLOG_ERROR("session_storage_data_logger", "Invalid extraction from stream was detected!");
    return stream;
}
