#include "programstartup.h"

#include "buildinfo.h"
#include "logging.h"
#include "unixsignalhandler.h"
#include "versioninfo.h"

#include <QCoreApplication>

namespace nivra_system {

void startUpService(const QString& component, const QString& title, const QString& version)
{
    installDefaultSignalHandlers();
    setUtf8FileNameCodec();
    VersionInfo::createVersionFile(component, title, version.isEmpty() ? BuildInfo::version() : version,
                                   BuildInfo::buildDate(), BuildInfo::revision());
}

int runEventLoop()
{
    UnixSignalHandler::attachToEventLoop();
    const int code = QCoreApplication::exec();
    NLOG_INFO("exit_logger", "Exiting application normally.");
    return code;
}

} // namespace nivra_system
