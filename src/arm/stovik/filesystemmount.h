#pragma once

#include <QString>

namespace stovik {

// The mount of the memory stick for the length of one job: the first SCSI
// disk's first partition, else the whole disk, as FAT, on a directory that
// must exist. The destructor releases a mount the object still holds, so a
// job that ends early leaves none behind. Used by one thread; no lock.
class FileSystemMount
{
public:
    // `flags`: MS_RDONLY (1) for read-only, 0 for read-write; they apply
    // to every mount the object makes.
    explicit FileSystemMount(unsigned long flags);
    ~FileSystemMount();

    FileSystemMount(const FileSystemMount&) = delete;
    FileSystemMount& operator=(const FileSystemMount&) = delete;

    // Tries the partition, then the whole disk, in up to three passes half
    // a second apart; true when mounted (at once, with no call, when this
    // object already holds a mount, whatever `dir`).
    bool mount(const char* dir);
    // Releases the mount (unmount, mount again, unmount: the second mount
    // makes the file system write back what it still holds); true when
    // every step worked. Not mounted afterwards in any case.
    bool umount();
    // One unmount of `dir`; logs a failure.
    bool umountUsbStorage(const char* dir);
    // One mount of `device` on `dir` with this object's flags; no log.
    bool mountDevice(const char* device, const char* dir);

    // Unmounts whatever is mounted on `dir` without being held by any
    // object: a mount outlives the process that made it, and one left by a
    // stovik that was killed would make every later mount there fail
    // (EBUSY) until the next boot. True when a mount was released; nothing
    // mounted there is no failure and logs nothing.
    static bool releaseLeftOverMount(const char* dir);

    // Empty when not mounted.
    const QString& getMountPoint() const { return mountPoint; }

private:
    // At WARN when the device is gone, else at ERROR; `error` is the
    // mount's errno.
    static void logRemountFailure(const char* device, const char* dir, int error);

    QString mountedDevice;
    QString mountPoint;
    unsigned long mountFlags;
    bool mounted;
    const QString deviceBase;
    const QString fileSystemType;
};

} // namespace stovik
