/*
 * Starts the stick service before building the application, turns an exception from initialize()
 * into the exit code, and otherwise runs the event loop with stopServices() as its callback.
 */
#include "nivra/logging.h"
#include "stovik/stovikapp.h"
#include "system/programstartup.h"

#include <exception>

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("stovik"), QStringLiteral("Stovik"));
    stovik::StovikApp app(argc, argv);
    try {
        app.initialize();
    } catch (const std::exception& e) {
        return nivra_system::endWithoutEndpoints(nivra::loggers::USB_UPDATE, "stovik", e);
    }
    return nivra_system::runEventLoop([&app] { app.stopServices(); });
}
