/*
 * Carries out client requests one at a time. Requests from the messaging server enter a queue;
 * processRequest takes one, gives it a transaction number and looks up its handler in ROUTES. A
 * handler either finishes at once or writes to the DSP, and then the transaction stays open until
 * a matching answer or a time-out closes it. Both ends, like a finished handler, post the next
 * step through the event loop while requests remain. Queue, state, timer and current request are
 * shared under m_lock.
 */
#include "meltra/requestmanager.h"

#include "ipc/defaultresponse.h"
#include "ipc/ipcorigin.h"
#include "ipc/ipcserver.h"
#include "kova/kovastructures.h"
#include "meltra/dspbridge.h"
#include "meltra/emulatedprobeconfig.h"
#include "meltra/meltraresponses.h"
#include "meltra/probeemulation.h"
#include "meltra/sessionmanager.h"
#include "meltra/statusmanager.h"
#include "nivra/datastreamversion.h"
#include "nivra/logging.h"
#include "nivra/stringliststream.h"
#include "nivra/syspath.h"

#include <QDataStream>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace meltra {

namespace {

// The handlers use the result without a null check, so the server has to outlive this manager. The
// application's release order sees to that.
ipc::IpcServer* server()
{
    return ipc::IpcServer::getInstance();
}

// The request's record as it came (host order); false when the payload is
// not exactly the record, so that nothing is read past its end and a
// forged size is never acted on.
template <class Record>
bool requestRecord(const ipc::IpcMessage& request, Record& record)
{
    if (request.readRecord(record))
        return true;
    NLOG_WARN(nivra::loggers::REQUEST_MANAGER, "Request " << ipc::toString(request.getId()) << " carries "
                                                          << request.getPayload().size() << " bytes instead of "
                                                          << sizeof(Record) << ".");
    return false;
}

// A data-stream image of the request; false when it cannot be read whole.
template <class Image, class Reader>
bool requestImage(const ipc::IpcMessage& request, Image& image, Reader read)
{
    QDataStream stream(request.getPayload());
    // The version has to be set before anything is read, as it decides how Qt types are decoded.
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    read(stream, image);
    // The status turns bad when the reader runs past the end or meets corrupt data; bytes left
    // over after the image do not change it. On failure the image may be partly filled, and the
    // handlers refuse the request without using it.
    if (stream.status() == QDataStream::Ok)
        return true;
    NLOG_WARN(nivra::loggers::REQUEST_MANAGER, "Request " << ipc::toString(request.getId())
                                                          << " carries an unreadable image of "
                                                          << request.getPayload().size() << " bytes.");
    return false;
}

// Serves the types that have their own stream operator. The list of session names goes through the
// overload above with its own reader.
template <class Image>
bool requestImage(const ipc::IpcMessage& request, Image& image)
{
    return requestImage(request, image, [](QDataStream& stream, Image& out) { stream >> out; });
}

// Puts the name of the requesting client in place of %1.
QString reasonText(const char* pattern, const ipc::IpcMessage& request)
{
    return QString::fromLatin1(pattern).arg(QString::fromLatin1(ipc::toString(request.getOrigin())));
}

} // namespace

