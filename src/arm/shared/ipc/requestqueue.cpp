#include "ipc/requestqueue.h"

#include "ipc/ipcserver.h"
#include "shared/logging.h"

#include <QMetaType>
#include <QMutexLocker>

namespace ipc {

RequestQueue::RequestQueue()
    : QObject(nullptr)
    , m_processing(false)
{
    qRegisterMetaType<IpcMessage>("ipc::IpcMessage");
    connect(IpcServer::getInstance(), &IpcServer::requestReceived, this, &RequestQueue::queueRequestFromIpc,
            Qt::QueuedConnection);
    connect(this, &RequestQueue::newRequestInTheQeue, this, &RequestQueue::processRequest, Qt::QueuedConnection);
}

RequestQueue::~RequestQueue() = default;

void RequestQueue::queueRequestFromIpc(IpcMessage request)
{
    QMutexLocker locker(&m_lock);
    m_requestQueue.push_back(std::make_unique<IpcMessage>(request));
    if (!m_processing)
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
    if (!m_requestQueue.empty()) {
        m_currentRequest = std::move(m_requestQueue.front());
        m_requestQueue.pop_front();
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
    if (!m_requestQueue.empty())
        emit newRequestInTheQeue();
}

} // namespace ipc
