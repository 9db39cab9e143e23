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
// (end of file or an I/O error, as when the USB cable is pulled) or cannot
// be opened, the consumer's end() runs, the callback's handlerFinished() is
// called once and the server deletes the handler; the service enrols a new
// one for the next selection. Owns the factory; the callback is not owned.
class BoostSerialLineHandler : public IHandler
{
public:
    BoostSerialLineHandler(BoostCommunicationServer& server, const char* device, IProtocolFactory* factory,
                           const char* name, ICallback* callback);
    ~BoostSerialLineHandler() override;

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
    bool m_finished = false;
};

} // namespace brisko
