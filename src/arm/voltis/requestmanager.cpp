#include "voltis/requestmanager.h"

#include "ipc/ipcserver.h"
#include "shared/logging.h"
#include "voltis/batterystatus.h"

#include <QMutexLocker>

#include <cstdlib>

namespace power_manager {

RequestManager::RequestManager() : QObject(nullptr), m_busy(0), m_currentRequest(nullptr)
{
    qRegisterMetaType<ipc::IpcMessage>("ipc::IpcMessage");
    connect(ipc::IpcServer::getInstance(), &ipc::IpcServer::requestReceived, this, &RequestManager::queueRequestFromIpc,
            Qt::QueuedConnection);
    connect(this, &RequestManager::newRequestInTheQeue, this, &RequestManager::processRequest, Qt::QueuedConnection);
}

RequestManager::~RequestManager()
{
    try {
        delete m_currentRequest;
        qDeleteAll(m_queue);
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void RequestManager::queueRequestFromIpc(ipc::IpcMessage request)
{
    QMutexLocker locker(&m_mutex);
    m_queue.append(new ipc::IpcMessage(request));
    if (!m_busy)
        emit newRequestInTheQeue();
}

void RequestManager::processRequest()
{
    QMutexLocker locker(&m_mutex);
    if (m_busy) {
        emit newRequestInTheQeue();
        return;
    }
    delete m_currentRequest;
    m_currentRequest = nullptr;
    if (!m_queue.isEmpty()) {
        m_currentRequest = m_queue.takeFirst();
        m_busy = 1;
        try {
            carryOut(*m_currentRequest);
        } catch (...) {
            // A request the messaging could not answer is lost; the queue
            // goes on with the next one.
            NLOG_UNEXPECTED_EXCEPTION();
        }
        m_busy = 0;
    }
    if (!m_queue.isEmpty())
        emit newRequestInTheQeue();
}

void RequestManager::carryOut(const ipc::IpcMessage& request)
{
    switch (request.getId()) {
    case ipc::IPC_MSG_GET_BATTERY_STATUS: {
        // The reading publishes its event (and updates the LEDs) before the
        // answer leaves.
        const nivra_system::BATTERY_STATUS status = BatteryStatus::getInstance()->getBatteryStatus();
        ipc::IpcServer::getInstance()->sendResponse(request.getOrigin(), ipc::IPC_MSG_GET_BATTERY_STATUS, status);
        break;
    }
    case ipc::IPC_MSG_DO_POWER_DOWN:
        emit powerDown();
        break;
    default:
        break;
    }
}

} // namespace power_manager
