#include "shared/logging.h"
#include "shared/programstartup.h"
#include "stovik/stovikapp.h"

#include <exception>

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("stovik"), QStringLiteral("Stovik"), QStringLiteral("T4719_1.3"));
    stovik::StovikApp app(argc, argv);
    try {
        app.initialize();
    } catch (const std::exception& error) {
        // Most often another stovik already serves the endpoints.
        NLOG_FATAL(nivra::loggers::USB_UPDATE, "Cannot start the USB stick service: " << error.what());
        return 2;
    }
    return nivra_system::runEventLoop();
}
