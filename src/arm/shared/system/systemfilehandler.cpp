/*
 * Deletes files and directories without giving callers a result; every path through it ends in
 * sync(), even when nothing was removed. deleteDirectory() and deleteDirectoryFiles() share
 * removeFiles() and differ only in whether the directory itself goes too.
 */
#include "system/systemfilehandler.h"

#include "nivra/logging.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace nivra_system {

void SystemFileHandler::removeFile(const QString& path)
{
    QFile::remove(path);
    sync();
}

void SystemFileHandler::removeFiles(const QString& path, bool removeDirectory)
{
    // QDir takes an empty path as the current directory, whose files would otherwise be deleted.
    if (path.isEmpty()) {
        NLOG_WARN(nivra::loggers::MEMORY_SCREEN, "Empty parent directory specified when deleting files");
        sync();
        return;
    }
    QDir dir(path, QStringLiteral("*"), QDir::Name, QDir::Files | QDir::NoSymLinks);
    for (const QString& entry : dir.entryList())
        dir.remove(entry);
    if (removeDirectory) {
        // The name is read before cdUp(), after which dirName() would give the parent's. rmdir()
        // removes only an empty directory, so one that still holds a subdirectory stays.
        const QString name = dir.dirName();
        if (dir.cdUp())
            dir.rmdir(name);
    }
    sync();
}

void SystemFileHandler::deleteDirectory(const QString& path)
{
    removeFiles(path, true);
}

void SystemFileHandler::deleteDirectoryFiles(const QString& path)
{
    removeFiles(path, false);
}

void SystemFileHandler::deleteDirectoryRecursively(const QString& parent, const QString& keep)
{
    if (parent.isEmpty()) {
        NLOG_WARN(nivra::loggers::MEMORY_SCREEN, "Empty parent directory specified when deleting subdirectories");
        sync();
        return;
    }
    QDir dir(parent);
    // Names that begin with a dot are sub-directories all the same.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name == keep)
            continue;
        QDir sub(dir.filePath(name));
        for (const QString& file : sub.entryList(QDir::Files | QDir::Hidden))
            QFile::remove(sub.filePath(file));
        dir.rmdir(dir.filePath(name));
    }
    sync();
}

} // namespace nivra_system
