#include "ipc/requestqueue.h"

#include "ipc/ipcserver.h"
#include "shared/logging.h"

#include <QMetaType>
#include <QMutexLocker>

namespace ipc {

RequestQueue::RequestQueue(const char* logger) : QObject(nullptr), m_processing(false), m_requestQueue(logger)
{
    qRegisterMetaType<IpcMessage>("ipc::IpcMessage");
    connect(IpcServer::getInstance(), &IpcServer::requestReceived, this, &RequestQueue::queueRequestFromIpc,
            Qt::QueuedConnection);
    connect(this, &RequestQueue::newRequestInTheQeue, this, &RequestQueue::processRequest, Qt::QueuedConnection);
}

RequestQueue::~RequestQueue() = default;

int RequestQueue::queueLength()
{
    QMutexLocker locker(&m_lock);
    return m_requestQueue.size();
}

void RequestQueue::queueRequestFromIpc(IpcMessage request)
{
    QMutexLocker locker(&m_lock);
    if (m_requestQueue.push(request) && !m_processing)
        emit newRequestInTheQeue();
}

void RequestQueue::processRequest()
{
    QMutexLocker locker(&m_lock);
    if (m_processing) {
        emit newRequestInTheQeue();
        return;
    }
    m_currentRequest.reset();
    if (!m_requestQueue.isEmpty()) {
        m_currentRequest = m_requestQueue.take();
        m_processing = true;
        try {
            carryOut(*m_currentRequest);
        } catch (...) {
            // A request the messaging could not answer is lost; the queue
            // goes on with the next one.
            NLOG_UNEXPECTED_EXCEPTION();
        }
        m_processing = false;
    }
    if (!m_requestQueue.isEmpty())
        emit newRequestInTheQeue();
}

} // namespace ipc
