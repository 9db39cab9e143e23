/*
 * Defines the default settings and the stream form of SESSION_CONFIG. A stream failure is only
 * logged, so callers have to check the stream's status themselves.
 */
#include "session/sessionconfig.h"

#include "nivra/logging.h"
#include "nivra/stringliststream.h"

#include <QDataStream>

namespace session {

// Initialized by position, so the values must follow the member order of the struct.
const SESSION_CONFIG DEFAULT_SESSION_CONFIG = {0.1f, session::SessionTiming(), QString(), QString()};

QDataStream& operator<<(QDataStream& stream, const SESSION_CONFIG& config)
{
    // The reading operator must keep this order, description before name; swapped strings would go
    // unnoticed.
    stream << config.energyCost << config.timing << config.description << config.name;
    if (stream.status() != QDataStream::Ok)
        NLOG_ERROR(nivra::loggers::SESSION_STORAGE_DATA, "Unable to insert session configuration to stream.");
    return stream;
}

QDataStream& operator>>(QDataStream& stream, SESSION_CONFIG& config)
{
    stream >> config.energyCost >> config.timing;
    nivra::readString(stream, config.description);
    nivra::readString(stream, config.name);
    if (stream.status() != QDataStream::Ok)
        NLOG_ERROR(nivra::loggers::SESSION_STORAGE_DATA, "Invalid extraction from stream was detected!");
    return stream;
}

} // namespace session
