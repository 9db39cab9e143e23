#pragma once

#include <QString>
#include <QStringList>

#include <dirent.h>

namespace stovik {

// Entry types as the directory reading reports them; a regular file has
// this bit set.
constexpr unsigned char ENTRY_TYPE_REGULAR_FILE = 8;

void logDirectoryCloseFailure(const QString& directory);

// Appends to `names` the name of every entry of `directory` ("." and ".."
// included, in the order the directory delivers them) for which
// `predicate(name, type)` is true; `names` is not cleared. False when the
// directory cannot be opened, without a log: the caller knows what it
// means. Keeps no state, so any thread may use it.
template <typename PREDICATE_FN> bool entryList(const QString& directory, PREDICATE_FN predicate, QStringList& names)
{
    DIR* dir = ::opendir(directory.toUtf8().constData());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QString::fromUtf8(entry->d_name);
        if (predicate(name, entry->d_type))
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