RequestManager::RequestManager(ProbeEmulation& probeEmulation)
    : QObject(nullptr)
    , m_probeEmulation(probeEmulation)
    , m_state(REQUEST_STATE_IDLE)
    , m_transactionId(0)
    , m_responseTimer(new QTimer(this))
    , m_consecutiveTimeouts(0)
    , m_requestQueue(nivra::loggers::REQUEST_MANAGER, MAX_QUEUED_REQUESTS_PER_ORIGIN)
    , m_publishProbeOnAnswer(false)
    , m_refusals(nivra::loggers::REQUEST_MANAGER, nivra::LOG_LEVEL_WARN)
{
    // Queued connections copy their arguments into an event, which Qt can do only for registered
    // types. The registrations therefore come before the connections below.
    ipc::registerMetaTypes();
    qRegisterMetaType<kova::kova_transaction_id_jt>("kova::kova_transaction_id_jt");
    qRegisterMetaType<kova::KOVA_MSG>("kova::KOVA_MSG");
    // Queued, so that a request is handled from the event loop and not inside the server's emit.
    connect(ipc::IpcServer::getInstance(), &ipc::IpcServer::requestReceived, this,
            &RequestManager::queueRequestFromIpc, Qt::QueuedConnection);
    // Queued because the signal is emitted with the lock held and from within a step. A direct
    // call would nest the next request inside the one that is just ending.
    connect(this, &RequestManager::newRequestInTheQeue, this, &RequestManager::processRequest,
            Qt::QueuedConnection);
    connect(DspBridge::getInstance(), &DspBridge::commandResponseReady, this,
            &RequestManager::processResponseFromDsp, Qt::QueuedConnection);
    // The time-out is handled later from the event loop; by then the answer
    // may have closed the transaction and a new one may have started. Each
    // start or stop of the timer opens a new period, and a time-out is only
    // acted on while its own period is still the current one.
    connect(m_responseTimer, &QTimer::timeout, this, [this] {
        // Suppose the timer fires in period 7 and an answer is handled before the queued call.
        // Stopping the timer makes the period 8, so the call finds 7 and does nothing.
        const quint64 period = m_timerPeriod;
        QMetaObject::invokeMethod(
            this,
            [this, period] {
                if (period == m_timerPeriod)
                    processDspResponseTimeout();
            },
            Qt::QueuedConnection);
    });
    m_responseTimer->setInterval(DSP_ANSWER_TIMEOUT_MSEC);
    // Off-device the DSP is a program beside many others: tests whose
    // subject is not a time-out give it longer, as a busy machine can hold
    // its answer past the instrument's window, and the request is dropped.
    bool answerTimeoutSet = false;
    // The flag stays false when the variable is unset or is not a number, and the normal window
    // then remains. On the instrument the variable has no effect.
    const int answerTimeoutMsec = qEnvironmentVariableIntValue("MELTRA_DSP_ANSWER_TIMEOUT_MSEC", &answerTimeoutSet);
    if (nivra::isOffDevice() && answerTimeoutSet && answerTimeoutMsec > 0)
        m_responseTimer->setInterval(answerTimeoutMsec);
    // A coarse timer may end up to 5 % early and count an answer that is
    // still within its time as missing.
    m_responseTimer->setTimerType(Qt::PreciseTimer);
}

RequestManager::~RequestManager() = default;

// Called by processRequest with m_lock already held and locks it again, so the lock has to be
// recursive. The same goes for stopDspResponseTimer.
void RequestManager::startDspResponseTimer()
{
    QMutexLocker locker(&m_lock);
    ++m_timerPeriod;
    m_responseTimer->start();
}

void RequestManager::stopDspResponseTimer()
{
    QMutexLocker locker(&m_lock);
    // Raised even when the timer is not running, which also voids a time-out that has fired but is
    // still waiting in the event loop.
    ++m_timerPeriod;
    m_responseTimer->stop();
}

void RequestManager::setAnswerTimeout(int msec)
{
    QMutexLocker locker(&m_lock);
    // A timer that is running starts over with the new interval, and its period stays the same.
    m_responseTimer->setInterval(msec);
}

int RequestManager::getState()
{
    QMutexLocker locker(&m_lock);
    return m_state;
}

kova::kova_transaction_id_jt RequestManager::getTransactionId()
{
    QMutexLocker locker(&m_lock);
    return m_transactionId;
}

int RequestManager::getConsecutiveTimeouts()
{
    QMutexLocker locker(&m_lock);
    return m_consecutiveTimeouts;
}

int RequestManager::getQueueLength()
{
    QMutexLocker locker(&m_lock);
    return m_requestQueue.size();
}

// ---------------------------------------------------------------------------
// The queue

void RequestManager::queueRequestFromIpc(ipc::IpcMessage request)
{
    QMutexLocker locker(&m_lock);
    // Only an idle manager needs a push, since closing an open transaction posts the next step
    // itself. Several requests that arrive while idle post several steps. The surplus ones find a
    // transaction open or the queue empty and return. A request that the queue does not accept
    // posts nothing.
    if (m_requestQueue.push(request) && m_state == REQUEST_STATE_IDLE)
        emit newRequestInTheQeue();
}

