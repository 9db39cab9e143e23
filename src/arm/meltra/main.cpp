#include "meltra/meltraapp.h"
#include "nivra/logging.h"
#include "system/programstartup.h"

#include <exception>

namespace {

// meltra cannot serve without its endpoints; the supervisor starts it again.
constexpr int EXIT_CODE_NO_ENDPOINTS = 2;

} // namespace

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("meltra"), QStringLiteral("Meltra"));
    meltra::MeltraApp app(argc, argv);
    try {
        app.initialize();
    } catch (const std::exception& e) {
        NLOG_FATAL(nivra::loggers::MELTRA_APP,
                   "Cannot serve the IPC endpoints (" << e.what() << "), is another meltra running?");
        return EXIT_CODE_NO_ENDPOINTS;
    }
    app.start();
    return nivra_system::runEventLoop();
}
