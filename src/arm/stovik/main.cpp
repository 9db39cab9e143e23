#include "nivra/logging.h"
#include "stovik/stovikapp.h"
#include "system/programstartup.h"

#include <exception>

namespace {

// stovik cannot serve without its endpoints; the supervisor starts it again.
constexpr int EXIT_CODE_NO_ENDPOINTS = 2;

} // namespace

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("stovik"), QStringLiteral("Stovik"));
    stovik::StovikApp app(argc, argv);
    try {
        app.initialize();
    } catch (const std::exception& e) {
        NLOG_FATAL(nivra::loggers::USB_UPDATE,
                   "Cannot serve the IPC endpoints (" << e.what() << "), is another stovik running?");
        return EXIT_CODE_NO_ENDPOINTS;
    }
    return nivra_system::runEventLoop();
}
