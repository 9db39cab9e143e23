#include "images/imageresources.h"
#include "nivra/logging.h"
#include "system/programstartup.h"
#include "system/unixsignalhandler.h"
#include "vantel/nivracoreapplication.h"

#include <QCursor>

#include <exception>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Window surfaces and long texts come and go as screens open and close.
    // The C library would raise its threshold for mapping large blocks with
    // each such block freed and then keep them in the heap, where a freed
    // one stays resident; a fixed threshold gives each back when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    // The application object opens its endpoints below the root already.
    nivra_system::refuseHostRoot();
    // Making the application object takes a while (the platform, the
    // fonts): a stop that comes meanwhile waits in the pipe for the loop
    // instead of ending the program without its exit line.
    nivra_system::installDefaultSignalHandlers();
    nivra_ui::ensureImageResources();
    try {
        nivra_ui::NivraCoreApplication app(argc, argv);
        // Qt 5 reads tr() sources as UTF-8 already.
        nivra_system::startUpService(QStringLiteral("vantel"), QStringLiteral("Vantel"));
        nivra_system::UnixSignalHandler::attachToEventLoop();
        if (qgetenv("SHOW_CURSOR") != "1")
            QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        const int result = app.run();
        NLOG_INFO(nivra::loggers::EXIT, "Exiting application normally.");
        return result;
    } catch (const std::exception& e) {
        return nivra_system::endWithoutEndpoints(nivra::loggers::VANTEL, "vantel", e);
    }
}
