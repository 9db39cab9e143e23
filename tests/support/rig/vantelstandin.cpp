/*
 * Answers requests as vantel would, on top of a ServiceStandIn that owns the endpoints and keeps
 * the requests. Each answer is a producer, a function from request to payload, which install()
 * wraps in a responder that sends it at once or from a timer. The producers are also kept by id,
 * so that a delay can be changed without knowing what the answer is. Lock server, cancel threshold
 * and calibration state are read when a producer runs, so a test can change them between requests.
 */
#include "support/vantelstandin.h"

#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcserver.h"
#include "support/temproot.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace nivra_test {

VantelStandIn::VantelStandIn() : m_service(ipc::IPC_ORIGIN_SERVER_VANTEL), m_lockServer(nullptr)
{
    serveLocks();
    install(
        ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY,
        [this](const ipc::IpcMessage&) {
            const int report = requestCount(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY);
            const uint16_t status = (m_cancelFrom > 0 && report >= m_cancelFrom) ? 1 : 0;
            return QByteArray(reinterpret_cast<const char*>(&status), int(sizeof(status)));
        },
        0);
    const uint16_t done = 0;
    answer(ipc::IPC_MSG_UNLOCK_USER_INTERFACE, QByteArray(reinterpret_cast<const char*>(&done), int(sizeof(done))));
}

void VantelStandIn::cancelCopyFrom(int report)
{
    // The threshold is compared with all reports since construction: set to 3 after four have
    // come, it cancels the very next one.
    m_cancelFrom = report;
}

QList<ipc::FILE_COPY_PROGRESS> VantelStandIn::progressReports() const
{
    QList<ipc::FILE_COPY_PROGRESS> reports;
    for (const ipc::IpcMessage& request : m_service.requests()) {
        ipc::FILE_COPY_PROGRESS record;
        // A report whose payload does not read as a record is left out, so this list can be
        // shorter than requestCount() for the same id.
        if (request.getId() == ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY && request.readRecord(record))
            reports.append(record);
    }
    return reports;
}

QList<ipc::IPC_MSG> VantelStandIn::requestOrder() const
{
    QList<ipc::IPC_MSG> order;
    for (const ipc::IpcMessage& request : m_service.requests())
        order.append(ipc::IPC_MSG(request.getId()));
    return order;
}

VantelStandIn::~VantelStandIn() = default;

void VantelStandIn::answer(ipc::IPC_MSG id, const QByteArray& payload, int delayMs)
{
    install(id, [payload](const ipc::IpcMessage&) { return payload; }, delayMs);
}

void VantelStandIn::silence(ipc::IPC_MSG id)
{
    // Both tables must forget the id: a producer left here would let a later answerAfter() bring
    // the answer back.
    m_producers.remove(int(id));
    m_service.stopAnswering(id);
}

void VantelStandIn::serveLocks(int delayMs)
{
    install(
        ipc::IPC_MSG_LOCK_DEVICE,
        [this](const ipc::IpcMessage& request) {
            ipc::LOCK_DEVICE record;
            if (!request.readRecord(record))
                return QByteArray(); // a malformed request gets an empty answer, as a wrong size shows
            // The record read from the request is handed to the lock server and then sent back as
            // the answer.
            m_lockServer.lockDevice(record);
            return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(record)));
        },
        delayMs);
}

void VantelStandIn::answerAfter(ipc::IPC_MSG id, int delayMs)
{
    const auto entry = m_producers.constFind(int(id));
    // Does nothing for an id without a producer, such as a silenced one. The producer is passed by
    // value, so install() can replace this very table entry while it works on its own copy.
    if (entry != m_producers.constEnd())
        install(id, *entry, delayMs);
}

void VantelStandIn::answerStatus(ipc::IPC_MSG id, uint16_t status, int delayMs)
{
    const ipc::DEFAULT_RESPONSE response{status};
    answer(id, QByteArray(reinterpret_cast<const char*>(&response), int(sizeof(response))), delayMs);
}

void VantelStandIn::serveTouchCalibration()
{
    const auto status = [](uint16_t value) {
        const ipc::DEFAULT_RESPONSE response{value};
        return QByteArray(reinterpret_cast<const char*>(&response), int(sizeof(response)));
    };
    install(
        ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION,
        [this, status](const ipc::IpcMessage&) {
            // A refused call leaves the flag alone: start, start, stop, stop answers 0, 1, 0, 1.
            if (m_calibrating)
                return status(1);
            m_calibrating = true;
            return status(0);
        },
        0);
    install(
        ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION,
        [this, status](const ipc::IpcMessage&) {
            if (!m_calibrating)
                return status(1);
            m_calibrating = false;
            return status(0);
        },
        0);
    install(
        ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA,
        [this](const ipc::IpcMessage&) {
            ipc::IpcMessage message(ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA, ipc::IPC_ORIGIN_SERVER_VANTEL);
            // Read at each request, so a text set later is served without installing the answer
            // again.
            message.appendSerialized(m_calibrationText);
            return message.getPayload();
        },
        0);
}

// The answer is worked out when it is sent, so that a delayed lock request
// meets the lock server's state of that moment.
void VantelStandIn::install(ipc::IPC_MSG id, Producer produce, int delayMs)
{
    m_producers.insert(int(id), produce);
    m_service.answerWith(id, [this, produce, delayMs](const ipc::IpcMessage& request, QByteArray& payload) {
        if (delayMs <= 0) {
            payload = produce(request);
            return true;
        }
        // The server is the timer's context object, so an answer still pending when the server is
        // destroyed is dropped. The request is captured by copy because the responder has returned
        // long before the timer fires.
        QTimer::singleShot(delayMs, &m_service.server(), [this, produce, request] {
            ipc::IpcMessage response(request.getId(), ipc::IPC_ORIGIN_SERVER_VANTEL);
            response.payload() = produce(request);
            m_service.server().sendResponseMessage(request.getOrigin(), response);
        });
        return false;
    });
}

std::unique_ptr<ipc::IpcClient> VantelStandIn::connectClient(ipc::IPC_ORIGIN own) const
{
    return m_service.connectClient(own);
}

void runInWorker(const std::function<void()>& work)
{
    // The loop waits for nothing but events, so an answer the worker awaits
    // is served as soon as it is asked for; a queued quit also ends a loop
    // that only starts after the work has returned.
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Posting the quit is the worker's last use of `loop`, so joining here keeps the loop alive
    // until that is done; destroying a thread not yet joined would end the program.
    worker.join();
}

} // namespace nivra_test