void RequestManager::processRequest()
{
    QMutexLocker locker(&m_lock);
    // A step that finds a transaction open has nothing to do: the answer or
    // the time-out that closes it asks for the next step itself. Re-posting
    // here would spin the event loop for as long as the DSP takes.
    if (m_state == REQUEST_STATE_WAITING_FOR_DSP)
        return;
    // Clears what the previous request left behind, as a request that finished at once stays in
    // m_currentRequest until this point.
    stopDspResponseTimer();
    m_currentRequest.reset();
    if (m_requestQueue.isEmpty())
        return;
    m_currentRequest = m_requestQueue.take();
    // The queue may hand out nothing although it was not empty; finishRequest below then looks at
    // it again.
    if (m_currentRequest) {
        // Every request gets a new number, including those that never reach the DSP. If request 5
        // times out and request 6 is open, a late answer numbered 5 no longer matches and cannot
        // complete the wrong request.
        ++m_transactionId;
        // Set before the handler runs, so that a request queued meanwhile posts no step of its
        // own.
        m_state = REQUEST_STATE_WAITING_FOR_DSP;
        switch (carryOut(*m_currentRequest)) {
        case Outcome::Written:
            // The answer window opens only after the frame was written. Returning here skips
            // finishRequest and keeps the transaction open.
            startDspResponseTimer();
            return;
        case Outcome::Refused:
            // A refused request is logged and dropped; no response goes to the client from here.
            logRefusal(*m_currentRequest);
            break;
        case Outcome::Done:
            break;
        }
    }
    finishRequest();
}

// Closes the transaction and asks for the next step through the queued signal, so the event loop
// gets a turn between two requests.
void RequestManager::finishRequest()
{
    m_state = REQUEST_STATE_IDLE;
    if (!m_requestQueue.isEmpty())
        emit newRequestInTheQeue();
}

void RequestManager::logRefusal(const ipc::IpcMessage& request)
{
    const std::string id = ipc::toString(request.getId());
    const std::string origin = ipc::toString(request.getOrigin());
    m_refusals.write(origin + " " + id,
                     "Request with ID: " + id + " from " + origin + " could not be processed. Ignoring the request.");
}

void RequestManager::processResponseFromDsp(kova::kova_transaction_id_jt transaction, kova::KOVA_MSG id,
                                            QByteArray payload)
{
    QMutexLocker locker(&m_lock);
    // This comes before any check of the answer: even a late or unexpected one proves that the DSP
    // is talking again, and so ends the run of time-outs.
    if (m_consecutiveTimeouts > 0)
        NLOG_WARN(nivra::loggers::REQUEST_MANAGER, "KOVA communication recovered after "
                                                       << m_consecutiveTimeouts << " response timeout(s) "
                                                       << "in state " << m_state << " while "
                                                       << "processing KOVA response " << kova::toString(id));
    m_consecutiveTimeouts = 0;
    // An answer can arrive after its time-out has closed the transaction. There is nothing left to
    // complete, so it is only logged.
    if (m_state != REQUEST_STATE_WAITING_FOR_DSP || !m_currentRequest) {
        NLOG_WARN(nivra::loggers::REQUEST_MANAGER, "Ignoring KOVA response " << kova::toString(id)
                                                                             << " with transaction ID " << transaction
                                                                             << " in state " << m_state);
        // Makes sure that waiting requests move on even if no step is pending; a surplus step does
        // no harm.
        if (m_state == REQUEST_STATE_IDLE && !m_requestQueue.isEmpty())
            emit newRequestInTheQeue();
        return;
    }
    // The transaction stays open and the timer keeps running, because the right answer may still
    // follow within the window.
    if (transaction != m_transactionId) {
        NLOG_ERROR(nivra::loggers::REQUEST_MANAGER,
                   "Response has invalid transaction ID: " << transaction << ", it should be: " << m_transactionId);
        NLOG_WARN(nivra::loggers::REQUEST_MANAGER, "Ignoring KOVA response " << kova::toString(id)
                                                                             << " with transaction ID " << transaction
                                                                             << " in state " << m_state);
        return;
    }
    stopDspResponseTimer();
    // Whether or not the answer could be used, the request ends here. It is not sent to the DSP
    // again.
    if (!useAnswer(id, payload))
        NLOG_WARN(nivra::loggers::REQUEST_MANAGER,
                  "Ignoring IPC request " << ipc::toString(m_currentRequest->getId()) << " and KOVA response "
                                          << kova::toString(id) << " in state " << m_state);
    m_currentRequest.reset();
    finishRequest();
}

