#pragma once

// Stands in for vantel towards brisko and stovik: vantel's requests and
// events endpoints with the response endpoints of their identities (a
// ServiceStandIn), the real device lock server behind IPC_MSG_LOCK_DEVICE,
// and a table for every other request: a payload, sent at once or after a
// delay, or silence.
//
//   nivra_test::VantelStandIn vantel;
//   vantel.answerAfter(ipc::IPC_MSG_LOCK_DEVICE, 4000);    // the lock server, late
//   vantel.silence(ipc::IPC_MSG_LOCK_DEVICE);             // a vantel that lost it
//   vantel.answer(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, nivra_test::imageOf(response));
//   vantel.lockServer().isLocked();
//   vantel.cancelCopyFrom(3);     // the third progress report and later ones answer "cancel"
//   vantel.progressReports();     // every progress record received
//
// Progress reports of a copy (IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY) are
// answered with status 0 and IPC_MSG_UNLOCK_USER_INTERFACE with 0 from the
// start, as the GUI does; silence() leaves either unanswered.
//
// Used from the test's thread, whose event loop must turn while a client
// waits (the clients under test wait in another thread).

#include "ipc/devicelockserver.h"
#include "ipc/filecopyprogress.h"
#include "support/servicestandin.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

#include <functional>
#include <memory>

namespace ipc {
class IpcClient;
}

namespace nivra_test {

class VantelStandIn
{
public:
    // Throws zmq::error_t when an endpoint is taken.
    VantelStandIn();
    ~VantelStandIn();

    VantelStandIn(const VantelStandIn&) = delete;
    VantelStandIn& operator=(const VantelStandIn&) = delete;

    // Answers `id` with `payload`, `delayMs` after the request. For
    // IPC_MSG_LOCK_DEVICE this replaces the lock server.
    void answer(ipc::IPC_MSG id, const QByteArray& payload, int delayMs = 0);
    // Leaves `id` unanswered; the request is still recorded.
    void silence(ipc::IPC_MSG id);
    // IPC_MSG_LOCK_DEVICE goes to the lock server again (as at the start),
    // its answer sent `delayMs` after the request.
    void serveLocks(int delayMs = 0);
    // Only delays the answer of what is in place for `id`.
    void answerAfter(ipc::IPC_MSG id, int delayMs);
    // The GUI's status answer (an ipc::DEFAULT_RESPONSE) to `id`, as it
    // answers the key, touch, message-box and screenshot requests: 0 done,
    // 1 refused.
    void answerStatus(ipc::IPC_MSG id, uint16_t status, int delayMs = 0);

    // The touch calibration as the GUI serves it: a start (34) answers 0
    // and shows the calibration, or 1 while it is shown; a stop (36)
    // answers 0 and leaves it, or 1 when it was not shown; the data (35)
    // is the calibration text. Not served until this is called.
    void serveTouchCalibration();
    // The user opens or leaves the calibration on the GUI.
    void setCalibrating(bool calibrating) { m_calibrating = calibrating; }
    bool isCalibrating() const { return m_calibrating; }
    void setCalibrationText(const QString& text) { m_calibrationText = text; }

    // From the `report`-th progress report on (counting from 1, all reports
    // received so far included) the answer is 1, the user's cancel; 0
    // answers every report with 0 again.
    void cancelCopyFrom(int report);
    // The records of the progress reports received, oldest first.
    QList<ipc::FILE_COPY_PROGRESS> progressReports() const;
    // The identifiers of all requests received, oldest first.
    QList<ipc::IPC_MSG> requestOrder() const;

    // A client `own` of this stand-in (ServiceStandIn::connectClient).
    std::unique_ptr<ipc::IpcClient> connectClient(ipc::IPC_ORIGIN own) const;

    ipc::DeviceLockServer& lockServer() { return m_lockServer; }
    ServiceStandIn& service() { return m_service; }
    int requestCount(ipc::IPC_MSG id) const { return m_service.requestCount(id); }
    bool waitForRequest(ipc::IPC_MSG id, int count = 1, int timeoutMs = 5000) const
    {
        return m_service.waitForRequest(id, count, timeoutMs);
    }

private:
    using Producer = std::function<QByteArray(const ipc::IpcMessage& request)>;
    void install(ipc::IPC_MSG id, Producer produce, int delayMs);

    ServiceStandIn m_service;
    ipc::DeviceLockServer m_lockServer;
    QHash<int, Producer> m_producers;
    int m_cancelFrom = 0;
    bool m_calibrating = false;
    QString m_calibrationText = QStringLiteral("-1,-1,-1,-1");
};

// Runs `work` in a thread of its own while the calling thread's event loop
// turns (it services the stand-in and the clients), until `work` returns.
void runInWorker(const std::function<void()>& work);

} // namespace nivra_test
