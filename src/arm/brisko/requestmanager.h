#pragma once

#include "ipc/ipcmessage.h"
#include "shared/initsingleton.h"

#include <QObject>
#include <QRecursiveMutex>

#include <deque>
#include <memory>

namespace brisko {

class RequestManager;
typedef shared::InitSingletonT<RequestManager> BASE_InitSingleton_OF_RequestManager;

// The queue of the requests that other programs send to the service. Each
// pass of the event loop handles one request, in arrival order; the only
// one answered is the network interface status (with what the application
// published last). Any other request is dropped without a word: nothing
// else is served here.
//
// The messaging server's instance must exist when this is made. Lives on
// the event-loop thread; every connection is queued so that no pass runs
// inside the code that signalled it, and a re-entered pass is postponed.
class RequestManager : public QObject, public BASE_InitSingleton_OF_RequestManager
{
    Q_OBJECT

public:
    RequestManager();
    ~RequestManager() override;

signals:
    void newRequestInTheQeue();

public slots:
    void queueRequestFromIpc(ipc::IpcMessage request);
    void processRequest();

private:
    void carryOut(const ipc::IpcMessage& request);

    int m_processing;
    QRecursiveMutex m_lock;
    std::unique_ptr<ipc::IpcMessage> m_currentRequest;
    std::deque<std::unique_ptr<ipc::IpcMessage>> m_requestQueue;
};

} // namespace brisko
