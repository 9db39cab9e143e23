/*
 * Replaces files through a QSaveFile, whose temporary takes the target's name only in commit().
 * Both public overloads share one routine, which orders the steps as permissions, content, sync,
 * rename and directory sync.
 */
#include "nivra/atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace nivra {

void syncDirectory(const QString& directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

// A null `permissions` leaves the choice to QSaveFile.
bool writeAtomically(const QString& path, const QByteArray& content, const QFileDevice::Permissions* permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions && !file.setPermissions(*permissions)) {
        file.cancelWriting();
        return false;
    }
    // Catches a short write as well as the -1 of a failed one.
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    // flush() hands Qt's buffer to the kernel and fsync() pushes it to the disk; done after the
    // rename, a power loss could leave the new name on incomplete content.
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& content)
{
    return writeAtomically(path, content, nullptr);
}

bool writeFileAtomically(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
{
    return writeAtomically(path, content, &permissions);
}

} // namespace nivra
