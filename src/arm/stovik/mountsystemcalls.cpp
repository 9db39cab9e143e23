/*
 * Passes mounts and unmounts to the system on the instrument and plays them out with renames and a
 * symbolic link elsewhere. The link itself is the mounted state: simulatedMount() moves the
 * directory aside and puts the link in its place, and simulatedUmount() undoes this where it finds
 * a link. Both results pass through recordResult(), which writes the call down and hands the
 * result and errno on unchanged.
 */
#include "stovik/mountsystemcalls.h"

#include "nivra/syspath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stovik {

const char* const MountSystemCalls::CALL_RECORD = "/var/lib/nivra-sim/mount.calls";

namespace {

void record(const QString& line)
{
    const QString path = nivra::sysPath(QString::fromLatin1(MountSystemCalls::CALL_RECORD));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

int recordResult(const QString& call, int result)
{
    // The file work in record() may change errno, so it is saved first and put back for the
    // caller, who reads the reason from it.
    const int error = errno;
    record(call + (result == 0 ? QStringLiteral(" ok")
                               : QStringLiteral(" failed: ") + QString::fromUtf8(std::strerror(error))));
    errno = error;
    return result;
}

int fail(int error)
{
    errno = error;
    return -1;
}

// Where a mount point's own directory waits while the stick is shown in
// its place.
QByteArray coveredPath(const QByteArray& target)
{
    // The name lies beside the mount point, so the rename stays within one directory: /r/update
    // waits as /r/.update.covered-by-mount.
    const QFileInfo info(QString::fromUtf8(target));
    return QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".covered-by-mount"));
}

int simulatedMount(const char* device, const char* dir)
{
    const QByteArray source = QFile::encodeName(nivra::sysPath(QString::fromUtf8(device)));
    const QByteArray target = QFile::encodeName(nivra::sysPath(QString::fromUtf8(dir)));
    struct stat status;
    // lstat() looks at the link itself; stat() would follow it to the stick's directory, and a
    // mount point in use would pass for a free one.
    if (lstat(target.constData(), &status) != 0)
        return -1;
    if (S_ISLNK(status.st_mode))
        return fail(EBUSY);
    if (!S_ISDIR(status.st_mode))
        return fail(ENOTDIR);
    if (stat(source.constData(), &status) != 0)
        return -1;
    if (!S_ISDIR(status.st_mode))
        return fail(ENOTBLK);

    // The mount point leads through the device node, so that a pulled stick
    // (its node gone) takes its files away from the mount point at once.
    const QByteArray covered = coveredPath(target);
    if (rename(target.constData(), covered.constData()) != 0)
        return -1;
    // Made absolute, because a relative link target is resolved from the directory that holds the
    // link, not from the working directory.
    const QByteArray node = QFile::encodeName(QFileInfo(QFile::decodeName(source)).absoluteFilePath());
    if (symlink(node.constData(), target.constData()) != 0) {
        // Bringing the directory back may overwrite errno, and the caller is to learn why
        // symlink() failed.
        const int error = errno;
        rename(covered.constData(), target.constData());
        return fail(error);
    }
    return 0;
}

int simulatedUmount(const char* dir)
{
    if (!dir || !*dir)
        return fail(ENOENT);
    const QByteArray target = QFile::encodeName(nivra::sysPath(QString::fromUtf8(dir)));
    struct stat status;
    if (lstat(target.constData(), &status) != 0)
        return -1;
    if (!S_ISLNK(status.st_mode))
        return fail(EINVAL);
    if (unlink(target.constData()) != 0)
        return -1;
    const QByteArray covered = coveredPath(target);
    // With no directory set aside to bring back, an empty one is made; without it the next mount
    // would fail at its lstat().
    if (rename(covered.constData(), target.constData()) != 0)
        mkdir(target.constData(), 0755);
    return 0;
}

} // namespace

int MountSystemCalls::mount(const char* device, const char* dir, const char* fileSystemType, unsigned long flags,
                            const char* options)
{
    // Mounting the host's disks from a program run off-device could do
    // real harm; only the instrument mounts for real.
    if (!nivra::isOffDevice())
        return ::mount(device, dir, fileSystemType, flags, options);
    const QString call = QStringLiteral("mount %1 %2 %3")
                             .arg(QString::fromUtf8(device), QString::fromUtf8(dir),
                                  (flags & MS_RDONLY) ? QStringLiteral("ro") : QStringLiteral("rw"));
    return recordResult(call, simulatedMount(device, dir));
}

int MountSystemCalls::umount(const char* dir)
{
    if (!nivra::isOffDevice())
        return ::umount(dir);
    return recordResult(QStringLiteral("umount %1").arg(QString::fromUtf8(dir)), simulatedUmount(dir));
}

} // namespace stovik