void RequestManager::processDspResponseTimeout()
{
    QMutexLocker locker(&m_lock);
    // The timer is not set up as single-shot, so without this it would fire again.
    stopDspResponseTimer();
    if (m_currentRequest) {
        StatusManager* status = StatusManager::getInstance();
        // Time-outs while the DSP starts up or is being recovered are the
        // status manager's to handle.
        if (status && status->isDspInitialized())
            ++m_consecutiveTimeouts;
        NLOG_ERROR(nivra::loggers::REQUEST_MANAGER, "Response timeout for DSP KOVA response to IPC request "
                                                        << ipc::toString(m_currentRequest->getId()) << " in state "
                                                        << m_state);
        m_currentRequest.reset();
        // The limit itself is still tolerated, and the next time-out in a row triggers the
        // restart.
        if (m_consecutiveTimeouts > MAX_COUNTED_DSP_TIMEOUTS) {
            // All of this is put back before the restart, so that the status manager finds an idle
            // manager with an empty queue and a fresh count. The requests thrown away here get no
            // response.
            m_state = REQUEST_STATE_IDLE;
            m_requestQueue.clear();
            m_consecutiveTimeouts = 0;
            if (status)
                status->restartDspFirmwareAndInitialize();
            // No step needs posting, because the queue was just emptied and a request arriving
            // from now on posts its own.
            return;
        }
    }
    finishRequest();
}

// ---------------------------------------------------------------------------
// What each request does

namespace {

// For handlers that wrote to the DSP: success leaves the transaction open for the answer, failure
// closes it at once without waiting for the time-out.
RequestManager::Outcome written(bool ok)
{
    return ok ? RequestManager::Outcome::Written : RequestManager::Outcome::Refused;
}

// For handlers that need no DSP answer: both results close the transaction, and only a failure is
// logged as a refusal.
RequestManager::Outcome done(bool ok)
{
    return ok ? RequestManager::Outcome::Done : RequestManager::Outcome::Refused;
}

} // namespace

// Every request a client may send and what carries it out. A request that
// is not here is refused.
const RequestManager::Route RequestManager::ROUTES[] = {
    // Passed on to the DSP; the answer completes them (see useAnswer).
    {ipc::IPC_MSG_GET_DSP_STATUS, &RequestManager::forward<kova::KOVA_MSG_REQ_GET_STATUS>},
    {ipc::IPC_MSG_GET_DSP_CONFIG, &RequestManager::forward<kova::KOVA_MSG_REQ_GET_CONFIG>},
    {ipc::IPC_MSG_SET_DSP_CONFIG, &RequestManager::setDspConfig},
    {ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, &RequestManager::forward<kova::KOVA_MSG_REQ_GET_DATE_TIME>},
    {ipc::IPC_MSG_SET_DSP_DATE_AND_TIME,
     &RequestManager::forwardRecord<kova::KOVA_DATE_TIME, kova::KOVA_MSG_REQ_SET_DATE_TIME>},
    {ipc::IPC_MSG_GET_DSP_PROBE_INFO, &RequestManager::forward<kova::KOVA_MSG_REQ_GET_PROBE_INFO>},
    {ipc::IPC_MSG_STOP_PROBE_EMULATION, &RequestManager::stopProbeEmulation},
    {ipc::IPC_MSG_GET_DEVICE_INFO, &RequestManager::forward<kova::KOVA_MSG_REQ_GET_DEVICE_INFO>},
    {ipc::IPC_MSG_SET_DEVICE_INFO,
     &RequestManager::forwardRecord<kova::KOVA_REQ_SET_DEVICE_INFO, kova::KOVA_MSG_REQ_SET_DEVICE_INFO>},
    {ipc::IPC_MSG_GET_CALIBRATION_FACTORS, &RequestManager::forwardRecord<kova::KOVA_REQ_GET_CALIBRATION_FACTORS,
                                                                          kova::KOVA_MSG_REQ_GET_CALIBRATION_FACTORS>},
    {ipc::IPC_MSG_SET_CALIBRATION_FACTORS, &RequestManager::forwardRecord<kova::KOVA_REQ_SET_CALIBRATION_FACTORS,
                                                                          kova::KOVA_MSG_REQ_SET_CALIBRATION_FACTORS>},
    {ipc::IPC_MSG_GET_MEASUREMENT, &RequestManager::forward<kova::KOVA_MSG_REQ_GET_LIVE_DATA>},
    {ipc::IPC_MSG_GET_CONNECTION_VERIFICATION,
     &RequestManager::forwardRecord<kova::KOVA_REQ_GET_CONNECTION_VERIFICATION,
                                    kova::KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION>},
    // Answered by meltra itself.
    {ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, &RequestManager::setAndSynchronizeDateTime},
    {ipc::IPC_MSG_START_PROBE_EMULATION, &RequestManager::startProbeEmulation},
    {ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, &RequestManager::getInstrumentConfig},
    {ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, &RequestManager::setInstrumentConfig},
    {ipc::IPC_MSG_RESET_TO_FACTORY, &RequestManager::resetToFactory},
    // The logging session.
    {ipc::IPC_MSG_START_LOGGING_SESSION, &RequestManager::startOrConfigureSession},
    {ipc::IPC_MSG_SET_SESSION_CONFIG, &RequestManager::startOrConfigureSession},
    {ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, &RequestManager::getSessionStatus},
    {ipc::IPC_MSG_STOP_LOGGING_SESSION, &RequestManager::stopSession},
    {ipc::IPC_MSG_MODIFY_SESSION_FIELDS, &RequestManager::modifySessionFields},
    {ipc::IPC_MSG_MODIFY_SESSION_OVERVIEW, &RequestManager::modifySessionOverview},
    {ipc::IPC_MSG_REMOVE_SESSIONS, &RequestManager::removeSessions},
    {ipc::IPC_MSG_RESET_STATE, &RequestManager::resetState},
};

