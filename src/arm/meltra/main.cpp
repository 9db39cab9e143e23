/*
 * Starts the service: initialize() must succeed before start() and the event loop, and an
 * exception from it becomes the process's exit status instead.
 */
#include "meltra/meltraapp.h"
#include "nivra/logging.h"
#include "system/programstartup.h"

#include <exception>

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("meltra"), QStringLiteral("Meltra"));
    meltra::MeltraApp app(argc, argv);
    try {
        app.initialize();
    } catch (const std::exception& e) {
        return nivra_system::endWithoutEndpoints(nivra::loggers::MELTRA_APP, "meltra", e);
    }
    app.start();
    return nivra_system::runEventLoop();
}
