/*
 * Frames a program's main(): the root check and the process-wide set-up come first, then the event
 * loop, whose code main() returns. A refused root ends the process on the spot, while endpoints
 * that cannot be served become a code handed back to the caller.
 */
#include "system/programstartup.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/buildinfo.h"
#include "system/localtimezone.h"
#include "system/unixsignalhandler.h"
#include "system/versioninfo.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace nivra_system {

void refuseHostRoot()
{
    const QString refusal = nivra::hostRootRefusal();
    if (refusal.isEmpty())
        return;
    // Not logged: the log file would lie below the refused root.
    std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
    // _Exit() runs no exit handlers or static destructors and need not flush streams, hence the
    // flush before it.
    std::fflush(stderr);
    std::_Exit(EXIT_CODE_HOST_ROOT);
}

void startUpService(const QString& component, const QString& title)
{
    refuseHostRoot();
    if (nivra::isOffDevice())
        NLOG_INFO(nivra::loggers::NIVRA_SYSTEM,
                  (nivra::isInstrumentBuild() ? "Instrument build off-device" : "Off-device build")
                      << ": stand-ins replace the system clock, shutdown, reboot, mount and /sys; files below "
                      << nivra::sysRoot());
    LocalTimeZone::followRootLink();
    installDefaultSignalHandlers();
    // The codec is set before the version record is written, because opening that record converts
    // its path.
    setUtf8FileNameCodec();
    VersionInfo::createVersionFile(component, title, BuildInfo::version(), BuildInfo::buildDate(),
                                   BuildInfo::revision());
}

int endWithoutEndpoints(const char* logger, const char* program, const std::exception& error)
{
    NLOG_FATAL(logger, "Cannot serve the IPC endpoints (" << error.what() << "), is another " << program
                                                          << " running?");
    return EXIT_CODE_NO_ENDPOINTS;
}

int runEventLoop(const std::function<void()>& stopWork)
{
    UnixSignalHandler::attachToEventLoop();
    const int code = UnixSignalHandler::exec();
    // The default nullptr makes an empty function, and calling that would throw
    // std::bad_function_call.
    if (stopWork)
        stopWork();
    NLOG_INFO(nivra::loggers::EXIT, "Exiting application normally.");
    return code;
}

} // namespace nivra_system
