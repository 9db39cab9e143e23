#include "ipc/requestqueue.h"

#include "ipc/ipcserver.h"
#include "nivra/logging.h"

#include <QMetaType>
#include <QMutexLocker>

namespace ipc {

RequestQueue::RequestQueue(const char* logger, Postponing postponing)
    : QObject(nullptr), m_processing(false), m_logger(logger), m_postponing(postponing), m_requestQueue(logger)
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
        // A nested event loop of the running request (a message box) has
        // entered again; the pass is tried on a later turn.
        if (m_postponing == Postponing::Logged && !m_postponeLogged)
            NLOG_INFO(m_logger, "Postponing processing of new request.");
        m_postponeLogged = true;
        emit newRequestInTheQeue();
        return;
    }
    m_postponeLogged = false;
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
