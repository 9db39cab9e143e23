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
        // Most often another voltis already serves the endpoints.
        NLOG_FATAL(nivra::loggers::POWER_MANAGER, "The power service could not start: " << error.what());
        return 2;
    }
    app.start();
    return nivra_system::runEventLoop();
}
