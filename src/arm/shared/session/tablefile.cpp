/*
 * Positioned, unbuffered writing and cutting back for table files, plus the time comparison their
 * range search uses. writeAt reports only success or failure, so after a failure part of the data
 * may already be in the file; TableFile::append then calls cutBack to return it to its last whole
 * table.
 */
#include "session/tablefile.h"

#include "nivra/logging.h"

#include <cerrno>

#include <unistd.h>

namespace session {

namespace {
// A write that moves nothing is tried this many times before it counts as
// failed.
constexpr int MAX_IDLE_WRITES = 5;
} // namespace

// Positioned writes: no seek, and no buffer of QFile's in between (the
// files are opened unbuffered).
bool writeAt(QFile& file, const void* data, size_t size, qint64 position)
{
    const int fd = file.handle();
    const char* bytes = static_cast<const char*>(data);
    const qint64 total = static_cast<qint64>(size);
    qint64 written = 0;
    int idleWrites = 0;
    while (written < total) {
        const ssize_t n = fd < 0 ? -1 : ::pwrite(fd, bytes + written, size_t(total - written), position + written);
        if (n < 0 && errno == EINTR)
            continue;
        // The first four zero-byte results in a row are retried and the fifth falls through to the
        // failure below; any progress starts the count again.
        if (n == 0 && ++idleWrites < MAX_IDLE_WRITES)
            continue;
        if (n <= 0) {
            NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Failed to write " << size << " bytes to " << file.fileName()
                                                                             << " file, so far written " << written
                                                                             << " bytes");
            return false;
        }
        idleWrites = 0;
        written += n;
    }
    return true;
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
    // The low parts count only when the high parts are equal: {2, 0} ends later than {1, 9}, and
    // equal times give false.
    return a.high > b.high || (a.high == b.high && a.low > b.low);
}

void logTornTableOf(const QFile& file, qint64 rest)
{
    NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
              "Dropping an incomplete table of " << rest << " bytes at the end of " << file.fileName());
}

} // namespace session
