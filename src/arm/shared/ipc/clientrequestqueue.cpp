/*
 * Keeps each client's waiting requests in a queue of its own and serves the clients in rotation.
 * push files a request under its origin or refuses it, and take serves the client at the front of
 * m_turns. The client just served stays in m_lastServed, outside m_turns, until the next take puts
 * it at the back if it still has requests.
 */
#include "ipc/clientrequestqueue.h"

#include "nivra/logging.h"

#include <algorithm>

namespace ipc {

// A bound below 1 would refuse every request, so it is raised to 1.
ClientRequestQueue::ClientRequestQueue(const char* logger, int maxPerClient)
    : m_logger(logger), m_maxPerClient(std::max(1, maxPerClient))
{
    m_clock.start();
}

ClientRequestQueue::~ClientRequestQueue()
{
    try {
        const qint64 now = m_clock.elapsed();
        for (auto client = m_clients.begin(); client != m_clients.end(); ++client)
            writeCount(static_cast<IPC_ORIGIN>(client.key()), *client, now);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

bool ClientRequestQueue::push(const IpcMessage& request)
{
    const IPC_ORIGIN origin = request.getOrigin();
    Client& client = m_clients[origin];
    const qint64 now = m_clock.elapsed();
    const int waiting = int(client.requests.size());
    // Only requests not yet taken count: with a bound of 16, the 17th is refused while 16 wait.
    if (waiting >= m_maxPerClient) {
        const RefusalRun::Line line = client.refused.refuse(now, m_reportIntervalMsec);
        if (line == RefusalRun::Line::Opening)
            NLOG_WARN(m_logger, "Requests from " << toString(origin) << " are refused: " << waiting
                                                 << " are already waiting.");
        else if (line == RefusalRun::Line::Count)
            writeCount(origin, client, now);
        return false;
    }
    // A client that has caught up has stopped flooding: its run of
    // refusals is over.
    if (waiting == 0 && client.refused.caughtUp(now, m_reportIntervalMsec) == RefusalRun::Line::Count)
        writeCount(origin, client, now);
    // The client served last is left to take(), which adds it if it has requests by then. Adding
    // it here too would list it twice, and its second turn could find an empty queue.
    if (waiting == 0 && m_lastServed != origin)
        m_turns.push_back(origin);
    client.requests.push_back(request);
    ++m_size;
    return true;
}

void ClientRequestQueue::writeCount(IPC_ORIGIN origin, Client& client, qint64 now)
{
    if (const int count = client.refused.takeCount(now))
        NLOG_WARN(m_logger, count << " request(s) from " << toString(origin) << " were refused.");
}

int ClientRequestQueue::waiting(IPC_ORIGIN origin) const
{
    const auto client = m_clients.constFind(origin);
    return client == m_clients.constEnd() ? 0 : int(client->requests.size());
}

std::unique_ptr<IpcMessage> ClientRequestQueue::take()
{
    // Example: A has two requests and the first was just taken, then B sends one. A now goes in
    // behind B, so B is served next and A's second request follows.
    if (m_lastServed) {
        if (!m_clients[*m_lastServed].requests.empty())
            m_turns.push_back(*m_lastServed);
        m_lastServed.reset();
    }
    if (m_turns.empty())
        return nullptr;
    const IPC_ORIGIN origin = m_turns.front();
    m_turns.pop_front();
    std::deque<IpcMessage>& requests = m_clients[origin].requests;
    std::unique_ptr<IpcMessage> first(new IpcMessage(requests.front()));
    requests.pop_front();
    --m_size;
    m_lastServed = origin;
    return first;
}

void ClientRequestQueue::clear()
{
    // The client entries stay, and with them the refusal counts not yet written.
    for (Client& client : m_clients)
        client.requests.clear();
    m_turns.clear();
    m_lastServed.reset();
    m_size = 0;
}

} // namespace ipc
