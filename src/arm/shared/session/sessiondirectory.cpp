#include "session/sessiondirectory.h"

#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/counter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace session {

namespace {

// Whether a name passes the rules of portable (Windows) file names.
bool isWindowsName(const QString& name)
{
    if (name.isEmpty())
        return false;
    static const QString invalid = QStringLiteral("<>:\"/\\|");
    for (const QChar c : name)
        if (c.unicode() < 32 || invalid.contains(c))
            return false;
    if (name.front() == QLatin1Char(' ') || name.back() == QLatin1Char(' '))
        return false;
    return name.back() != QLatin1Char('.') || name.size() == 1 || name == QLatin1String("..");
}

// A name that can be a session's directory.
bool isSessionName(const QString& name)
{
    return isWindowsName(name) && name != QLatin1String(".") && name != QLatin1String("..");
}

QString entryPath(const QString& name)
{
    return SessionDirectory::baseDir().absolutePath() + QLatin1Char('/') + name;
}

} // namespace

QDir SessionDirectory::baseDir()
{
    return QDir(nivra::sysPath(nivra::Common::SESSION_DIR));
}

bool SessionDirectory::isValidName(const QString& name)
{
    if (!isWindowsName(name))
        NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE, "Session name " << name << " is not valid Windows filename.");
    return isSessionName(name);
}

bool SessionDirectory::hasEntry(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool SessionDirectory::exists(const QString& name)
{
    // Asked on normal paths with names that are not sessions yet (a setup
    // still without a name): no such session, nothing worth a warning.
    return isSessionName(name) && hasEntry(entryPath(name));
}

QString SessionDirectory::path(const QString& name, bool mustExist)
{
    if (!isValidName(name))
        return QString();
    const QString path = entryPath(name);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_STORAGE, "Session \"" << name << "\" is a symbolic link, it is not used.");
        return QString();
    }
    if (mustExist && !info.isDir())
        return QString();
    return path;
}

bool SessionDirectory::generateName(const QString& prefix, const QString& counterFile, unsigned indexMax, QString& name)
{
    Counter counter(indexMax, counterFile);
    for (unsigned attempt = 0; attempt < indexMax; ++attempt) {
        const QString candidate = QStringLiteral("%1.%2").arg(prefix).arg(counter.next(), 3, 10, QLatin1Char('0'));
        if (!isValidName(candidate))
            return false;
        if (!hasEntry(entryPath(candidate))) {
            name = candidate;
            return true;
        }
        counter.advance();
    }
    return false;
}

QList<QString> SessionDirectory::names()
{
    // A session of no study is named with an empty prefix (".001"): it is
    // a session like any other, not a hidden entry.
    return baseDir().entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                               QDir::Name | QDir::IgnoreCase);
}

uint32_t SessionDirectory::inode(const QString& name)
{
    const QString directory = path(name, false);
    struct stat info;
    if (directory.isEmpty() || ::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return 0;
    return static_cast<uint32_t>(info.st_ino);
}

bool SessionDirectory::remove(const QString& name)
{
    const QString directory = path(name, false);
    if (directory.isEmpty())
        return false;
    bool result = true;
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo& file : files) {
        if (::unlink(QFile::encodeName(file.filePath()).constData()) != 0) {
            const int error = errno;
            NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE,
                       "Could not remove session file \"" << file.filePath() << "\": " << std::strerror(error));
            result = false;
        }
    }
    if (::rmdir(QFile::encodeName(directory).constData()) != 0) {
        const int error = errno;
        // Gone before (an empty session removed at its end, asked for
        // again): nothing failed, though nothing was removed either.
        if (error == ENOENT)
            NLOG_WARN(nivra::loggers::FILE_DATA_STORAGE,
                      "Session \"" << directory << "\" is gone already, there is nothing to remove.");
        else
            NLOG_FATAL(nivra::loggers::FILE_DATA_STORAGE,
                       "Could not remove session \"" << directory << "\": " << std::strerror(error));
        result = false;
    }
    return result;
}

} // namespace session
