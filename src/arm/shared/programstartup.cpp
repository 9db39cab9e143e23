/*
 * Brackets the life of a program: startUpService() prepares the process before the application
 * object is created, and runEventLoop() needs that object to exist. The two share no state here.
 */
#include "shared/programstartup.h"

#include "shared/buildinfo.h"
#include "shared/logging.h"
#include "shared/syspath.h"
#include "shared/unixsignalhandler.h"
#include "shared/versioninfo.h"

#include <QCoreApplication>

namespace nivra_system {

void startUpService(const QString& component, const QString& title)
{
    if (nivra::isOffDevice())
        NLOG_INFO(nivra::loggers::NIVRA_SYSTEM,
                  (nivra::isInstrumentBuild() ? "Instrument build off-device" : "Off-device build")
                      << ": stand-ins replace the system clock, shutdown, reboot, mount and /sys; files below "
                      << nivra::sysRoot());
    installDefaultSignalHandlers();
    setUtf8FileNameCodec();
    VersionInfo::createVersionFile(component, title, BuildInfo::version(), BuildInfo::buildDate(),
                                   BuildInfo::revision());
}

int runEventLoop()
{
    // exec() blocks until the loop ends, so the signal handling has to be attached before it.
    UnixSignalHandler::attachToEventLoop();
    const int code = QCoreApplication::exec();
    NLOG_INFO(nivra::loggers::EXIT, "Exiting application normally.");
    return code;
}

} // namespace nivra_system