RequestManager::Outcome RequestManager::carryOut(const ipc::IpcMessage& request)
{
    const ipc::IPC_MSG id = request.getId();
    // The table is searched from the top, so if an id were listed twice the first entry would win.
    const auto route =
        std::find_if(std::begin(ROUTES), std::end(ROUTES), [id](const Route& candidate) { return candidate.id == id; });
    if (route == std::end(ROUTES))
        return Outcome::Refused;
    // The table holds member function pointers, hence the call through this.
    return (this->*(route->handle))(request);
}

// ---------------------------------------------------------------------------
// Requests passed on to the DSP

template <kova::KOVA_MSG DspRequest> RequestManager::Outcome RequestManager::forward(const ipc::IpcMessage&)
{
    // Whatever payload the client sent is ignored, as these DSP requests have none. A missing
    // bridge counts as a failed write, so no answer is awaited.
    DspBridge* bridge = DspBridge::getInstance();
    return written(bridge && bridge->sendKovaMessage(m_transactionId, DspRequest));
}

// The record goes on in the DSP's byte order.
template <kova::KOVA_MSG DspRequest, class Record> RequestManager::Outcome RequestManager::writeRecord(Record record)
{
    // The record is a copy, so swapping it leaves the caller's in host order. It must be swapped
    // exactly once, after every check or change that reads its fields.
    kova::swapByteOrder(record);
    DspBridge* bridge = DspBridge::getInstance();
    return written(bridge && bridge->sendKovaMessage(m_transactionId, DspRequest, record));
}

template <class Record, kova::KOVA_MSG DspRequest>
RequestManager::Outcome RequestManager::forwardRecord(const ipc::IpcMessage& request)
{
    Record record;
    // The size is checked before anything goes to the DSP. For IPC_MSG_SET_DSP_DATE_AND_TIME, for
    // instance, the payload must be exactly one KOVA_DATE_TIME.
    if (!requestRecord(request, record))
        return Outcome::Refused;
    return writeRecord<DspRequest>(record);
}

// A program may hold a configuration read before the session started or
// resumed: its logging intervals would switch the DSP's logging off under
// the recording session. What else it sets goes on as sent.
RequestManager::Outcome RequestManager::setDspConfig(const ipc::IpcMessage& request)
{
    kova::KOVA_DSP_CONFIG config;
    if (!requestRecord(request, config))
        return Outcome::Refused;
    SessionManager* sessions = SessionManager::getInstance();
    // The adjustment works on host-order fields and so has to come before writeRecord. The session
    // manager's own configuration is exempt, since its intervals are the ones to be kept.
    if (sessions && request.getOrigin() != ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER)
        sessions->keepSessionLogging(config, request.getOrigin());
    return writeRecord<kova::KOVA_MSG_REQ_SET_CONFIG>(config);
}

