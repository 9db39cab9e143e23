#pragma once

#include "ipc/ipcmessage.h"

#include <QElapsedTimer>
#include <QHash>

#include <deque>
#include <memory>

namespace ipc {

// The waiting requests of a service, in arrival order, with a bound per
// client: a client that sends faster than the service serves would
// otherwise grow the queue (and the memory) without end, and every other
// client would wait behind it. A request beyond its client's bound is
// refused: dropped without an answer, as a request the service does not
// know, so the client's own time-out applies. The first refusal of a run
// is logged at once; the refusals after it are logged as a count, once per
// report interval and when the client has caught up (none of its requests
// waits any more), at most one count per interval.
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
    // The first request; null when there is none.
    std::unique_ptr<IpcMessage> take();
    void clear();

    bool isEmpty() const { return m_requests.empty(); }
    int size() const { return int(m_requests.size()); }
    int waiting(IPC_ORIGIN origin) const { return m_clients.value(origin).waiting; }
    int maxPerClient() const { return m_maxPerClient; }

    // Tests shorten the interval.
    void setReportInterval(int msec) { m_reportIntervalMsec = msec; }

private:
    struct Client
    {
        int waiting = 0;
        bool refusing = false;
        int unreported = 0;
        qint64 reportedAt = 0;
        // When the last count was written; -1 before the first.
        qint64 countedAt = -1;
    };

    bool countedRecently(const Client& client, qint64 now) const;
    void reportRefused(IPC_ORIGIN origin, Client& client, qint64 now);

    const char* m_logger;
    int m_maxPerClient;
    int m_reportIntervalMsec = DEFAULT_REPORT_INTERVAL_MSEC;
    std::deque<IpcMessage> m_requests;
    QHash<int, Client> m_clients;
    QElapsedTimer m_clock;
};

} // namespace ipc
