#include "ipc/clientrequestqueue.h"

#include "nivra/logging.h"

#include <algorithm>

namespace ipc {

ClientRequestQueue::ClientRequestQueue(const char* logger, int maxPerClient)
    : m_logger(logger), m_maxPerClient(std::max(1, maxPerClient))
{
    m_clock.start();
}

bool ClientRequestQueue::push(const IpcMessage& request)
{
    const IPC_ORIGIN origin = request.getOrigin();
    Client& client = m_clients[origin];
    if (client.waiting >= m_maxPerClient) {
        ++client.unreported;
        if (!client.refusing) {
            client.refusing = true;
            client.reportedAt = m_clock.elapsed();
            NLOG_WARN(m_logger, "Requests from " << toString(origin) << " are refused: " << client.waiting
                                                 << " are already waiting.");
        } else if (m_clock.elapsed() - client.reportedAt >= m_reportIntervalMsec) {
            reportRefused(origin, client);
        }
        return false;
    }
    // A client that has caught up has stopped flooding: its run of
    // refusals is over. One that only got a place free is still in it, and
    // its refusals are counted on, so that a flood that goes on costs no
    // line per request served.
    if (client.refusing && client.waiting == 0) {
        reportRefused(origin, client);
        client.refusing = false;
    }
    ++client.waiting;
    m_requests.push_back(request);
    return true;
}

void ClientRequestQueue::reportRefused(IPC_ORIGIN origin, Client& client)
{
    if (client.unreported > 0)
        NLOG_WARN(m_logger, client.unreported << " request(s) from " << toString(origin) << " were refused.");
    client.unreported = 0;
    client.reportedAt = m_clock.elapsed();
}

std::unique_ptr<IpcMessage> ClientRequestQueue::take()
{
    if (m_requests.empty())
        return nullptr;
    std::unique_ptr<IpcMessage> first(new IpcMessage(m_requests.front()));
    m_requests.pop_front();
    auto client = m_clients.find(first->getOrigin());
    if (client != m_clients.end() && client->waiting > 0)
        --client->waiting;
    return first;
}

void ClientRequestQueue::clear()
{
    m_requests.clear();
    for (Client& client : m_clients)
        client.waiting = 0;
}

} // namespace ipc
