/*
 * Runs the Power Manager service: common start-up first, then the application's init and start,
 * then the event loop. A standard exception from init ends the process before start.
 */
#include "nivra/logging.h"
#include "system/programstartup.h"
#include "voltis/powermanagerapp.h"

#include <exception>

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("voltis"), QStringLiteral("Power Manager"));
    power_manager::PowerManagerApp app(argc, argv);
    try {
        app.init();
    } catch (const std::exception& error) {
        return nivra_system::endWithoutEndpoints(nivra::loggers::POWER_MANAGER, "voltis", error);
    }
    app.start();
    return nivra_system::runEventLoop();
}
