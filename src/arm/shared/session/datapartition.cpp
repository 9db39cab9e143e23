/*
 * Remounts the data partition and reports its space in the units of statvfs. Off-device both calls
 * change their behaviour: the remount only reports success, and the space can be replaced by a
 * value from the environment.
 */
#include "session/datapartition.h"

#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QByteArray>
#include <QDir>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace session {

unsigned long DataPartition::remountFlags()
{
    return MS_REMOUNT | MS_SILENT | MS_RELATIME;
}

bool DataPartition::remount()
{
    if (nivra::isOffDevice()) {
        // Another machine's partitions are never remounted.
        NLOG_DEBUG(nivra::loggers::FILE_DATA_STORAGE, "Remount of " << DEVICE << " skipped off-device.");
        return true;
    }
    const QByteArray target = nivra::Common::BASE_DIR.toLocal8Bit();
    return ::mount(DEVICE, target.constData(), FILE_SYSTEM, remountFlags(), nullptr) == 0;
}

bool DataPartition::querySpace(DataPartitionSpace& space)
{
    const QString base = nivra::sysPath(nivra::Common::BASE_DIR);
    // On the instrument the variable is not even read, so it cannot distort the real figures
    // there.
    const QByteArray override = nivra::isOffDevice() ? qgetenv(FREE_BYTES_VARIABLE) : QByteArray();
    if (override == "fail")
        return false;
    struct statvfs info;
    const QByteArray path = base.toLocal8Bit();
    bool asked = ::statvfs(path.constData(), &info) == 0;
    // Off-device the relocated data directory may not exist yet.
    if (!asked && nivra::isOffDevice() && QDir().mkpath(base))
        asked = ::statvfs(path.constData(), &info) == 0;
    if (!asked)
        return false;
    space.blockSize = info.f_bsize;
    space.fragmentSize = info.f_frsize;
    space.totalBlocks = info.f_blocks;
    space.freeBlocks = info.f_bfree;
    space.availableBlocks = info.f_bavail;

    bool ok = false;
    const qulonglong forced = override.isEmpty() ? 0 : override.toULongLong(&ok);
    // Unset or non-numeric text leaves `ok` false and the real figures stand. For example, 100
    // blocks of 4096 bytes with 40 free are 245760 bytes used; forcing 1000 gives a total of
    // 246760 in units of one byte.
    if (ok) {
        // Keep "used" as it is and make exactly `forced` bytes available.
        const uint64_t used = space.fragmentSize * space.totalBlocks - space.blockSize * space.freeBlocks;
        space.blockSize = 1;
        space.fragmentSize = 1;
        space.availableBlocks = forced;
        space.freeBlocks = forced;
        space.totalBlocks = used + forced;
    }
    return true;
}

} // namespace session