// Emulation ends first, so that the DSP's answer is published as the probes
// in use.
RequestManager::Outcome RequestManager::stopProbeEmulation(const ipc::IpcMessage& request)
{
    m_probeEmulation.setActive(false);
    const Outcome outcome = forward<kova::KOVA_MSG_REQ_GET_PROBE_INFO>(request);
    // Set whatever the outcome, so if this write fails the next probe answer with emulation off
    // still publishes the probes. The client gets no response of its own; the event tells it and
    // everyone else.
    m_publishProbeOnAnswer = true;
    return outcome;
}

// ---------------------------------------------------------------------------
// Requests that meltra answers itself

RequestManager::Outcome RequestManager::setAndSynchronizeDateTime(const ipc::IpcMessage& request)
{
    StatusManager* status = StatusManager::getInstance();
    kova::KOVA_DATE_TIME time;
    if (!requestRecord(request, time) || !status)
        return Outcome::Refused;
    // The response repeats the requested time and leaves before the clock is touched, so it
    // confirms receipt and not the result. The time is set even if the response could not be sent.
    const bool sent = server()->sendResponse(request.getOrigin(), ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, time);
    status->setAndSynchronizeDateTime(time);
    return done(sent);
}

RequestManager::Outcome RequestManager::startProbeEmulation(const ipc::IpcMessage&)
{
    // Switched on before publishing, so that probe changes reported from now on are replaced as
    // well. The DSP is not asked, and the event is the only reply.
    m_probeEmulation.setActive(true);
    return done(server()->publishEvent(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, EMULATED_DSP_PROBE_CONFIG));
}

RequestManager::Outcome RequestManager::getInstrumentConfig(const ipc::IpcMessage& request)
{
    StatusManager* status = StatusManager::getInstance();
    if (!status)
        return Outcome::Refused;
    nivra_system::INSTRUMENT_CONFIG config;
    status->getInstrumentConfig(config);
    const bool sent = server()->sendResponse(request.getOrigin(), ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, config);
    NLOG_INFO(nivra::loggers::REQUEST_MANAGER, "GET_INSTRUMENT_CONFIG request was executed.");
    return done(sent);
}

RequestManager::Outcome RequestManager::setInstrumentConfig(const ipc::IpcMessage& request)
{
    StatusManager* status = StatusManager::getInstance();
    nivra_system::INSTRUMENT_CONFIG config;
    if (!requestRecord(request, config) || !status)
        return Outcome::Refused;
    // Handed to the status manager before the response, so a client that hears back knows its
    // configuration was passed on.
    status->setInstrumentConfig(config);
    const bool sent = server()->sendResponse(request.getOrigin(), ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, config);
    NLOG_INFO(nivra::loggers::REQUEST_MANAGER, "SET_INSTRUMENT_CONFIG request was executed.");
    return done(sent);
}

RequestManager::Outcome RequestManager::resetToFactory(const ipc::IpcMessage&)
{
    // Either manager may be missing and is then skipped. The request counts as done in any case,
    // and no response is sent.
    if (SessionManager* sessions = SessionManager::getInstance())
        sessions->resetToFactory();
    if (StatusManager* status = StatusManager::getInstance())
        status->resetToFactory();
    NLOG_INFO(nivra::loggers::REQUEST_MANAGER, "RESET TO FACTORY request was executed.");
    return Outcome::Done;
}

// ---------------------------------------------------------------------------
// Logging-session requests: refused while there is no session manager. Most
// are answered with the logging session as it is afterwards.

RequestManager::Outcome RequestManager::answerWithSession(const ipc::IpcMessage& request, SessionManager& sessions)
{
    // Responds under the request's own id, which lets one helper serve the start, configure,
    // status, stop and modify requests.
    return done(server()->sendResponseSerialized(request.getOrigin(), request.getId(), sessions.getLoggingSession()));
}

