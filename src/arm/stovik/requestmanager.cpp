/*
 * Queues requests from the IPC server and works through them one at a time. A request goes from
 * queueRequestFromIpc() into the queue, processRequest() takes it out and starts its job, and the
 * matching respond slot sends the answer to the client it came from. requestDone() then posts the
 * next turn. requestInProgress marks the time between start and answer, and the mutex guards it
 * together with the queue and currentRequest.
 */
#include "stovik/requestmanager.h"

#include "ipc/defaultresponse.h"
#include "ipc/ipcserver.h"
#include "nivra/logging.h"
#include "nivra/stringliststream.h"
#include "stovik/copyworker.h"

#include <QDataStream>
#include <QStringList>

#include <cstdlib>
#include <cstring>

namespace stovik {

RequestManager::RequestManager()
    : QObject(nullptr)
    , requestInProgress(0)
    , currentRequest(nullptr)
    , requestQueue(nivra::loggers::USB_UPDATE)
    , postponeLogged(false)
{
    // A queued connection copies its arguments into an event and needs their types registered by
    // name; Qt drops the call for a type it does not know.
    qRegisterMetaType<ipc::IpcMessage>("ipc::IpcMessage");
    qRegisterMetaType<ipc::COPY_STATUS>("ipc::COPY_STATUS");
    qRegisterMetaType<ipc::FW_INFO>("ipc::FW_INFO");
    qRegisterMetaType<ipc::FW_STATUS>("ipc::FW_STATUS");
    qRegisterMetaType<std::string>("std::string");
    connect(ipc::IpcServer::getInstance(), &ipc::IpcServer::requestReceived, this, &RequestManager::queueRequestFromIpc,
            Qt::QueuedConnection);
    // Queued, so that processRequest() runs as a turn of its own from the event loop and not
    // nested in the method that emits while it holds the mutex.
    connect(this, &RequestManager::newRequestInTheQeue, this, &RequestManager::processRequest, Qt::QueuedConnection);
    connect(&storageOperation, &UsbStorageOperation::CopySessionsDone, this, &RequestManager::copySessionsRespond,
            Qt::QueuedConnection);
    connect(&storageOperation, &UsbStorageOperation::CopyScreenshotsDone, this, &RequestManager::copyScreenshotsRespond,
            Qt::QueuedConnection);
    connect(&storageOperation, &UsbStorageOperation::CopyEverythingDone, this, &RequestManager::copyEverythingRespond,
            Qt::QueuedConnection);
    connect(&storageOperation, &UsbStorageOperation::CopyInternalDataDone, this,
            &RequestManager::copyInternalDataRespond, Qt::QueuedConnection);
}

// currentRequest came out of the queue as a raw pointer and is deleted here. Requests still
// waiting are dropped without an answer.
RequestManager::~RequestManager()
{
    try {
        delete currentRequest;
        currentRequest = nullptr;
        requestQueue.clear();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

// Counts the waiting requests only; the running one has already been taken out of the queue.
int RequestManager::queueLength()
{
    QMutexLocker locker(&mutex);
    return requestQueue.size();
}

void RequestManager::queueRequestFromIpc(ipc::IpcMessage message)
{
    QMutexLocker locker(&mutex);
    // While a request runs, no turn is posted, since requestDone() posts one when it finds the
    // queue filled. A request that the queue refuses posts none either.
    if (requestQueue.push(message) && requestInProgress == 0)
        emit newRequestInTheQeue();
}

void RequestManager::processRequest()
{
    QMutexLocker locker(&mutex);
    // Reached when two requests arrive before the first turn: both find requestInProgress at 0 and
    // post a turn. The first turn starts request one, the second ends here, and request two starts
    // from requestDone().
    if (requestInProgress == 1) {
        // The answer of the running request posts the next step; posting
        // one here on every turn would spin for a whole copy.
        if (!postponeLogged)
            NLOG_INFO(nivra::loggers::USB_UPDATE, "Postponing processing of new request.");
        postponeLogged = true;
        return;
    }
    try {
        delete currentRequest;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    currentRequest = nullptr;
    if (requestQueue.isEmpty())
        return;
    // Ownership passes from the queue to currentRequest. It is kept past the answer until the next
    // turn or the destructor deletes it, as the respond slots read its origin and identifier.
    currentRequest = requestQueue.take().release();
    // Set before the job is started: a directly connected slot could answer within the emit, and
    // its requestDone() must not be overwritten afterwards. The recursive mutex lets such an
    // answer lock again.
    requestInProgress = 1;
    postponeLogged = false;

    const QByteArray& payload = currentRequest->getPayload();
    switch (currentRequest->getId()) {
    case ipc::IPC_MSG_GET_FW_INFO:
        emit getFwInfo();
        break;
    case ipc::IPC_MSG_INSTALL_FW: {
        // The version ends at the first zero byte, or with the payload if there is none: the bytes
        // "1.2", 0, 0 give end = 3 and the version "1.2".
        const int end = payload.indexOf('\0');
        const std::string version = payload.left(end < 0 ? payload.size() : end).toStdString();
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Requested FW= " << version);
        emit installFw(version);
        break;
    }
    case ipc::IPC_MSG_COPY_SESSIONS: {
        QDataStream stream(payload);
        QStringList names;
        nivra::readStringList(stream, names);
        storageOperation.copySessions(names);
        break;
    }
    case ipc::IPC_MSG_COPY_ALL_SCREENSHOTS:
        storageOperation.copyAllScreenshots();
        break;
    case ipc::IPC_MSG_COPY_EVERYTHING:
        storageOperation.copyEverything();
        break;
    case ipc::IPC_MSG_COPY_INTERNAL_DATA:
        storageOperation.copyInternalData();
        break;
    // No job was started, so no answer will come to clear the mark; left at 1 it would hold up the
    // whole queue.
    default:
        requestInProgress = 0;
        break;
    }
    if (requestInProgress == 0 && !requestQueue.isEmpty())
        emit newRequestInTheQeue();
}

// Called with the mutex held, after the response is sent. With an empty queue nothing is posted,
// and the next arriving request posts the turn itself.
void RequestManager::requestDone()
{
    requestInProgress = 0;
    if (!requestQueue.isEmpty())
        emit newRequestInTheQeue();
}

void RequestManager::getFwInfoRespond(ipc::FW_INFO info)
{
    QMutexLocker locker(&mutex);
    if (!currentRequest) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "There is no request being processed, no FW info response shall be sent.");
        return;
    }
    ipc::IpcServer::getInstance()->sendResponse(currentRequest->getOrigin(), ipc::IPC_MSG_GET_FW_INFO, info);
    requestDone();
}

void RequestManager::installFwRespond(ipc::FW_STATUS status)
{
    commonStatusResponseFor(ipc::IPC_MSG_INSTALL_FW, static_cast<uint16_t>(status));
}

void RequestManager::copySessionsRespond(ipc::COPY_STATUS status)
{
    commonStatusResponseFor(ipc::IPC_MSG_COPY_SESSIONS, static_cast<uint16_t>(status));
}

void RequestManager::copyScreenshotsRespond(ipc::COPY_STATUS status)
{
    commonStatusResponseFor(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, static_cast<uint16_t>(status));
}

void RequestManager::copyEverythingRespond(ipc::COPY_STATUS status)
{
    commonStatusResponseFor(ipc::IPC_MSG_COPY_EVERYTHING, static_cast<uint16_t>(status));
}

void RequestManager::copyInternalDataRespond(ipc::COPY_STATUS status)
{
    commonStatusResponseFor(ipc::IPC_MSG_COPY_INTERNAL_DATA, static_cast<uint16_t>(status));
}

// The status slots meet here: each names the request it belongs to, and its status goes out as a
// plain number in the common response.
void RequestManager::commonStatusResponseFor(ipc::IPC_MSG message, uint16_t status)
{
    QMutexLocker locker(&mutex);
    if (!currentRequest) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "No request is being processed, so no response can be sent!");
        return;
    }
    // A status for another kind of request is not sent on, and requestDone() is skipped, so the
    // running request keeps waiting for its own answer.
    if (currentRequest->getId() != message) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Attempt to respond to wrong message.");
        return;
    }
    ipc::DEFAULT_RESPONSE response;
    response.status = status;
    ipc::IpcServer::getInstance()->sendResponse(currentRequest->getOrigin(), message, response);
    requestDone();
}

} // namespace stovik
