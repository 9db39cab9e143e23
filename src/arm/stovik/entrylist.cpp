/*
 * Supplies the non-template half of the directory listing: entryType settles what kind each entry
 * is, and the predicates decide from name and kind whether entryList keeps it.
 */
#include "stovik/entrylist.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace stovik {

void logDirectoryCloseFailure(const QString& directory)
{
    NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to close directory: " << directory.toStdString());
}

unsigned char entryType(DIR* dir, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat info = {};
    if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    // IFTODT turns the mode's file type bits into the matching DT_ value, so S_IFREG compares
    // equal to ENTRY_TYPE_REGULAR_FILE.
    return static_cast<unsigned char>(IFTODT(info.st_mode));
}

bool isRegularFile(const QString&, unsigned char type)
{
    return type == ENTRY_TYPE_REGULAR_FILE;
}

bool isFirmwarePackage(const QString& name, unsigned char type)
{
    // Keeps "a4719_firmware_1.zip" but not "4719_firmware_1.ZIP".
    return isRegularFile(name, type) && name.contains(QLatin1String("4719_firmware_")) &&
           (name.endsWith(QLatin1String(".bin")) || name.endsWith(QLatin1String(".zip")));
}

bool RegularFileWithExtensionPredicate::operator()(const QString& name, unsigned char type) const
{
    return isRegularFile(name, type) && name.endsWith(extension);
}

} // namespace stovik
