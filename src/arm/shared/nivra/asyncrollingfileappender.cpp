#include "nivra/asyncrollingfileappender.h"

#include "nivra/syspath.h"
#include "thread/timevalue.h"

#include <log4cplus/helpers/loglog.h>
#include <log4cplus/layout.h>
#include <log4cplus/spi/loggingevent.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace log4cplus {

AsyncRollingFileAppender::AsyncRollingFileAppender(const tstring& path, long maxFileSize,
                                                   int cacheSize, int commitPeriodMsec)
    // The folders are made by open() below, beneath the root: the base
    // class would make them through any link on the way.
    : FileAppenderBase(path, std::ios_base::app, true, false)
    , m_maxSize(maxFileSize)
    // A cache that can hold nothing would drop every line, and a period of
    // zero would spin; both fall back to the defaults.
    , m_cacheLimit(cacheSize > 0 ? cacheSize : DEFAULT_CACHE_SIZE)
    , m_commitPeriodMsec(commitPeriodMsec > 0 ? commitPeriodMsec : DEFAULT_COMMIT_PERIOD_MSEC)
{
    // Opened here, not by a base class's constructor, so that the first
    // opening goes through open() below like every later one.
    init();
    // The banner goes out before the commit thread starts so the two never
    // write the stream at once.
    m_writtenSize = fileSize();
    if (out.good()) {
        out << LOG4CPLUS_TEXT("") << std::endl;
        out << LOG4CPLUS_TEXT("*") << std::endl;
        out << LOG4CPLUS_TEXT("* Process writing to ") << path << LOG4CPLUS_TEXT(" was restarted")
            << std::endl;
        out << LOG4CPLUS_TEXT("*") << std::endl;
        out << LOG4CPLUS_TEXT("") << std::endl;
        if (out.good())
            m_writtenSize = fileSize();
    }
    m_thread = std::thread([this] { run(); });
}

AsyncRollingFileAppender::~AsyncRollingFileAppender()
{
    try {
        stop();
        destructorImpl();
        if (m_fd >= 0)
            ::close(m_fd);
    } catch (...) {
        std::fputs("Error committing cached log messages.\n", stderr);
        std::abort();
    }
}

void AsyncRollingFileAppender::append(const spi::InternalLoggingEvent& event)
{
    m_formatStream.str(LOG4CPLUS_TEXT(""));
    m_formatStream.clear();
    layout->formatAndAppend(m_formatStream, event);

    // A full cache costs the logging thread one write rather than lines.
    // While the file cannot be written that write would fail anyway, and a
    // full disk must not hold a program up: then the oldest lines go, counted.
    if (!m_failing && cacheFull())
        commit();

    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    if (static_cast<int>(m_cache.size()) >= m_cacheLimit) {
        ++m_lostCount;
        m_cache.pop_front();
    }
    m_cache.push_back(m_formatStream.str());
}

bool AsyncRollingFileAppender::cacheFull()
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    return static_cast<int>(m_cache.size()) >= m_cacheLimit;
}

