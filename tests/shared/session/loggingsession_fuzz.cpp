// Session images from IPC payloads and files: a logging session, an
// overview modification and a session configuration read from any bytes.
#include "session/loggingsession.h"
#include "session/sessionconfig.h"
#include "shared/datastreamversion.h"

#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        session::LoggingSession s;
        in >> s;
        (void)s.getSecondsToNextInterval();
        (void)s.getTimeZone();
    }
    {
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        session::SESSION_OVERVIEW_MODIFICATION_DATA ov;
        in >> ov;
    }
    {
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        SESSION_CONFIG config = DEFAULT_SESSION_CONFIG;
        in >> config;
    }
    return 0;
}