RequestManager::Outcome RequestManager::startOrConfigureSession(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    session::LoggingSession wanted;
    // The manager is checked first, so without one the image is not even decoded.
    if (!sessions || !requestImage(request, wanted))
        return Outcome::Refused;
    // Both requests carry the same image and differ only in this call. Whether the manager
    // accepted it is not checked here; the client sees that from the session sent back.
    if (request.getId() == ipc::IPC_MSG_START_LOGGING_SESSION)
        sessions->startNewSession(wanted);
    else
        sessions->setNewSessionConfig(wanted);
    return answerWithSession(request, *sessions);
}

RequestManager::Outcome RequestManager::getSessionStatus(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    return sessions ? answerWithSession(request, *sessions) : Outcome::Refused;
}

RequestManager::Outcome RequestManager::stopSession(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    if (!sessions)
        return Outcome::Refused;
    // The reason names the client, which tells this close apart from others in the log.
    sessions->closeSession(reasonText("requested by IPC client %1", request), false, false);
    return answerWithSession(request, *sessions);
}

RequestManager::Outcome RequestManager::modifySessionFields(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    session::SESSION_MODIFICATION_DATA data;
    if (!sessions || !requestImage(request, data))
        return Outcome::Refused;
    // No result comes back from the change, so the returned session is what shows the client its
    // effect.
    sessions->modifyLoggingSession(data);
    return answerWithSession(request, *sessions);
}

RequestManager::Outcome RequestManager::modifySessionOverview(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    session::SESSION_OVERVIEW_MODIFICATION_DATA data;
    if (!sessions || !requestImage(request, data))
        return Outcome::Refused;
    sessions->modifyLoggingSessionOverview(data);
    return answerWithSession(request, *sessions);
}

RequestManager::Outcome RequestManager::removeSessions(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    QStringList names;
    if (!sessions || !requestImage(request, names, nivra::readStringList))
        return Outcome::Refused;
    // The client gets 1 when every named session was removed and 0 otherwise. A failed removal is
    // thus a normal response and not a refusal.
    const ipc::DEFAULT_RESPONSE answer = {uint16_t(sessions->removeSessions(names) ? 1 : 0)};
    const bool sent = server()->sendResponse(request.getOrigin(), request.getId(), answer);
    NLOG_INFO(nivra::loggers::REQUEST_MANAGER, "REMOVE_SESSIONS request was executed.");
    return done(sent);
}

RequestManager::Outcome RequestManager::resetState(const ipc::IpcMessage& request)
{
    SessionManager* sessions = SessionManager::getInstance();
    if (!sessions)
        return Outcome::Refused;
    sessions->closeSession(reasonText("reset state requested by IPC client %1", request), false, false);
    // The response is the same whatever closing the session did, and unlike a stop it does not
    // carry the session.
    const ipc::DEFAULT_RESPONSE answer = {0};
    return done(server()->sendResponse(request.getOrigin(), request.getId(), answer));
}

// ---------------------------------------------------------------------------
// What each DSP answer does

template <class Record>
bool RequestManager::answer(ipc::IPC_MSG required, const QByteArray& payload, Record& record)
{
    // Needs an open request, which processResponseFromDsp has checked. The request's kind must fit
    // as well: a configuration answer while a status request is open gives false and sends
    // nothing. On success the record is left in host order for the caller to use further.
    if (!ipc::readLinkRecord(payload, record) || m_currentRequest->getId() != required)
        return false;
    return server()->sendResponse(m_currentRequest->getOrigin(), required, record);
}

template <class Record>
bool RequestManager::answerAndPublish(ipc::IPC_MSG required, const QByteArray& payload, ipc::IPC_MSG event)
{
    Record record;
    // The event follows only when the response went out, so an answer that fits no request is not
    // announced as a change.
    return answer(required, payload, record) && server()->publishEvent(event, record);
}