long AsyncRollingFileAppender::fileSize() const
{
    struct stat info = {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return -1;
    return static_cast<long>(info.st_size);
}

namespace {

bool isBelow(const QString& path, const QString& folder)
{
    return folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/'));
}

std::vector<std::string> pathNames(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string leafOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Where the walk to a log file starts: below a root, the root; on the
// instrument (and for a file named outside the root) the file's own
// folder, laid out by the system, links and all.
QString baseOf(const QString& folder)
{
    const QString root = nivra::sysRoot();
    if (!root.isEmpty() && root != QLatin1String("/") && (folder == root || isBelow(folder, root)))
        return root;
    return folder;
}

// The folder `names` below the open folder `base`, each folder on the way
// opened without following a link and without leaving `base`, missing ones
// made. -1 with errno set: ELOOP where a name on the way is a link, EXDEV
// for "..".
int walkBeneath(int base, const std::vector<std::string>& names)
{
    int fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    for (const std::string& name : names) {
        if (fd < 0)
            return -1;
        if (name == "..") {
            ::close(fd);
            errno = EXDEV;
            return -1;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(fd, name.c_str(), flags);
        if (next < 0 && errno == ENOENT && (::mkdirat(fd, name.c_str(), 0777) == 0 || errno == EEXIST))
            next = ::openat(fd, name.c_str(), flags);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

bool isLinkOnTheWay(int error)
{
    return error == ELOOP || error == ENOTDIR || error == EXDEV;
}

} // namespace

// The folder opened beneath its base. A link on the way is followed only
// as far as it stays below the base; the walk is then made again along the
// resolved path, so that a link put there meanwhile is not followed either.
int AsyncRollingFileAppender::openFolder(const std::string& folder, std::string* why) const
{
    const QString given = QFile::decodeName(folder.c_str());
    const QString base = baseOf(given);
    if (base == given) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    const int baseFd = ::open(encoded(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) {
        *why = "cannot open \"" + encoded(base) + "\": " + std::strerror(errno);
        return -1;
    }
    int fd = walkBeneath(baseFd, pathNames(folder.substr(std::min(folder.size(), encoded(base).size()))));
    if (fd < 0 && isLinkOnTheWay(errno)) {
        const QString target = nivra::resolvedPath(given);
        const QString resolvedBase = nivra::resolvedPath(base);
        const QString outside = base == given ? QStringLiteral("its folder") : QStringLiteral("the root");
        if (!target.isEmpty() && !resolvedBase.isEmpty() && (target == resolvedBase || isBelow(target, resolvedBase))) {
            fd = walkBeneath(baseFd, pathNames(encoded(target.mid(resolvedBase.size()))));
        } else if (target.isEmpty()) {
            *why = "the folder \"" + folder + "\" leads through a link that cannot be resolved";
        } else {
            *why = "the folder \"" + folder + "\" leads to \"" + encoded(target) + "\", outside " + encoded(outside) +
                " \"" + encoded(base) + "\"";
        }
    }
    if (fd < 0 && why->empty())
        *why = "cannot open the folder \"" + folder + "\": " + std::strerror(errno);
    ::close(baseFd);
    return fd;
}

void AsyncRollingFileAppender::nameRefusal(const std::string& why)
{
    // Retried at every commit while it fails: said again only when the
    // reason changes.
    if (why == m_lastRefusal)
        return;
    m_lastRefusal = why;
    helpers::getLogLog().error(LOG4CPLUS_TEXT("not writing ") + filename + LOG4CPLUS_TEXT(": ") +
                               LOG4CPLUS_STRING_TO_TSTRING(why));
}

void AsyncRollingFileAppender::open(std::ios_base::openmode mode)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    const std::string path = LOG4CPLUS_TSTRING_TO_STRING(filename);
    // A file stream cannot be opened without following a link, so the file
    // is opened here first, by a descriptor that does not follow one at the
    // name, and the stream then opens that very file through the descriptor.
    // A link put in its place between a check and an opening by name would
    // otherwise still be written through.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | ((mode & std::ios_base::trunc) ? O_TRUNC : 0);
    std::string why;
    int fd = -1;
    const int folder = openFolder(parentOf(path), &why);
    if (folder >= 0) {
        fd = ::openat(folder, leafOf(path).c_str(), flags, 0666);
        if (fd < 0 && errno == ELOOP) {
            // A link at the name is followed only as far as it stays below
            // the base; one that leads out is left alone.
            const QString base = baseOf(QFile::decodeName(parentOf(path).c_str()));
            const QString target = nivra::resolvedPath(QString::fromStdString(path));
            const QString resolvedBase = nivra::resolvedPath(base);
            if (!target.isEmpty() && !resolvedBase.isEmpty() && isBelow(target, resolvedBase)) {
                const int targetFolder = openFolder(parentOf(encoded(target)), &why);
                if (targetFolder >= 0) {
                    fd = ::openat(targetFolder, leafOf(encoded(target)).c_str(), flags, 0666);
                    ::close(targetFolder);
                }
            } else if (target.isEmpty()) {
                why = "it is a link that cannot be resolved";
            } else {
                why = "it is a link to \"" + encoded(target) + "\", outside " +
                    (base == nivra::sysRoot() ? "the root" : "its folder") + " \"" + encoded(base) + "\"";
            }
        }
        ::close(folder);
    }
    if (fd < 0) {
        if (!why.empty())
            nameRefusal(why);
        out.setstate(std::ios_base::failbit);
        return;
    }
    m_lastRefusal.clear();
    out.open(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
    if (!out.is_open()) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

void AsyncRollingFileAppender::rollover()
{
    out.close();
    out.clear();
    // One backup: the full file becomes the ".1" one, replacing the last,
    // renamed within its folder as found from the root now, so that a
    // folder swapped for a link meanwhile is not renamed in.
    const std::string path = LOG4CPLUS_TSTRING_TO_STRING(filename);
    const std::string leaf = leafOf(path);
    std::string why;
    const int folder = openFolder(parentOf(path), &why);
    if (folder < 0 || ::renameat(folder, leaf.c_str(), folder, (leaf + ".1").c_str()) != 0)
        helpers::getLogLog().warn(LOG4CPLUS_TEXT("cannot rename ") + filename + LOG4CPLUS_TEXT(" to ") + filename +
                                  LOG4CPLUS_TEXT(".1"));
    if (folder >= 0)
        ::close(folder);
    open(std::ios_base::out | std::ios_base::trunc);
}

bool AsyncRollingFileAppender::reopenAfterFailure()
{
    out.close();
    out.clear();
    const long size = fileSize();
    if (m_writtenSize >= 0 && size > m_writtenSize && ::ftruncate(m_fd, m_writtenSize) != 0)
        helpers::getLogLog().warn(LOG4CPLUS_TEXT("cannot cut the unfinished end off ") + filename);
    open(std::ios_base::out | std::ios_base::app);
    return out.good();
}

void AsyncRollingFileAppender::commit()
{
    std::lock_guard<std::recursive_mutex> commitLock(m_commitLock);
    const bool reopened = m_failing || !out.good();
    if (reopened && !reopenAfterFailure()) {
        m_failing = true;
        getErrorHandler()->error(LOG4CPLUS_TEXT("file is not open: ") + filename);
        return;
    }

    std::deque<std::string> lines;
    int lost = 0;
    {
        std::lock_guard<std::recursive_mutex> cacheLock(m_cacheLock);
        lines.swap(m_cache);
        lost = m_lostCount;
        m_lostCount = 0;
    }
    if (lines.empty() && lost == 0 && !reopened) {
        out.flush();
        return;
    }

    if (reopened)
        out << LOG4CPLUS_TEXT("--- WARNING: Writing the log file failed; it was reopened. ---") << LOG4CPLUS_TEXT("\n");
    if (lost != 0) {
        out << LOG4CPLUS_TEXT("--- WARNING: Log messages overflowed the cache!") << LOG4CPLUS_TEXT(" Lost ") << lost
            << LOG4CPLUS_TEXT(" messages") << LOG4CPLUS_TEXT(" before the next message. ---") << LOG4CPLUS_TEXT("\n");
    }
    // Lines before `written` are known to be in a file; the warnings go
    // with the first of them.
    size_t written = 0;
    bool warningsWritten = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        out << lines[i];
        if (static_cast<long>(out.tellp()) > m_maxSize) {
            // The rollover closes the file without saying whether its last
            // lines reached it: they are flushed and checked first.
            out.flush();
            if (!out.good())
                break;
            rollover();
            m_writtenSize = 0;
            written = i + 1;
            warningsWritten = true;
            if (!out.good())
                break;
        }
    }
    out.flush();
    if (out.good()) {
        m_writtenSize = fileSize();
        m_failing = false;
        return;
    }

    m_failing = true;
    getErrorHandler()->error(LOG4CPLUS_TEXT("cannot write to file: ") + filename);
    // What did not surely reach the file goes back in front of the lines
    // logged meanwhile, to be written after the reopening; the cache stays
    // within its bound by dropping the oldest, counted.
    std::lock_guard<std::recursive_mutex> cacheLock(m_cacheLock);
    if (!warningsWritten)
        m_lostCount += lost;
    m_cache.insert(m_cache.begin(), lines.begin() + static_cast<std::ptrdiff_t>(written), lines.end());
    while (static_cast<int>(m_cache.size()) > m_cacheLimit) {
        m_cache.pop_front();
        ++m_lostCount;
    }
}

void AsyncRollingFileAppender::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopLock);
        m_stopRequested = true;
    }
    m_stopCondition.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    commit();
}

void AsyncRollingFileAppender::run()
{
    for (;;) {
        ::thread::TimeValue deadline(::thread::TimeValue::MONOTONIC, false);
        deadline.setFromNow(m_commitPeriodMsec * 1000.0 / 1000.0 / 1000.0);
        commit();
        const int32_t remaining = deadline.getRemainingMicroseconds();
        std::unique_lock<std::mutex> lock(m_stopLock);
        if (remaining > 0)
            m_stopCondition.wait_for(lock, std::chrono::microseconds(remaining),
                                     [this] { return m_stopRequested; });
        if (m_stopRequested)
            return;
    }
}

} // namespace log4cplus
