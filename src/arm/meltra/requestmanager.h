#pragma once

#include "ipc/clientrequestqueue.h"
#include "ipc/ipcmessage.h"
#include "kova/kovamessages.h"
#include "shared/initsingleton.h"
#include "shared/repeatedlog.h"

#include <QByteArray>
#include <QObject>
#include <QRecursiveMutex>

#include <memory>

class QTimer;

namespace meltra {

class ProbeEmulation;
class SessionManager;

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
    static constexpr int MAX_QUEUED_REQUESTS_PER_ORIGIN = ipc::ClientRequestQueue::DEFAULT_MAX_PER_CLIENT;

    // Connects to the messaging server's and the DSP bridge's instances,
    // which must exist. The probe emulation's start and stop requests switch
    // `probeEmulation`, which must outlive the manager.
    explicit RequestManager(ProbeEmulation& probeEmulation);
    ~RequestManager() override;

    void initialize() {}

    void startDspResponseTimer();
    void stopDspResponseTimer();

    // Tests shorten the answer time-out.
    void setAnswerTimeout(int msec);
    // Tests set the interval of the refusals' count lines.
    shared::RepeatedLog& refusalLog() { return m_refusals; }

    int getState();
    kova::kova_transaction_id_jt getTransactionId();
    int getConsecutiveTimeouts();
    int getQueueLength();

signals:
    void newRequestInTheQeue();

public slots:
    void queueRequestFromIpc(ipc::IpcMessage request);
    void processRequest();
    void processResponseFromDsp(kova::kova_transaction_id_jt transaction, kova::KOVA_MSG id, QByteArray payload);
    void processDspResponseTimeout();

public:
    // What carrying out a request came to: written to the DSP (its answer
    // completes it), done here, or refused.
    enum class Outcome { Written, Done, Refused };

private:
    using Handler = Outcome (RequestManager::*)(const ipc::IpcMessage&);
    struct Route
    {
        ipc::IPC_MSG id;
        Handler handle;
    };
    static const Route ROUTES[];

    Outcome carryOut(const ipc::IpcMessage& request);

    template <kova::KOVA_MSG DspRequest> Outcome forward(const ipc::IpcMessage& request);
    template <class Record, kova::KOVA_MSG DspRequest> Outcome forwardRecord(const ipc::IpcMessage& request);
    template <kova::KOVA_MSG DspRequest, class Record> Outcome writeRecord(Record record);
    Outcome setDspConfig(const ipc::IpcMessage& request);
    Outcome stopProbeEmulation(const ipc::IpcMessage& request);

    Outcome setAndSynchronizeDateTime(const ipc::IpcMessage& request);
    Outcome startProbeEmulation(const ipc::IpcMessage& request);
    Outcome getInstrumentConfig(const ipc::IpcMessage& request);
    Outcome setInstrumentConfig(const ipc::IpcMessage& request);
    Outcome resetToFactory(const ipc::IpcMessage& request);

    Outcome answerWithSession(const ipc::IpcMessage& request, SessionManager& sessions);
    Outcome startOrConfigureSession(const ipc::IpcMessage& request);
    Outcome getSessionStatus(const ipc::IpcMessage& request);
    Outcome stopSession(const ipc::IpcMessage& request);
    Outcome modifySessionFields(const ipc::IpcMessage& request);
    Outcome modifySessionOverview(const ipc::IpcMessage& request);
    Outcome removeSessions(const ipc::IpcMessage& request);
    Outcome resetState(const ipc::IpcMessage& request);

    bool useAnswer(kova::KOVA_MSG id, const QByteArray& payload);
    template <class Record>
    bool answer(ipc::IPC_MSG required, const QByteArray& payload, Record& record);
    template <class Record>
    bool answerAndPublish(ipc::IPC_MSG required, const QByteArray& payload, ipc::IPC_MSG event);
    bool useProbeAnswer(const QByteArray& payload);
    void logRefusal(const ipc::IpcMessage& request);
    void finishRequest();

    ProbeEmulation& m_probeEmulation;
    int m_state;
    QRecursiveMutex m_lock;
    kova::kova_transaction_id_jt m_transactionId;
    std::unique_ptr<ipc::IpcMessage> m_currentRequest;
    QTimer* m_responseTimer;
    quint64 m_timerPeriod = 0;
    int m_consecutiveTimeouts;
    ipc::ClientRequestQueue m_requestQueue;
    bool m_publishProbeOnAnswer;
    // One line per refused request would flood the log under a flood.
    shared::RepeatedLog m_refusals;
};

} // namespace meltra