// One case per DSP answer, each naming the request it completes; kept as
// one switch (a screen long) so that every answer reads beside its kin.
bool RequestManager::useAnswer(kova::KOVA_MSG id, const QByteArray& payload)
{
    switch (id) {
    case kova::KOVA_MSG_RES_GET_STATUS: {
        kova::KOVA_DSP_STATUS record;
        return answer(ipc::IPC_MSG_GET_DSP_STATUS, payload, record);
    }
    case kova::KOVA_MSG_RES_GET_CONFIG: {
        kova::KOVA_DSP_CONFIG record;
        return answer(ipc::IPC_MSG_GET_DSP_CONFIG, payload, record);
    }
    case kova::KOVA_MSG_RES_SET_CONFIG:
        return answerAndPublish<kova::KOVA_DSP_CONFIG>(ipc::IPC_MSG_SET_DSP_CONFIG, payload,
                                                       ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
    case kova::KOVA_MSG_RES_GET_DATE_TIME:
    case kova::KOVA_MSG_RES_SET_DATE_TIME: {
        kova::KOVA_DATE_TIME time;
        // Both answers carry the same record, so only the expected request differs: a get answer
        // completes a get request, and a set answer completes a set request.
        const ipc::IPC_MSG required = id == kova::KOVA_MSG_RES_GET_DATE_TIME ? ipc::IPC_MSG_GET_DSP_DATE_AND_TIME
                                                                             : ipc::IPC_MSG_SET_DSP_DATE_AND_TIME;
        return ipc::readLinkRecord(payload, time) && sendDateTimeResponse(*m_currentRequest, required, time);
    }
    case kova::KOVA_MSG_RES_GET_LIVE_DATA: {
        kova::KOVA_METERS_ENERGY record;
        return answer(ipc::IPC_MSG_GET_MEASUREMENT, payload, record);
    }
    case kova::KOVA_MSG_RES_GET_PROBE_INFO:
        return useProbeAnswer(payload);
    case kova::KOVA_MSG_RES_GET_DEVICE_INFO: {
        kova::KOVA_RES_GET_DEVICE_INFO record;
        return answer(ipc::IPC_MSG_GET_DEVICE_INFO, payload, record);
    }
    case kova::KOVA_MSG_RES_SET_DEVICE_INFO: {
        kova::KOVA_RES_SET_DEVICE_INFO record;
        // The order matters: the record is read, then the requester gets its response, and only
        // then do the other clients hear of the change. The first failure stops the chain.
        return ipc::readLinkRecord(payload, record) && sendSetDeviceInfoResponse(*m_currentRequest, record)
               && server()->publishEvent(ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED, record);
    }
    case kova::KOVA_MSG_RES_GET_CALIBRATION_FACTORS: {
        kova::KOVA_RES_GET_CALIBRATION_FACTORS record;
        return answer(ipc::IPC_MSG_GET_CALIBRATION_FACTORS, payload, record);
    }
    case kova::KOVA_MSG_RES_SET_CALIBRATION_FACTORS:
        return answerAndPublish<kova::KOVA_RES_SET_CALIBRATION_FACTORS>(ipc::IPC_MSG_SET_CALIBRATION_FACTORS, payload,
                                                                        ipc::IPC_MSG_EVENT_CALIBRATION_FACTORS_CHANGED);
    case kova::KOVA_MSG_RES_GET_CONNECTION_VERIFICATION: {
        kova::KOVA_RES_GET_CONNECTION_VERIFICATION record;
        return answer(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, payload, record);
    }
    default:
        // An answer of another kind sends nothing, yet the caller still closes the transaction,
        // because its number matched.
        return false;
    }
}

bool RequestManager::useProbeAnswer(const QByteArray& payload)
{
    kova::KOVA_DSP_PROBE_CONFIG probes;
    if (!ipc::readLinkRecord(payload, probes))
        return false;
    const bool emulation = m_probeEmulation.isActive();
    bool result = false;
    // Two requests lead here, reading the probes and stopping the emulation, and only the first is
    // owed a response. While emulation is on, that response carries the emulated probes in place
    // of the DSP's.
    if (m_currentRequest->getId() == ipc::IPC_MSG_GET_DSP_PROBE_INFO)
        result = server()->sendResponse(m_currentRequest->getOrigin(), ipc::IPC_MSG_GET_DSP_PROBE_INFO,
                                        emulation ? EMULATED_DSP_PROBE_CONFIG : probes);
    // If emulation was started again in the meantime, the flag stays set and the event waits for a
    // probe answer that arrives with emulation off. Clearing it afterwards keeps ordinary probe
    // reads from publishing events.
    if (!emulation && m_publishProbeOnAnswer) {
        server()->publishEvent(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, probes);
        m_publishProbeOnAnswer = false;
    }
    return result;
}

} // namespace meltra
