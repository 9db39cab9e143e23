// A messaging server in a process of its own for the tests: binds meltra's
// endpoints with a response endpoint for the GUI identity, answers every
// request with its own identifier and payload, and ends after answering
// IPC_MSG_DO_POWER_DOWN. Prints "serving" once bound, or "refused" and the
// error number when another process serves the endpoints.
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"

#include <zmq.hpp>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ipc::registerMetaTypes();
    ipc::IpcServer server;
    try {
        server.bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        server.addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_VANTEL,
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str());
    } catch (const zmq::error_t& e) {
        std::printf("refused %d\n", e.num());
        return 2;
    }
    QObject::connect(&server, &ipc::IpcServer::requestReceived, [&](const ipc::IpcMessage& request) {
        ipc::IpcMessage answer(request.getId(), server.getOwnOrigin());
        answer.payload() = request.getPayload();
        server.sendResponseMessage(request.getOrigin(), answer);
        if (request.getId() == ipc::IPC_MSG_DO_POWER_DOWN)
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    std::printf("serving\n");
    std::fflush(stdout);
    return app.exec();
}
