/*
 * Keeps a number in a shared text file and goes back to that file on each access instead of
 * relying on the member. The public calls take the lock between processes and then use
 * readValue(), which leaves its result in `value`, and writeValue(), which stores it. These two
 * helpers take no lock themselves, so whoever calls them must hold it.
 */
#include "session/counter.h"

#include "nivra/atomicfile.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdlib>

namespace session {

namespace {

// The counter's lock, reporting a failure on the counter's logger; the
// counter goes on unlocked then.
class Lock : public session::FileLock
{
public:
    explicit Lock(const QString& path)
        : session::FileLock(path)
    {
        if (!isLocked())
            NLOG_ERROR(nivra::loggers::SESSION_STORAGE_DATA,
                       "Could not take the lock " << path << ": " << errorString());
    }
};
} // namespace

Counter::Counter(unsigned maximumValue, const QString& fileName)
    : value(1)
    , maximum(maximumValue)
    , m_fileName(nivra::sysPath(fileName))
{
    const QFileInfo info(m_fileName);
    QDir().mkpath(info.absolutePath());
    m_lockFileName = session::FileLock::lockPath(info.absolutePath(), QLatin1String(LOCK_NAME));

    // Checked and written under one lock, so that the starting value 1 cannot overwrite a step
    // another program makes in between. The size is 0 for a missing file as well as for an empty
    // one.
    const Lock lock(m_lockFileName);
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
    // strtoul would accept a sign and wrap "-1" to a huge number, so signs are refused. Text after
    // the number is ignored: "42abc" gives 42, and "010" gives 8.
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
        NLOG_ERROR(nivra::loggers::SESSION_STORAGE_DATA, "Could not write the counter file " << m_fileName);
        return false;
    }
    return true;
}

unsigned Counter::next()
{
    const Lock lock(m_lockFileName);
    readValue();
    return value;
}

bool Counter::advance()
{
    const Lock lock(m_lockFileName);
    readValue();
    // An unreadable file left 0 in `value`, so the step gives 1. With a maximum of 999, 999
    // becomes 1000 and then 1.
    value = value + 1;
    if (value > maximum)
        value = 1;
    return writeValue();
}

} // namespace session
