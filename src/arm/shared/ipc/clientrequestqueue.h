#pragma once

#include "ipc/ipcmessage.h"
#include "ipc/refusalrun.h"

#include <QElapsedTimer>
#include <QHash>

#include <deque>
#include <memory>
#include <optional>

namespace ipc {

// The waiting requests of a service, with a bound per client, served in
// turn: the clients with waiting requests take one each, in the order they
// came in, and each client's requests go in their arrival order. One
// client's flood so costs every other client at most one of its requests
// instead of its whole share. A client that sends faster than the service
// serves would otherwise grow the queue (and the memory) without end, so a
// request beyond its client's bound is refused: dropped without an answer,
// as a request the service does not know, so the client's own time-out
// applies. The first refusal of a run is logged at once; the refusals after
// it are logged as a count, once per report interval and when the client
// has caught up (none of its requests waits any more), at most one count
// per interval.
//
// Not locked: the owner guards it with its own lock.
class ClientRequestQueue
{
public:
    static constexpr int DEFAULT_MAX_PER_CLIENT = 16;
    static constexpr int DEFAULT_REPORT_INTERVAL_MSEC = 10000;

    // `logger` receives the refusal lines.
    explicit ClientRequestQueue(const char* logger, int maxPerClient = DEFAULT_MAX_PER_CLIENT);
    // Writes the counts still pending.
    ~ClientRequestQueue();
    ClientRequestQueue(const ClientRequestQueue&) = delete;
    ClientRequestQueue& operator=(const ClientRequestQueue&) = delete;

    // False when the request was refused.
    bool push(const IpcMessage& request);
    // The next client's first request; null when there is none.
    std::unique_ptr<IpcMessage> take();
    void clear();

    bool isEmpty() const { return m_size == 0; }
    int size() const { return m_size; }
    int waiting(IPC_ORIGIN origin) const;
    int maxPerClient() const { return m_maxPerClient; }

    // Tests shorten the interval.
    void setReportInterval(int msec) { m_reportIntervalMsec = msec; }

private:
    struct Client
    {
        std::deque<IpcMessage> requests;
        RefusalRun refused;
    };

    void writeCount(IPC_ORIGIN origin, Client& client, qint64 now);

    const char* m_logger;
    int m_maxPerClient;
    int m_reportIntervalMsec = DEFAULT_REPORT_INTERVAL_MSEC;
    QHash<int, Client> m_clients;
    // The clients with waiting requests, the next one to be served first;
    // the client served last is not among them. It takes its next turn
    // behind every client that waits when the next request is taken, so
    // that a client whose request came in meanwhile goes first.
    std::deque<IPC_ORIGIN> m_turns;
    std::optional<IPC_ORIGIN> m_lastServed;
    int m_size = 0;
    QElapsedTimer m_clock;
};

} // namespace ipc
