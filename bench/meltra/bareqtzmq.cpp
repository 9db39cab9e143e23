// The least a program of this system is: a Qt event loop and a ZeroMQ
// context with one bound socket watched by a notifier. Its resident memory
// is the floor the services' own figures are measured against.
//
// Usage: bareqtzmq <directory for the socket>
#include <zmq.hpp>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    zmq::context_t context(1);
    zmq::socket_t events(context, zmq::socket_type::pub);
    events.bind("ipc://" + std::string(argv[1]) + "/bare-events");
    QSocketNotifier notifier(int(events.get(zmq::sockopt::fd)), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&events] { (void)events.get(zmq::sockopt::events); });
    return app.exec();
}
