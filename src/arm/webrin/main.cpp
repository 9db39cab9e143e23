/*
 * Runs the webrin service: the server lives in an inner block so that it is destroyed before the
 * application object, and the exit code stays 0 when start() returns false.
 */
#include "nivra/logging.h"
#include "system/programstartup.h"
#include "webrin/webrin.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    webrin::Webrin::registerResources();
    nivra_system::startUpService(QStringLiteral("webrin"), QStringLiteral("Webrin"));
    QCoreApplication app(argc, argv);

    int code = 0;
    {
        webrin::Webrin server;
        server.initialize();
        if (server.start()) {
            code = nivra_system::runEventLoop();
        } else {
            NLOG_INFO(nivra::loggers::EXIT, "Exiting application normally.");
        }
    }
    return code;
}
