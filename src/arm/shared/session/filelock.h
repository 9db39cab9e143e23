#pragma once

// An exclusive lock that several programs share, held from construction to
// destruction. It is a flock on a file named after the lock, so the kernel
// drops it when its holder dies and a crashed program never blocks the
// others; the file follows NIVRA_ROOT, so parallel tests never share it.

#include <QString>

namespace session {

// A lock file kept open by a holder that takes its lock often, so that
// taking the lock costs no open and close. It is opened (and created) when
// first used.
class LockFile
{
public:
    explicit LockFile(const QString& path);
    ~LockFile();

    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    const QString& path() const { return m_path; }
    // The open descriptor, or -1 (errno set) when it cannot be opened.
    int descriptor();

private:
    QString m_path;
    int m_fd = -1;
};

class FileLock
{
public:
    // Opens (creating it when missing) and locks the file at `path`; waits
    // while another holder has it.
    explicit FileLock(const QString& path);
    // Locks the kept-open `file`; the file stays open afterwards.
    explicit FileLock(LockFile& file);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_locked; }
    // Why the lock could not be taken ("" while it is held).
    const QString& errorString() const { return m_error; }

    // The lock file of the lock `name` in the directory `dir`.
    static QString lockPath(const QString& dir, const QString& name);

private:
    void lock(const QString& path);

    int m_fd = -1;
    bool m_ownsFd = true;
    bool m_locked = false;
    QString m_error;
};

} // namespace session
