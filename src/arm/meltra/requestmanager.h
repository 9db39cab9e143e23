#pragma once

#include "ipc/ipcmessage.h"
#include "kova/kovamessages.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRecursiveMutex>

#include <deque>
#include <memory>

class QTimer;

namespace meltra {

// The one gate between the requests of all clients (meltra's own status
// and session components included) and the DSP. Requests are served one at
// a time in arrival order: a DSP request becomes one KOVA request under a
// fresh transaction number and holds the gate until its answer is matched
// or DSP_ANSWER_TIMEOUT_MSEC have passed; a local request is carried out at
// once. A lost answer drops its request without a reply (clients have their
// own time-outs); the fourth counted time-out in a row empties the queue and
// restarts the DSP. Lives on meltra's event-loop thread; every connection is
// queued so that no slot runs inside the code that signalled it.
class RequestManager : public QObject, public shared::InitSingletonT<RequestManager>
{
    Q_OBJECT

public:
    enum State {
        REQUEST_STATE_IDLE = 0,
        REQUEST_STATE_WAITING_FOR_DSP = 1,
    };

    static constexpr int DSP_ANSWER_TIMEOUT_MSEC = 500;
    static constexpr int MAX_COUNTED_DSP_TIMEOUTS = 3;
    // Beyond this many waiting requests of one client, its requests are
    // refused (with a warning) until the queue has room again.
    static constexpr int MAX_QUEUED_REQUESTS_PER_ORIGIN = 16;

    // Connects to the messaging server's and the DSP bridge's instances,
    // which must exist.
    RequestManager();
    ~RequestManager() override;

    void initialize() {}

    void startDspResponseTimer();
    void stopDspResponseTimer();

    // Tests shorten the answer time-out.
    void setAnswerTimeout(int msec);

    int getState();
    kova_transaction_id_jt getTransactionId();
    int getConsecutiveTimeouts();
    int getQueueLength();

signals:
    void newRequestInTheQeue();

public slots:
    void queueRequestFromIpc(ipc::IpcMessage request);
    void processRequest();
    void processResponseFromDsp(kova_transaction_id_jt transaction, KOVA_MSG id, QByteArray payload);
    void processDspResponseTimeout();

private:
    enum class Outcome { Written, Done, Refused };

    Outcome carryOut(const ipc::IpcMessage& request);
    bool writeDspRequest(const ipc::IpcMessage& request, KOVA_MSG dspRequest);
    template <class Record>
    bool writeDspRequest(const ipc::IpcMessage& request, KOVA_MSG dspRequest);
    bool carryOutLocally(const ipc::IpcMessage& request, bool& result);
    bool carryOutSessionRequest(const ipc::IpcMessage& request, bool& result);
    bool useAnswer(KOVA_MSG id, const QByteArray& payload);
    template <class Record>
    bool answer(ipc::IPC_MSG required, const QByteArray& payload, Record& record);
    template <class Record>
    bool answerAndPublish(ipc::IPC_MSG required, const QByteArray& payload, ipc::IPC_MSG event);
    bool useProbeAnswer(const QByteArray& payload);
    void logRefusal(const ipc::IpcMessage& request);
    void finishRequest();

    int m_state;
    QRecursiveMutex m_lock;
    kova_transaction_id_jt m_transactionId;
    std::unique_ptr<ipc::IpcMessage> m_currentRequest;
    QTimer* m_responseTimer;
    quint64 m_timerPeriod = 0;
    int m_consecutiveTimeouts;
    std::deque<std::unique_ptr<ipc::IpcMessage>> m_requestQueue;
    bool m_publishProbeOnAnswer;
    QHash<int, int> m_refusedByOrigin;
};

} // namespace meltra
