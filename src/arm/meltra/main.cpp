#include "meltra/meltraapp.h"
#include "system/programstartup.h"

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("meltra"), QStringLiteral("Meltra"));
    meltra::MeltraApp app(argc, argv);
    app.initialize();
    app.start();
    return nivra_system::runEventLoop();
}
