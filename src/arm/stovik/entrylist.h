#pragma once

#include <QString>
#include <QStringList>

#include <dirent.h>

namespace stovik {

// A regular file's entry type as the directory reading reports it. Only
// regular files are packages or copied: a link or a socket on a stick
// could lead a command to a FIFO or a device that never ends.
constexpr unsigned char ENTRY_TYPE_REGULAR_FILE = DT_REG;

void logDirectoryCloseFailure(const QString& directory);

// The type of `entry` of the open directory `dir`: as the directory gives
// it, or where it gives none (some file systems never do) as lstat finds
// it; a link is a link whatever it leads to. DT_UNKNOWN when lstat fails.
unsigned char entryType(DIR* dir, const dirent& entry);

// Appends to `names` the name of every entry of `directory` ("." and ".."
// included, in the order the directory delivers them) for which
// `predicate(name, type)` is true, `type` as entryType gives it; `names`
// is not cleared. False when the directory cannot be opened, without a
// log: the caller knows what it means. Keeps no state, so any thread may
// use it.
template <typename PREDICATE_FN> bool entryList(const QString& directory, PREDICATE_FN predicate, QStringList& names)
{
    DIR* dir = ::opendir(directory.toUtf8().constData());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QString::fromUtf8(entry->d_name);
        if (predicate(name, entryType(dir, *entry)))
            names.append(name);
    }
    if (::closedir(dir) != 0)
        logDirectoryCloseFailure(directory);
    return true;
}

// A firmware package: a regular file whose name holds the marker anywhere
// and ends in ".bin" or ".zip" (case matters).
bool isFirmwarePackage(const QString& name, unsigned char type);
bool isRegularFile(const QString& name, unsigned char type);

// A regular file whose name ends with the extension given at construction
// (case matters).
class RegularFileWithExtensionPredicate
{
public:
    explicit RegularFileWithExtensionPredicate(const QString& extension) : extension(extension) { }
    bool operator()(const QString& name, unsigned char type) const;

private:
    QString extension;
};

} // namespace stovik
