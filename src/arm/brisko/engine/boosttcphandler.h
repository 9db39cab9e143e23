#pragma once

#include "engine/ihandler.h"

#include <memory>

namespace brisko {

class BoostCommunicationServer;
class IProtocolFactory;

// Accepts PC connections on a TCP port (SO_REUSEADDR, all interfaces) and
// serves each with a consumer of the factory (owned by the handler).
//
// `maxConnections` is the most connections served at once (the service
// gives 3): one beyond is accepted, told nothing and closed at once, with a
// WARN line, so that a PC sees at once that the instrument is busy instead
// of waiting in the backlog. 0 is taken as 1.
//
// A connection that sends no request for the idle time-out
// (PaldoConnection::IDLE_TIMEOUT_MS unless set) is closed unless it holds
// the device lock, so that silent peers, or PCs that left the network
// without closing, free their slots.
class BoostTcpHandler : public IHandler
{
public:
    // Binds now; port 0 binds a free port (see port()). A port that cannot
    // be bound is logged and the handler serves nothing.
    BoostTcpHandler(BoostCommunicationServer& server, short port, IProtocolFactory* factory,
                    unsigned short maxConnections);
    ~BoostTcpHandler() override;

    // For the connections accepted from then on; values below 1 leave the
    // time-out as it is.
    void setIdleTimeout(int milliseconds);

    void start() override;
    void stop() override;

    // The bound port; 0 when binding failed.
    unsigned short port() const;
    // Connections being served (server thread).
    int connectionCount() const;

private:
    struct Private;
    void accept();

    std::unique_ptr<Private> d;
};

} // namespace brisko
