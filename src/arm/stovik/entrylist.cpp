#include "stovik/entrylist.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"

namespace stovik {

void logDirectoryCloseFailure(const QString& directory)
{
    NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to close directory: " << directory.toStdString());
}

bool isRegularFile(const QString&, unsigned char type)
{
    return (type & ENTRY_TYPE_REGULAR_FILE) != 0;
}

bool isFirmwarePackage(const QString& name, unsigned char type)
{
    return isRegularFile(name, type) && name.contains(QLatin1String("4719_firmware_")) &&
           (name.endsWith(QLatin1String(".bin")) || name.endsWith(QLatin1String(".zip")));
}

bool RegularFileWithExtensionPredicate::operator()(const QString& name, unsigned char type) const
{
    return isRegularFile(name, type) && name.endsWith(extension);
}

} // namespace stovik
