#include "counter.h"

#include "atomicfile.h"
#include "logging.h"
#include "syspath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr const char* LOGGER = "session_storage_data_logger";
}

// An exclusive lock on a file beside the counter. The kernel drops it when
// the holder dies, so a crashed program never blocks the others.
class Counter::FileLock
{
public:
    explicit FileLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            NLOG_ERROR(LOGGER, "Could not open the lock " << path);
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                NLOG_ERROR(LOGGER, "Could not take the lock " << path);
                break;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

Counter::Counter(unsigned maximumValue, const QString& fileName)
    : value(1)
    , maximum(maximumValue)
    , m_fileName(nivra::sysPath(fileName))
{
    const QFileInfo info(m_fileName);
    QDir().mkpath(info.absolutePath());
    m_lockFileName = info.absolutePath() + QLatin1Char('/') + QLatin1String(LOCK_NAME) + QLatin1String(".lock");

    FileLock lock(m_lockFileName);
    if (QFileInfo(m_fileName).size() == 0)
        writeValue();
}

Counter::~Counter() = default;

bool Counter::readValue()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        value = 0;
        return false;
    }
    QByteArray text = file.read(64);
    // Skip leading blanks, then take the longest number C's strtoul accepts
    // (automatic base: 0x hexadecimal, leading 0 octal).
    const QByteArray trimmed = text.trimmed();
    const char* begin = trimmed.constData();
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(begin, &end, 0);
    if (trimmed.isEmpty() || end == begin || *begin == '-' || *begin == '+' || errno != 0 ||
        parsed > 0xFFFFFFFFul) {
        value = 0;
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool Counter::writeValue()
{
    const QByteArray text = QByteArray::number(value) + '\n';
    if (!nivra::writeFileAtomically(m_fileName, text)) {
        NLOG_ERROR(LOGGER, "Could not write the counter file " << m_fileName);
        return false;
    }
    return true;
}

unsigned Counter::next()
{
    FileLock lock(m_lockFileName);
    readValue();
    return value;
}

bool Counter::advance()
{
    FileLock lock(m_lockFileName);
    readValue();
    value = value + 1;
    if (value > maximum)
        value = 1;
    return writeValue();
}
