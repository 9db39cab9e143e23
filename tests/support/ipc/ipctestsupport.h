#pragma once

// A server and a client of the messaging in one test process, on the
// meltra endpoints below a fresh root.

#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/temproot.h"

#include <QList>
#include <QString>

#include <memory>
#include <string>

namespace ipc_test {

// A record of the size of the DSP configuration.
struct Config136
{
    uint8_t bytes[136];
};

void ensureApplication();

struct Endpoints
{
    std::string requests = ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA);
    std::string events = ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA);
    std::string responses = ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA);
};

// The server binds meltra's endpoints with a response endpoint for the GUI
// identity; the client connects as the GUI. Everything received is kept.
class IpcPair
{
public:
    explicit IpcPair(bool processEventsWhileWaiting = true);
    ~IpcPair();

    // Publishes `probe` until the client receives it (a publisher's first
    // messages are lost until the subscription has reached it).
    bool waitForSubscription(ipc::IPC_MSG probe);

    nivra_test::TempRoot root;
    Endpoints endpoints;
    std::unique_ptr<ipc::IpcServer> server;
    std::unique_ptr<ipc::IpcClient> client;
    QList<ipc::IpcMessage> requests;
    QList<ipc::IpcMessage> responses;
    QList<ipc::IpcMessage> events;
};

} // namespace ipc_test
