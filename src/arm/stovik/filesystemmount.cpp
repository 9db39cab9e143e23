#include "stovik/filesystemmount.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "stovik/commandrunner.h"
#include "stovik/mountsystemcalls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace stovik {

namespace {

constexpr int MOUNT_PASSES = 3;
// A freshly plugged stick may still be settling: each pass is followed by
// this pause (also the one that succeeded).
constexpr useconds_t PASS_PAUSE_US = 500000;
// A stop of the service is looked at this often during that pause.
constexpr useconds_t PAUSE_STEP_US = 50000;
// The traditional magic value of mount(2)'s flags word.
constexpr unsigned long MOUNT_MAGIC = 0xC0ED0000ul;
const char* const MOUNT_OPTIONS = "flush,utf8";

} // namespace

FileSystemMount::FileSystemMount(unsigned long flags)
    : mountFlags(flags), mounted(false), deviceBase(QStringLiteral("/dev/sda")), fileSystemType(QStringLiteral("vfat"))
{ }

FileSystemMount::~FileSystemMount()
{
    try {
        if (mounted)
            umount();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool FileSystemMount::mountDevice(const char* device, const char* dir)
{
    return stovik::MountSystemCalls::mount(device, dir, fileSystemType.toUtf8().constData(), mountFlags | MOUNT_MAGIC,
                                           MOUNT_OPTIONS) == 0;
}

bool FileSystemMount::mount(const char* dir)
{
    if (mounted)
        return true;
    for (int pass = 0; pass < MOUNT_PASSES; ++pass) {
        for (const char* suffix : {"1", ""}) {
            const QString device = QStringLiteral("%1%2").arg(deviceBase, QString::fromLatin1(suffix));
            if (mountDevice(device.toUtf8().constData(), dir)) {
                mounted = true;
                mountedDevice = device;
                mountPoint = QString::fromUtf8(dir);
                break;
            }
        }
        // A stop of the service cuts the passes short: the job ends within
        // the service's teardown wait, and the stick is not named as one
        // that cannot be mounted.
        for (useconds_t paused = 0; paused < PASS_PAUSE_US && !CommandRunner::stopping(); paused += PAUSE_STEP_US)
            usleep(PAUSE_STEP_US);
        if (mounted)
            return true;
        if (CommandRunner::stopping())
            return false;
    }
    NLOG_ERROR(nivra::loggers::FILE_SYSTEM_MOUNT,
               "Failed to mount " << dir << " to " << deviceBase << " or " << deviceBase << "1");
    return false;
}

bool FileSystemMount::umountUsbStorage(const char* dir)
{
    if (stovik::MountSystemCalls::umount(dir) == 0)
        return true;
    const int error = errno;
    NLOG_ERROR(nivra::loggers::FILE_SYSTEM_MOUNT, "Failed to umount " << dir << ": " << std::strerror(error));
    return false;
}

bool FileSystemMount::umount()
{
    const QByteArray dir = mountPoint.toUtf8();
    const QByteArray device = mountedDevice.toUtf8();
    bool result = false;
    if (!umountUsbStorage(dir.constData()))
        NLOG_ERROR(nivra::loggers::FILE_SYSTEM_MOUNT, "Failed to unmount first time.");
    else if (!mountDevice(device.constData(), dir.constData()))
        logRemountFailure(device.constData(), dir.constData(), errno);
    else if (!umountUsbStorage(dir.constData()))
        NLOG_ERROR(nivra::loggers::FILE_SYSTEM_MOUNT, "Failed to unmount second time.");
    else
        result = true;
    mountPoint.clear();
    mountedDevice.clear();
    mounted = false;
    return result;
}

void FileSystemMount::logRemountFailure(const char* device, const char* dir, int error)
{
    // A stick pulled out during its job takes its device node with it: the
    // failure is expected then, nothing for a maintainer to look at.
    struct stat node = {};
    if (::stat(nivra::sysPath(device).c_str(), &node) != 0 && errno == ENOENT)
        NLOG_WARN(nivra::loggers::FILE_SYSTEM_MOUNT,
                  "Failed to mount again while unmounting. The stick was pulled out: " << device << " is gone ("
                                                                                       << std::strerror(error) << ").");
    else
        NLOG_ERROR(nivra::loggers::FILE_SYSTEM_MOUNT, "Failed to mount again while unmounting. Mounting "
                                                          << device << " on " << dir << ": " << std::strerror(error));
}

bool FileSystemMount::releaseLeftOverMount(const char* dir)
{
    if (stovik::MountSystemCalls::umount(dir) == 0) {
        NLOG_WARN(nivra::loggers::FILE_SYSTEM_MOUNT, "Released a mount left on " << dir << ".");
        return true;
    }
    // EINVAL: nothing is mounted there; ENOENT: no mount point to hold one.
    const int error = errno;
    if (error != EINVAL && error != ENOENT)
        NLOG_ERROR(nivra::loggers::FILE_SYSTEM_MOUNT,
                   "Failed to release a mount left on " << dir << ": " << std::strerror(error));
    return false;
}

} // namespace stovik
