#include "brisko/requestmanager.h"

#include "brisko/briskoapp.h"
#include "ipc/ipcserver.h"
#include "ipc/networkinterfacestatus.h"

#include <QMetaType>
#include <QMutexLocker>

namespace brisko {

RequestManager::RequestManager() : QObject(nullptr), m_processing(0)
{
    qRegisterMetaType<ipc::IpcMessage>("ipc::IpcMessage");
    connect(ipc::IpcServer::getInstance(), &ipc::IpcServer::requestReceived, this, &RequestManager::queueRequestFromIpc,
            Qt::QueuedConnection);
    connect(this, &RequestManager::newRequestInTheQeue, this, &RequestManager::processRequest, Qt::QueuedConnection);
}

RequestManager::~RequestManager() = default;

void RequestManager::queueRequestFromIpc(ipc::IpcMessage request)
{
    QMutexLocker locker(&m_lock);
    m_requestQueue.push_back(std::make_unique<ipc::IpcMessage>(request));
    if (m_processing == 0)
        emit newRequestInTheQeue();
}

void RequestManager::processRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_processing == 1) {
        emit newRequestInTheQeue();
        return;
    }
    m_currentRequest.reset();
    if (m_requestQueue.empty())
        return;
    m_currentRequest = std::move(m_requestQueue.front());
    m_requestQueue.pop_front();
    m_processing = 1;
    carryOut(*m_currentRequest);
    m_processing = 0;
    if (!m_requestQueue.empty())
        emit newRequestInTheQeue();
}

void RequestManager::carryOut(const ipc::IpcMessage& request)
{
    if (request.getId() != ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS)
        return;
    const BriskoApp* app = BriskoApp::instance();
    const ipc::NetworkInterfaceStatus status = app ? app->getNetworkInterfaceStatus() : ipc::NetworkInterfaceStatus();
    // A client that cannot take the answer now gets none; it asks again.
    ipc::IpcServer::getInstance()->sendResponseSerialized(request.getOrigin(),
                                                          ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS, status);
}

} // namespace brisko
