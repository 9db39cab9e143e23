// The start-up skeleton of every service program: signal handlers, UTF-8
// file names, version record, application object, singletons in order, one
// event loop, singletons released in reverse order.
#include "nivra/logging.h"
#include "shared/initsingleton.h"
#include "system/programstartup.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <cstdio>

namespace {

class Service;
typedef shared::InitSingletonT<Service> BASE_InitSingleton_OF_Service;

class Service : public QObject, public BASE_InitSingleton_OF_Service
{
public:
    Service() { NLOG_INFO("skeleton_logger", "Service created"); }
    ~Service() override { NLOG_INFO("skeleton_logger", "Service released"); }
};

} // namespace

int main(int argc, char** argv)
{
    nivra_system::startUpService(QStringLiteral("skeleton"), QStringLiteral("Skeleton Program"));
    QCoreApplication app(argc, argv);
    Service::createInstance();
    // Tells a test that the loop runs and signals will be handled.
    QTimer::singleShot(0, [] {
        std::printf("READY\n");
        std::fflush(stdout);
    });
    const int code = nivra_system::runEventLoop();
    Service::reset();
    return code;
}
