#pragma once

#include "engine/iserver.h"

#include <functional>
#include <memory>

namespace boost {
namespace asio {
class io_context;
}
} // namespace boost

namespace brisko {

// The engine's server on Boost.Asio: one thread (the caller of run()) serves
// every enrolled handler and calls the consumers, one call at a time. It
// owns what is enrolled; handlers that have ended are deleted on its thread.
class BoostCommunicationServer : public IServer
{
public:
    BoostCommunicationServer();
    ~BoostCommunicationServer() override;

    BoostCommunicationServer(const BoostCommunicationServer&) = delete;
    BoostCommunicationServer& operator=(const BoostCommunicationServer&) = delete;

    void enroll(IHandler* handler) override;
    void run() override;
    void stop() override;

    // Runs at every stop(), on the stopping thread, before the server
    // stops: ends what a consumer waits for outside the server (another
    // program's answer), which the server itself cannot interrupt. Set
    // before run().
    void setStopHook(std::function<void()> hook);

    // For the handlers.
    boost::asio::io_context& context();
    // A handler that has ended for good; deleted later on the server's
    // thread (call it from there).
    void retire(IHandler* handler);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace brisko
