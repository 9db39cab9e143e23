#pragma once

#include "engine/ihandler.h"

#include <memory>
#include <string>

namespace brisko {

class BoostCommunicationServer;
class ICallback;
class IProtocolFactory;

// Serves the PC data-transfer protocol on a serial line: opens the tty
// itself (raw, 115200 8N1, as the line switch had it), parses the factory's
// initial bytes first and then what the line brings. When the line ends
// (end of file or an I/O error, as when the USB cable is pulled), cannot
// be opened, or its PC has sent no request for the idle time-out
// (PaldoConnection::IDLE_TIMEOUT_MS unless set) and holds no device lock,
// the consumer's end() runs, the callback's handlerFinished() is called
// once and the server deletes the handler; the service enrols a new one
// for the next selection. A cable stays in while the PC program on it has
// ended: only its silence gives the line back to the line switch then.
// Owns the factory; the callback is not owned.
class BoostSerialLineHandler : public IHandler
{
public:
    BoostSerialLineHandler(BoostCommunicationServer& server, const char* device, IProtocolFactory* factory,
                           const char* name, ICallback* callback);
    ~BoostSerialLineHandler() override;

    // Before start(); values below 1 leave the time-out as it is.
    void setIdleTimeout(int milliseconds);

    void start() override;
    void stop() override;

private:
    void finish();

    BoostCommunicationServer& m_server;
    std::string m_device;
    std::unique_ptr<IProtocolFactory> m_factory;
    std::string m_name;
    ICallback* m_callback;
    std::unique_ptr<class PaldoConnection> m_connection;
    int m_idleTimeoutMs;
    bool m_finished = false;
};

} // namespace brisko
