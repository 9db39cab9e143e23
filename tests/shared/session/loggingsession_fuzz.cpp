// Session images from IPC payloads and files: a logging session, an
// overview modification and a session configuration read from any bytes.
#include "nivra/datastreamversion.h"
#include "session/loggingsession.h"
#include "session/sessionconfig.h"

#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        // A new session works out its defaults from the data partition's
        // free space, which is most of the cost of an input; one object per
        // process, given a new one's data before each input, reads the same.
        static const session::LoggingSession fresh;
        static session::LoggingSession s;
        s.setData(fresh.getName(), fresh.getSessionConfig(), fresh.getSessionData(), fresh.getDspConfig(),
                  fresh.getProbeConfig(), fresh.getInstrumentConfig(), fresh.getMetaTrendEnergy(),
                  fresh.getMetaDemandEnergy());
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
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
        session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
        in >> config;
    }
    return 0;
}
