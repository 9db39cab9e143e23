#include "support/requestflood.h"

#include "ipc/ipcmessage.h"

#include <zmq.hpp>

#include <cstring>
#include <vector>

namespace nivra_test {

namespace {

// Not a registered identity of any service.
const ipc::IPC_ORIGIN STRANGER = static_cast<ipc::IPC_ORIGIN>(0x5eed);

std::vector<char> wire(ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, std::size_t payload)
{
    std::vector<char> bytes(ipc::IPC_MESSAGE_HEADER_SIZE + payload, 'x');
    std::memcpy(bytes.data(), &id, sizeof(id));
    std::memcpy(bytes.data() + sizeof(id), &origin, sizeof(origin));
    return bytes;
}

} // namespace

RequestFlood::RequestFlood(const std::string& requests, ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, bool answeredOnly)
    : m_thread(&RequestFlood::run, this, requests, id, origin, answeredOnly)
{ }

RequestFlood::~RequestFlood()
{
    m_stop = true;
    m_thread.join();
}

void RequestFlood::run(std::string requests, ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, bool answeredOnly)
{
    const std::vector<char> messages[] = {wire(id, origin, 0), wire(id, STRANGER, 0),
                                          wire(id, origin, ipc::MAX_VARIABLE_REQUEST_PAYLOAD)};
    zmq::context_t context(1);
    zmq::socket_t socket(context, zmq::socket_type::push);
    socket.set(zmq::sockopt::linger, 0);
    // A service that reads no more lets the send wait; the flood still
    // looks at its stop flag now and then.
    socket.set(zmq::sockopt::sndtimeo, 100);
    socket.connect(requests);
    for (long long next = 0; !m_stop;) {
        const std::vector<char>& message = messages[answeredOnly ? 0 : next % 3];
        if (socket.send(zmq::buffer(message.data(), message.size()))) {
            ++next;
            m_sent = next;
        }
    }
}

} // namespace nivra_test
