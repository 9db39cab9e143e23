/*
 * Runs the service: common start-up, application set-up, then the event loop, whose result becomes
 * the exit status. Any command-line argument just prints the usage text and ends with -1.
 */
#include "brisko/briskoapp.h"
#include "nivra/logging.h"
#include "system/programstartup.h"

#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

void printUsage()
{
    std::fputs("Supported environment variables (set to 1 to enable the feature): \n"
               "\tSERIAL_LINE_HEX_DUMP_TRACE -> show serial line hex dump trace\n"
               "\tTCP_HEX_DUMP_TRACE         -> show TCP hex dump trace\n",
               stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        printUsage();
        return -1;
    }
    nivra_system::startUpService(QStringLiteral("brisko"), QStringLiteral("Brisko"));
    brisko::BriskoApp app(argc, argv);
    try {
        app.initialize();
    } catch (const std::exception& e) {
        return nivra_system::endWithoutEndpoints(nivra::loggers::BRISKO_APP, "brisko", e);
    }
    // The timer needs an event loop to fire, so this only queues the delayed part; a failed
    // initialize has already returned above.
    QTimer::singleShot(brisko::BriskoApp::DELAYED_INITIALIZATION_MSEC, &app, &brisko::BriskoApp::delayedInitialize);
    app.start();
    return nivra_system::runEventLoop();
}
