#pragma once

// A client that floods one service's request endpoint from a thread of its
// own, as fast as the socket takes them, until it is destroyed. In turn it
// sends a request of `id` from `origin` (an identity the service answers,
// whose answers nobody collects here), the same from an identity the
// service does not know, and the same with a 64 KiB payload; or, with
// `answeredOnly`, only the first.

#include "ipc/ipcmsg.h"
#include "ipc/ipcorigin.h"

#include <atomic>
#include <string>
#include <thread>

namespace nivra_test {

class RequestFlood
{
public:
    RequestFlood(const std::string& requests, ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, bool answeredOnly = false);
    ~RequestFlood();

    RequestFlood(const RequestFlood&) = delete;
    RequestFlood& operator=(const RequestFlood&) = delete;

    // Requests handed to the socket so far.
    long long sent() const { return m_sent; }

private:
    void run(std::string requests, ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, bool answeredOnly);

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_sent{0};
    std::thread m_thread;
};

} // namespace nivra_test
