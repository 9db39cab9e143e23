#pragma once

#include "ipc/clientrequestqueue.h"
#include "ipc/ipcmessage.h"
#include "nivra/loggernames.h"

#include <QObject>
#include <QRecursiveMutex>

#include <memory>

namespace ipc {

// The request queue of a service that carries out each request at once:
// one request per pass of the event loop, in arrival order. Lives on the
// event-loop thread; every connection is queued, so that no pass runs
// inside the code that signalled it, and a re-entered pass is postponed.
// Each client has a bounded share of the queue (ClientRequestQueue).
// A subclass says what a request does:
//
//   class RequestManager : public ipc::RequestQueue, ... {
//       void carryOut(const ipc::IpcMessage& request) override { ... }
//   };
class RequestQueue : public QObject
{
    Q_OBJECT

public:
    enum class Postponing { Quiet, Logged };

    // Follows the messaging server's instance, which must exist. `logger`
    // receives the refusals of a client whose share is full and, when
    // wanted, that a re-entered pass waits.
    explicit RequestQueue(const char* logger = nivra::loggers::REQUEST_MANAGER,
                          Postponing postponing = Postponing::Quiet);
    // Requests still queued are dropped.
    ~RequestQueue() override;

    int queueLength();

signals:
    void newRequestInTheQeue();

public slots:
    void queueRequestFromIpc(ipc::IpcMessage request);
    void processRequest();

protected:
    // One request; what it throws is logged, and the queue goes on with the
    // next one.
    virtual void carryOut(const IpcMessage& request) = 0;

private:
    bool m_processing;
    const char* m_logger;
    Postponing m_postponing;
    // One "Postponing" line per wait, not one per re-posted pass.
    bool m_postponeLogged = false;
    QRecursiveMutex m_lock;
    std::unique_ptr<IpcMessage> m_currentRequest;
    ClientRequestQueue m_requestQueue;
};

} // namespace ipc
