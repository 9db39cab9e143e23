/*
 * Takes an exclusive flock for the lifetime of an object, on a descriptor that is either opened
 * for that one lock or borrowed from a LockFile that keeps it open. Both FileLock constructors end
 * in lock(), which throws nothing itself and records the outcome in m_locked and m_error, so
 * isLocked() tells whether the lock is really held.
 */
#include "session/filelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace session {

namespace {

int openLockFile(const QString& path)
{
    // O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise keep
    // the lock held after this process closes it.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace

LockFile::LockFile(const QString& path)
    : m_path(path)
{
}

LockFile::~LockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int LockFile::descriptor()
{
    if (m_fd < 0)
        m_fd = openLockFile(m_path);
    return m_fd;
}

FileLock::FileLock(const QString& path)
{
    m_fd = openLockFile(path);
    lock(path);
}

FileLock::FileLock(LockFile& file)
    : m_ownsFd(false)
{
    m_fd = file.descriptor();
    lock(file.path());
}

void FileLock::lock(const QString& path)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("could not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // A signal handler can interrupt the wait with EINTR; that is retried, while another error
    // ends the attempt unlocked.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_error = QStringLiteral("could not lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    }
    m_locked = true;
}

FileLock::~FileLock()
{
    if (m_fd < 0)
        return;
    // Closing an owned descriptor gives up the lock with it; a borrowed one stays open in its
    // LockFile, so it needs an explicit unlock.
    if (m_ownsFd)
        ::close(m_fd);
    else if (m_locked)
        ::flock(m_fd, LOCK_UN);
}

QString FileLock::lockPath(const QString& dir, const QString& name)
{
    QString path = dir;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + QStringLiteral(".lock");
}

} // namespace session
