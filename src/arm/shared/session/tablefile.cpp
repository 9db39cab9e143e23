#include "session/tablefile.h"

#include "shared/logging.h"

namespace session {

namespace {
// A write that moves nothing is tried this many times before it counts as
// failed.
constexpr int MAX_IDLE_WRITES = 5;
} // namespace

bool writeAt(QFile& file, const void* data, size_t size, qint64 position)
{
    if (!file.seek(position)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
                   "Failed to seek to position " << position << " of file " << file.fileName());
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    const qint64 total = static_cast<qint64>(size);
    qint64 written = 0;
    int idleWrites = 0;
    bool ok = true;
    while (written < total) {
        const qint64 n = file.write(bytes + written, total - written);
        if (n == 0 && ++idleWrites < MAX_IDLE_WRITES)
            continue;
        if (n <= 0) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write " << size << " bytes to " << file.fileName()
                                                                             << " file, so far written " << written
                                                                             << " bytes");
            ok = false;
            break;
        }
        idleWrites = 0;
        if (n > total - written) {
            NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Writen " << n << " that is more than  required " << size
                                                                   << " bytes to " << file.fileName() << " file");
            break;
        }
        written += n;
    }
    if (!file.flush()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to flush " << file.fileName() << " file");
        return false;
    }
    return ok;
}

bool cutBack(QFile& file, qint64 size)
{
    if (file.resize(size))
        return true;
    NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE,
               "Failed to cut " << file.fileName() << " back to " << size << " bytes");
    return false;
}

bool endsLater(const FILE_TIME& a, const FILE_TIME& b)
{
    return a.high > b.high || (a.high == b.high && a.low > b.low);
}

void logTornTableOf(const QFile& file, qint64 rest)
{
    NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
              "Dropping an incomplete table of " << rest << " bytes at the end of " << file.fileName());
}

} // namespace session
