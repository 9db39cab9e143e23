#pragma once

#include <QString>

namespace nivra_system {

// Removal of stored files and directories, each followed by a file-system
// sync so that what was removed stays removed after a power loss.
class SystemFileHandler
{
public:
    static void removeFile(const QString& path);
    static void deleteDirectory(const QString& path);
    static void deleteDirectoryFiles(const QString& path);
    // Removes the subdirectories of `parent` (one level deep, with their
    // files) except the one named `keep`.
    static void deleteDirectoryRecursively(const QString& parent, const QString& keep);

private:
    static void removeFiles(const QString& path, bool removeDirectory);
};

} // namespace nivra_system
