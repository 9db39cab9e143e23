#pragma once

// An exclusive lock that several programs share, held from construction to
// destruction. It is a flock on a file named after the lock, so the kernel
// drops it when its holder dies and a crashed program never blocks the
// others; the file follows NIVRA_ROOT, so parallel tests never share it.

#include <QString>

namespace session {

class FileLock
{
public:
    // Opens (creating it when missing) and locks the file at `path`; waits
    // while another holder has it.
    explicit FileLock(const QString& path);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_locked; }
    // Why the lock could not be taken ("" while it is held).
    const QString& errorString() const { return m_error; }

    // The lock file of the lock `name` in the directory `dir`.
    static QString lockPath(const QString& dir, const QString& name);

private:
    int m_fd = -1;
    bool m_locked = false;
    QString m_error;
};

} // namespace session
