#pragma once

#include "ipc/ipcmessage.h"
#include "shared/initsingleton.h"

#include <QList>
#include <QObject>
#include <QRecursiveMutex>

namespace power_manager {

// The service's request queue: requests are handled one per turn of the
// event loop, in arrival order. A battery request is answered with a fresh
// reading, a power-down request starts the shutdown; others are dropped.
class RequestManager : public QObject, public shared::InitSingletonT<RequestManager>
{
    Q_OBJECT

public:
    // Follows the messaging server's instance, which must exist.
    RequestManager();
    // Requests still queued are dropped.
    ~RequestManager() override;

signals:
    void newRequestInTheQeue();
    void powerDown();

public slots:
    void queueRequestFromIpc(ipc::IpcMessage request);
    void processRequest();

private:
    void carryOut(const ipc::IpcMessage& request);

    int m_busy;
    QRecursiveMutex m_mutex;
    ipc::IpcMessage* m_currentRequest;
    QList<ipc::IpcMessage*> m_queue;
};

} // namespace power_manager
