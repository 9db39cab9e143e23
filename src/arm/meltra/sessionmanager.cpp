#include "meltra/sessionmanager.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "meltra/statusmanager.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/ipcbuffers.h"
#include "nivra/atomicfile.h"
#include "nivra/common.h"
#include "nivra/datastreamversion.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/longtimer.h"
#include "system/systemfilehandler.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace meltra {

namespace {

// What differs between the trend and the demand record on their way into
// the session.
template <class Record>
struct RecordKind;

template <> struct RecordKind<kova::KOVA_TREND_ENERGY>
{
    static constexpr const char* diskFullText = " because there's not enough space on flash disk.";
    static constexpr const char* failureText = " for uknown reason.";
    static constexpr const char* label = "TREND";
    static constexpr const char* closeReason = "no free space to add trend data";
    static void takeMeta(session::FileDataStorage& storage, session::LoggingSession& session)
    {
        storage.read(session.getMetaTrendEnergyForUpdate());
    }
    static void publish(SessionManager& manager) { manager.publishSessionTrendMetadataChangedEvent(); }
};

template <> struct RecordKind<kova::KOVA_DEMAND_ENERGY>
{
    static constexpr const char* diskFullText = " because flash disk is full.";
    static constexpr const char* failureText = " due to unknown reason.";
    static constexpr const char* label = "DEMAND";
    static constexpr const char* closeReason = "no free space to add demand data";
    static void takeMeta(session::FileDataStorage& storage, session::LoggingSession& session)
    {
        storage.read(session.getMetaDemandEnergyForUpdate());
    }
    static void publish(SessionManager& manager) { manager.publishSessionDemandMetadataChangedEvent(); }
};

// What a stored session's configuration file fills in when it is opened.
struct StoredConfiguration
{
    session::SESSION_CONFIG config = {0.0f, session::SessionTiming(), QString(), QString()};
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;

    bool reopen(session::FileDataStorage& storage, const QString& name)
    {
        return storage.reopen(name, config, dsp, probes, instrument);
    }
};

} // namespace

const char* sessionManagerStateName(int state)
{
    switch (state) {
    case STATE_START: return "STATE_START";
    case STATE_SESSION_PENDING: return "STATE_SESSION_PENDING";
    case STATE_SESSION_STARTING: return "STATE_SESSION_STARTING";
    case STATE_SESSION_RESTARTING: return "STATE_SESSION_RESTARTING";
    case STATE_SESSION_ACTIVE: return "STATE_SESSION_ACTIVE";
    case STATE_SESSION_ENDING: return "STATE_SESSION_ENDING";
    case STATE_SESSION_REVIEW: return "STATE_SESSION_REVIEW";
    case STATE_NO_SESSION: return "STATE_NO_SESSION";
    default: return "STATE_???";
    }
}

const QString& SessionManager::stateFilePath()
{
    // Formed on first use: NIVRA_ROOT is read when the path is used.
    static const QString path = QStringLiteral("%1/%2").arg(nivra::Common::CONFIG_DIR, QStringLiteral("session-manager.state"));
    return path;
}

SessionManager::SessionManager()
    : QObject(nullptr)
    , m_ipcClient(true)
    , m_state(STATE_START)
    , m_lock(QMutex::Recursive)
    , m_responseTimer(new QTimer(this))
    , m_sessionTimer(new session::LongTimer(this))
    , m_closingAtPlannedEnd(false)
    , m_startTimer(new QTimer(this))
    , m_startTimerInPieces(false)
    , m_closesEnded(0)
    , m_configAnswersOwed(0)
    , m_stateFileLoaded(false)
    , m_stateFile([this] { return writeStateFile(); }, [this] { stateFileWrittenAgain(); })
{
    connect(&m_ipcClient, &ipc::IpcClient::responseReceived, this, &SessionManager::processIpcResponse);
    connect(&m_ipcClient, &ipc::IpcClient::eventPublished, this, &SessionManager::processIpcEvent);
    if (StatusManager* status = StatusManager::getInstance())
        connect(status, &StatusManager::dspWasInitialized, this, &SessionManager::start);
    connect(m_responseTimer, &QTimer::timeout, this, &SessionManager::processResponseTimeout);
    m_responseTimer->setInterval(RESPONSE_TIMEOUT_MSEC);
    // A coarse timer may end up to 5 % early: a DSP still within its time
    // would count as not answering.
    m_responseTimer->setTimerType(Qt::PreciseTimer);
    connect(m_sessionTimer, &session::LongTimer::timeout, this, &SessionManager::processSessionTimeout);
    connect(m_startTimer, &QTimer::timeout, this, &SessionManager::notifySessionStart);
    // A planned start is kept to the millisecond, not to the coarse slack.
    m_startTimer->setTimerType(Qt::PreciseTimer);

    // The answer to this program's own configuration change counts too.
    m_buffers
        .add<model::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG, ipc::IPC_MSG_GET_DSP_CONFIG,
                                     {ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_MSG_SET_DSP_CONFIG},
                                     {ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED})
        .mirror<ipc::IPC_MSG_GET_DSP_PROBE_INFO>(kova::DEFAULT_DSP_PROBE_CONFIG)
        .mirror<ipc::IPC_MSG_GET_INSTRUMENT_CONFIG>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

SessionManager::~SessionManager()
{
    try {
        // A stop of this program is no end of the session: the next start
        // takes it up again from the state file, and until then its record
        // must not say done.
        if (resumesAtNextStart())
            m_storage.closeUnfinished();
        m_buffers.release();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void SessionManager::initialize()
{
    m_ipcClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER,
                                ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_SESSION_MANAGER).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_ipcClient.subscribe(ipc::IPC_MSG_EVENT_TREND_DATA);
    m_ipcClient.subscribe(ipc::IPC_MSG_EVENT_DEMAND_DATA);

    m_buffers.bind(&m_ipcClient);
}

bool SessionManager::isSettingUpOrRecording() const
{
    return m_state == STATE_SESSION_PENDING || m_state == STATE_SESSION_STARTING ||
           m_state == STATE_SESSION_RESTARTING || m_state == STATE_SESSION_ACTIVE;
}

// What the state file holds is what the next start acts on.
bool SessionManager::resumesAtNextStart() const
{
    return m_storage.isSessionOpen() && !m_stateFile.isPending() &&
           (m_state == STATE_SESSION_PENDING || m_state == STATE_SESSION_RESTARTING ||
            m_state == STATE_SESSION_ACTIVE);
}

bool SessionManager::isRunningState() const
{
    return isSettingUpOrRecording() || m_state == STATE_SESSION_ENDING;
}

// The session's files, with the probe and instrument configurations in
// force now. On failure the storage is closed and no session is held.
bool SessionManager::createSessionStorage(const char* failureText)
{
    session::SESSION_CONFIG config = m_session.getSessionConfig();
    kova::KOVA_DSP_CONFIG dspConfig = m_session.getDspConfig();
    kova::KOVA_DSP_PROBE_CONFIG probes;
    nivra_system::INSTRUMENT_CONFIG instrument;
    collectCurrentConfigurations(probes, instrument);
    if (m_storage.create(m_session.getName(), config, dspConfig, probes, instrument))
        return true;
    NLOG_ERROR(nivra::loggers::SESSION_MANAGER, failureText << m_session.getName() << "\".");
    if (m_storage.isSessionOpen())
        m_storage.close();
    setState(STATE_NO_SESSION, true);
    return false;
}

void SessionManager::collectCurrentConfigurations(kova::KOVA_DSP_PROBE_CONFIG& probes,
                                                  nivra_system::INSTRUMENT_CONFIG& instrument)
{
    probes = model::BufferTable::snapshot<model::ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    instrument = model::BufferTable::snapshot<model::InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

// ---------------------------------------------------------------------------
// Status events and timers.

void SessionManager::publishSessionStatusChangedEvent()
{
    QMutexLocker locker(&m_lock);
    saveToStateFile(stateFilePath());
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "Actual session state: " << session::sessionStateName(m_session.getState())
                                       << " and session manager state: " << sessionManagerStateName(m_state) << ".");
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance()) {
        try {
            server->publishEventSerialized(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, m_session);
        } catch (...) {
            NLOG_UNEXPECTED_EXCEPTION();
            std::abort();
        }
    }
}

// Every change of the state passes here, so the log tells the whole course
// of a session; a published change reaches the state file before the event.
void SessionManager::setState(SESSION_MANAGER_STATE state, bool publish)
{
    QMutexLocker locker(&m_lock);
    if (state != m_state)
        NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Session manager state changes from "
                                                       << sessionManagerStateName(m_state) << " to "
                                                       << sessionManagerStateName(state) << ".");
    m_state = state;
    if (publish)
        publishSessionStatusChangedEvent();
}

void SessionManager::publishSessionTrendMetadataChangedEvent()
{
    QMutexLocker locker(&m_lock);
    saveToStateFile(stateFilePath());
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEventSerialized(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, m_session);
}

void SessionManager::publishSessionDemandMetadataChangedEvent()
{
    QMutexLocker locker(&m_lock);
    saveToStateFile(stateFilePath());
    if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
        server->publishEventSerialized(ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED, m_session);
}

void SessionManager::notifySessionStart()
{
    m_startTimer->stop();
    if (m_state != STATE_SESSION_PENDING && m_state != STATE_SESSION_ACTIVE)
        return;
    if (m_startTimerInPieces) {
        const qint64 left = m_session.getMSecsToStart();
        if (left > 0) {
            armStartTimer(left);
            return;
        }
    }
    m_startTimerInPieces = false;
    m_session.getMetaSessionData().state = session::SESSION_STATE_ACTIVE;
    setState(STATE_SESSION_ACTIVE, true);
}

void SessionManager::armStartTimer(qint64 msecs)
{
    // A 32-bit count reaches about 24.8 days; a start further ahead is
    // counted in runs of a day, each checked against the clock again.
    m_startTimerInPieces = msecs > MAX_START_TIMER_RUN_MSEC;
    m_startTimer->start(int(qMin<qint64>(msecs, MAX_START_TIMER_RUN_MSEC)));
}

void SessionManager::startSessionTimer(qint64 msecsToEnd)
{
    m_closingAtPlannedEnd = false;
    // With a second or less left the interval is zero or negative, and the
    // timer ends at once into processSessionTimeout, which closes the session.
    m_sessionTimer->start(msecsToEnd - 1000);
}

void SessionManager::startResponseTimer()
{
    QMutexLocker locker(&m_lock);
    m_responseTimer->start(RESPONSE_TIMEOUT_MSEC);
}

void SessionManager::stopResponseTimer()
{
    QMutexLocker locker(&m_lock);
    m_responseTimer->stop();
}

// ---------------------------------------------------------------------------
// Starting a session and preparing the next one.

// A start and a new configuration are refused for the same reasons: a
// configuration kept now is what a later start takes, so what could not
// start is not kept either. The name a refusal shows is the one asked for,
// except in a wrong state, where the held session is what stands in the way.
bool SessionManager::acceptsRequest(const session::LoggingSession& request, const char* asked) const
{
    if (m_state != STATE_SESSION_REVIEW && m_state != STATE_NO_SESSION) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Request to " << asked << " with filename \"" << m_session.getName()
                                 << "\" in wrong state: " << sessionManagerStateName(m_state) << ".");
        return false;
    }
    if (request.getName().isEmpty()) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "Request to " << asked << " with empty filename.");
        return false;
    }
    if (!session::FileDataStorage::validateSessionFilename(request.getName())) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Request to " << asked << " with invalid filename \"" << request.getName() << "\".");
        return false;
    }
    if (request.getPlannedDuration() < 1) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Request to " << asked << " with filename \"" << request.getName()
                                 << "\" with invalid duration: " << request.getPlannedDuration() << " sec.");
        return false;
    }
    return true;
}

void SessionManager::startNewSession(const session::LoggingSession& request)
{
    QMutexLocker locker(&m_lock);
    if (!acceptsRequest(request, "start a session"))
        return;
    if (m_state == STATE_SESSION_REVIEW)
        m_storage.close();

    setState(STATE_SESSION_STARTING, false);
    m_session.copyFrom(request);
    m_session.prepareForStart();
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "New session with file/name: \"" << request.getName() << "\".");
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "Start time: \"" << m_session.getPlannedStartTime().toString(Qt::TextDate) << "\".");
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "End time: \"" << m_session.getPlannedEndTime().toString(Qt::TextDate) << "\".");

    if (!createSessionStorage("Could not create a session with filename \""))
        return;
    if (!m_storage.read(m_session.getMetaSessionData()))
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Could not get a session metadata for \"" << m_session.getName() << "\".");
    else
        NLOG_INFO(nivra::loggers::SESSION_MANAGER,
                  "Storage was created for session with file/name: " << m_session.getName());
    sendSetDspConfigRequest(m_session.getDspConfig());
}

void SessionManager::setNewSessionConfig(const session::LoggingSession& request)
{
    QMutexLocker locker(&m_lock);
    if (!acceptsRequest(request, "set a session config"))
        return;
    if (m_state == STATE_SESSION_REVIEW)
        m_storage.close();
    setState(STATE_NO_SESSION, false);
    m_session.copyFrom(request);
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "New session config with file/name: \"" << request.getName() << "\".");
    publishSessionStatusChangedEvent();
}

// ---------------------------------------------------------------------------
// The DSP's logging configuration and the records.

void SessionManager::sendSetDspConfigRequest(const kova::KOVA_DSP_CONFIG& config)
{
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Setting DSP logging configuration - power type: "
                                                   << unsigned(config.topology)
                                                   << " demand interval: " << config.demandInterval
                                                   << "sec and trend interval: " << config.trendInterval << "sec.");
    ipc::IpcMessage message(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_SESSION_MANAGER);
    message.appendData(config);
    if (m_ipcClient.sendRequestAsZmqMessage(message))
        ++m_configAnswersOwed;
    startResponseTimer();
}

void SessionManager::keepSessionLogging(kova::KOVA_DSP_CONFIG& config, ipc::IPC_ORIGIN origin)
{
    QMutexLocker locker(&m_lock);
    if (!isSettingUpOrRecording())
        return;
    const kova::KOVA_DSP_CONFIG& logging = m_session.getDspConfig();
    if (std::memcmp(&config.timestamp, &logging.timestamp, sizeof config.timestamp) == 0 &&
        config.trendInterval == logging.trendInterval && config.demandInterval == logging.demandInterval)
        return;
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "DSP configuration from " << ipc::toString(origin) << " keeps the logging of session \""
                                        << m_session.getName() << "\" - demand interval: " << logging.demandInterval
                                        << "sec and trend interval: " << logging.trendInterval << "sec.");
    config.timestamp = logging.timestamp;
    config.trendInterval = logging.trendInterval;
    config.demandInterval = logging.demandInterval;
}

void SessionManager::processIpcResponse(ipc::IpcMessage message)
{
    QMutexLocker locker(&m_lock);
    // The configuration buffers share the client: their answers are not the
    // one the response timer waits for.
    if (message.getId() != ipc::IPC_MSG_SET_DSP_CONFIG)
        return;
    // The request manager answers this client's requests in their order, at
    // most once each: while a later request is unanswered, this answer is an
    // earlier one's (a close whose session was removed, say), and taking it
    // would confirm a start that the DSP has not seen yet.
    if (m_configAnswersOwed > 1) {
        --m_configAnswersOwed;
        NLOG_INFO(nivra::loggers::SESSION_MANAGER,
                  "Passing over the DSP's answer to an earlier configuration request; "
                      << m_configAnswersOwed << " more to come.");
        return;
    }
    m_configAnswersOwed = 0;
    stopResponseTimer();
    switch (m_state) {
    case STATE_SESSION_PENDING:
    case STATE_SESSION_STARTING:
    case STATE_SESSION_RESTARTING:
    case STATE_SESSION_ACTIVE: {
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        message.readRecord(config);
        processSetDspConfigResponse(config);
        break;
    }
    case STATE_SESSION_ENDING:
        waitForSessionFinishAsynchronously();
        break;
    default:
        break;
    }
}

void SessionManager::processSetDspConfigResponse(const kova::KOVA_DSP_CONFIG&)
{
    QMutexLocker locker(&m_lock);
    if (!isSettingUpOrRecording()) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Processing DSP config response for session \""
                       << m_session.getName() << "\" in wrong state: " << sessionManagerStateName(m_state) << ".");
        return;
    }
    const qint64 toStart = m_session.getMSecsToStart();
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Real measurement will start in " << toStart << " msec.");
    const qint64 toEnd = m_session.getMSecsToEnd();
    // The state is settled before the session timer runs: with a second or
    // less left that timer ends at once and must find the session it closes.
    if (toStart == 0) {
        setState(STATE_SESSION_ACTIVE, true);
    } else {
        setState(m_state == STATE_SESSION_ACTIVE ? STATE_SESSION_ACTIVE : STATE_SESSION_PENDING, true);
        armStartTimer(toStart);
    }
    startSessionTimer(toEnd);
}

void SessionManager::processIpcEvent(ipc::IpcMessage message)
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_SESSION_PENDING && m_state != STATE_SESSION_ACTIVE && m_state != STATE_SESSION_ENDING)
        return;
    switch (message.getId()) {
    case ipc::IPC_MSG_EVENT_TREND_DATA: {
        kova::KOVA_TREND_ENERGY record;
        if (message.readRecord(record))
            appendTrendEnergy(record);
        else
            NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                      "Trend record of " << message.getPayload().size() << " bytes dropped.");
        break;
    }
    case ipc::IPC_MSG_EVENT_DEMAND_DATA: {
        kova::KOVA_DEMAND_ENERGY record;
        if (message.readRecord(record))
            appendDemandEnergy(record);
        else
            NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                      "Demand record of " << message.getPayload().size() << " bytes dropped.");
        break;
    }
    case ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED:
        break;
    default:
        NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                  "Unexpected event received in active session: " << ipc::toString(message.getId()));
        break;
    }
}

void SessionManager::appendTrendEnergy(const kova::KOVA_TREND_ENERGY& record)
{
    appendRecord(record);
}

void SessionManager::appendDemandEnergy(const kova::KOVA_DEMAND_ENERGY& record)
{
    appendRecord(record);
}

template <class Record>
void SessionManager::appendRecord(const Record& record)
{
    using Kind = RecordKind<Record>;
    QMutexLocker locker(&m_lock);
    if (!m_session.isWithinSession(record.begin, record.end))
        return;
    if (m_state != STATE_SESSION_ENDING)
        setState(STATE_SESSION_ACTIVE, false);
    const int result = m_storage.append(record);
    if (result == session::IDataStorage::APPEND_OK) {
        m_storage.read(m_session.getMetaSessionData());
        Kind::takeMeta(m_storage, m_session);
        Kind::publish(*this);
    } else if (result == session::IDataStorage::APPEND_NO_SPACE) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "Could not append " << Kind::label << " data for session "
                                                                        << m_session.getName() << Kind::diskFullText);
        // A session already ending (at its planned end, on a stop, or for
        // the full disk that the other record of the same period found) is
        // not closed again. The lost record is announced all the same, but
        // only once however many records of the close find the disk full.
        if (m_state != STATE_SESSION_ENDING)
            closeSession(QString::fromLatin1(Kind::closeReason), false, false);
        if (m_diskFullAnnounced)
            return;
        m_diskFullAnnounced = true;
        if (ipc::IpcServer* server = ipc::IpcServer::getInstance())
            server->publishSimpleEvent(ipc::IPC_MSG_EVENT_DISK_FULL);
    } else {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "Could not append " << Kind::label << " data for session "
                                                                        << m_session.getName() << Kind::failureText);
    }
}

void SessionManager::resetToFactory()
{
    QMutexLocker locker(&m_lock);
    if (m_state >= STATE_SESSION_PENDING && m_state <= STATE_SESSION_REVIEW)
        closeSession(QStringLiteral("Reseting to factory settings"), false, false);
    else
        sendSetDspConfigRequest(kova::DEFAULT_DSP_CONFIG);
    m_session.reset();
    saveToStateFile(stateFilePath());
    nivra_system::SystemFileHandler::deleteDirectoryRecursively(nivra::sysPath(nivra::Common::SESSION_DIR), QString());
    publishSessionStatusChangedEvent();
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Session Manager - reset to factory executed!");
}

// ---------------------------------------------------------------------------
// Closing, finishing, reopening and removing.

void SessionManager::closeSession(QString reason, bool atPlannedEnd, bool useDefaultDspConfig)
{
    QMutexLocker locker(&m_lock);
    m_closingAtPlannedEnd = atPlannedEnd;
    if (m_session.getName().isEmpty()) {
        NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Ignoring request to close a session with empty filename, "
                                                       << "reason to close: " << reason
                                                       << ", in state: " << sessionManagerStateName(m_state) << ".");
    } else if (!m_storage.isSessionOpen()) {
        NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Ignoring request to close an already closed session, "
                                                       << "reason to close: " << reason
                                                       << ", in state: " << sessionManagerStateName(m_state) << ".");
    } else if (m_state >= STATE_SESSION_PENDING && m_state <= STATE_SESSION_REVIEW) {
        NLOG_INFO(nivra::loggers::SESSION_MANAGER,
                  "Closing session with filename \"" << m_session.getName() << "\", reason to close: " << reason);
        if (m_state != STATE_SESSION_ENDING)
            m_diskFullAnnounced = false;
        setState(STATE_SESSION_ENDING, false);
        if (m_sessionTimer->isActive())
            m_sessionTimer->stop();
        m_startTimer->stop();
        m_startTimerInPieces = false;
        sendSetDspConfigRequest(useDefaultDspConfig ? kova::DEFAULT_DSP_CONFIG : loggingStoppedConfig(atPlannedEnd));
    } else {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Closing session with filename \""
                       << m_session.getName() << "\" in wrong state: " << sessionManagerStateName(m_state) << ".");
    }
    publishSessionStatusChangedEvent();
    // The end was announced: when the state file could not take it, the
    // session's own record says so too, for whoever lists the sessions.
    if (m_state == STATE_SESSION_ENDING && m_stateFile.isPending() && m_storage.markClosed())
        NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                  "Session with filename \"" << m_session.getName() << "\" is marked closed in its own record.");
}

kova::KOVA_DSP_CONFIG SessionManager::loggingStoppedConfig(bool atPlannedEnd) const
{
    kova::KOVA_DSP_CONFIG config = m_session.getDspConfig();
    config.trendInterval = 0;
    config.demandInterval = 0;
    if (atPlannedEnd)
        config.timestamp = session::toKovaDateTime(m_session.getPlannedEndTime());
    return config;
}

void SessionManager::waitForSessionFinishAsynchronously()
{
    const int delay = m_closingAtPlannedEnd ? 2000 : 1000;
    // Precise: the delay gives the DSP's last record time to arrive, and a
    // coarse single shot of 2000 ms may come up to 100 ms early.
    // A finish belongs to the close that scheduled it: once that close was
    // ended otherwise (by a finish scheduled before this one, say), it must
    // not end a later session that happens to be ending when it comes.
    const quint64 close = m_closesEnded;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, close] {
        if (close == m_closesEnded)
            finishSessionClosing();
    });
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Scheduling session finish with a delay of " << delay << "msec.");
}

void SessionManager::finishSessionClosing()
{
    if (m_state != STATE_SESSION_ENDING)
        return;
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Finishing closing of the session : \"" << m_session.getName() << "\".");
    ++m_closesEnded;
    m_storage.close();
    settleClosedSession();
}

// An empty session is removed, unless the state file could not be written:
// a restart would then finish the session's close in its directory; it goes
// once the state file holds the end.
void SessionManager::settleClosedSession()
{
    StoredConfiguration stored;
    if (stored.reopen(m_storage, m_session.getName())) {
        m_storage.read(m_session.getMetaSessionData());
        const bool empty = m_storage.isEmpty();
        m_storage.close();
        if (empty)
            m_keptEmptySession = m_session.getName();
        if (empty && !m_stateFile.isPending())
            removeKeptEmptySession();
    }
    setState(STATE_NO_SESSION, false);
    m_session.markDone();
    publishSessionStatusChangedEvent();
    if (!m_stateFile.isPending())
        removeKeptEmptySession();
}

// The files are closed as they are, and the DSP's answer to the close
// finishes nothing: it finds no session ending, or a later request waiting.
void SessionManager::endCloseForRemoval()
{
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "Finishing closing of the session : \"" << m_session.getName() << "\" for its removal.");
    ++m_closesEnded;
    stopResponseTimer();
    m_storage.close();
    setState(STATE_NO_SESSION, false);
    m_session.markDone();
}

void SessionManager::removeKeptEmptySession()
{
    const QString name = m_keptEmptySession;
    m_keptEmptySession.clear();
    // Taken up again meanwhile (a start under the same name, a review).
    if (name.isEmpty() || (m_storage.isSessionOpen() && m_session.getName() == name))
        return;
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Removing empty " << name << " session.");
    m_storage.remove(QStringList{name});
}

void SessionManager::reopenSession(QString name)
{
    QMutexLocker locker(&m_lock);
    if (isRunningState()) {
        // Reached through a change of another session while this one runs:
        // the running session, its files and its timers stay as they are.
        NLOG_INFO(nivra::loggers::SESSION_MANAGER,
                  "Trying to reopen the session with filename \""
                      << name << "\" in session manager state: " << sessionManagerStateName(m_state) << ".");
        NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Session with filename \"" << name << "\" could not be reopen.");
        return;
    }
    if (!name.isEmpty())
        m_session.setName(name);
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "Trying to reopen the session with filename \""
                  << name << "\" in session manager state: " << sessionManagerStateName(m_state) << ".");
    bool opened = false;
    if (!name.isEmpty() && session::FileDataStorage::sessionExists(name) &&
        (m_state == STATE_SESSION_REVIEW || m_state == STATE_NO_SESSION)) {
        if (m_state == STATE_SESSION_REVIEW)
            m_storage.close();
        StoredConfiguration stored;
        // Opening for writing would write a session that cannot be read
        // afresh; only one that reads back whole is opened for writing.
        if (stored.reopen(m_storage, name)) {
            m_storage.close();
            opened = m_storage.create(name, stored.config, stored.dsp, stored.probes, stored.instrument);
        }
        if (opened) {
            session::META_SESSION_DATA sessionData;
            session::META_TREND_ENERGY trendMeta;
            session::META_DEMAND_ENERGY demandMeta;
            m_storage.read(sessionData);
            m_storage.read(trendMeta);
            m_storage.read(demandMeta);
            m_session.setData(name, stored.config, sessionData, stored.dsp, stored.probes, stored.instrument,
                              trendMeta, demandMeta);
            setState(STATE_SESSION_REVIEW, true);
            return;
        }
    }
    if (m_storage.isSessionOpen())
        m_storage.close();
    NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Session with filename \"" << name << "\" could not be reopen.");
    if (!session::FileDataStorage::sessionExists(m_session.getName()))
        m_session.getMetaSessionData().state = session::SESSION_STATE_IDLE;
    setState(STATE_NO_SESSION, true);
}

bool SessionManager::removeSessions(const QStringList& names)
{
    QMutexLocker locker(&m_lock);
    bool closedHere = false;
    if (names.contains(m_session.getName(), Qt::CaseSensitive)) {
        // A session under review records nothing: it goes with the list at
        // once, where the usual finish, after the DSP's answer, would come
        // only after the storage refused the list for it. A recording or
        // ending session ends through its close, and its files stay open
        // until then: the storage keeps the whole list.
        const bool reviewed = m_state == STATE_SESSION_REVIEW;
        closeSession(QStringLiteral("Session is going to be removed."), false, false);
        closedHere = reviewed && m_storage.isSessionOpen();
        if (closedHere)
            endCloseForRemoval();
    }
    const bool removed = m_storage.remove(names);
    // Gone already: a later removal of it would find nothing to remove.
    if (names.contains(m_keptEmptySession, Qt::CaseSensitive))
        m_keptEmptySession.clear();
    // Told once the files are gone, so that nobody reads them in between.
    if (closedHere)
        publishSessionStatusChangedEvent();
    // The space a full partition lacked may be there now.
    m_stateFile.retryNow();
    return removed;
}

void SessionManager::processResponseTimeout()
{
    QMutexLocker locker(&m_lock);
    stopResponseTimer();
    // The request manager drops a request whose answer is overdue, without a
    // word: past this time-out the requests sent so far count as answered
    // or lost.
    m_configAnswersOwed = 0;
    switch (m_state) {
    case STATE_SESSION_STARTING:
    case STATE_SESSION_RESTARTING:
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "We could not set the DSP configuration for the session "
                                                        << m_session.getName() << " in state "
                                                        << sessionManagerStateName(m_state) << ". "
                                                        << "Stopping the session initialization and start.");
        closeSession(QStringLiteral("DSP configuration could not be set"), false, false);
        break;
    case STATE_SESSION_ENDING:
        waitForSessionFinishAsynchronously();
        NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                  "We could not set the DSP configuration for the session. Stopping the session ending process.");
        break;
    case STATE_START:
    case STATE_SESSION_PENDING:
    case STATE_SESSION_ACTIVE:
    case STATE_SESSION_REVIEW:
    case STATE_NO_SESSION:
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "An unexpected IPC response timeout was received.");
        break;
    default:
        break;
    }
}

void SessionManager::processSessionTimeout()
{
    QMutexLocker locker(&m_lock);
    if (m_sessionTimer->isActive())
        m_sessionTimer->stop();
    switch (m_state) {
    case STATE_SESSION_PENDING:
        closeSession(QStringLiteral("reached session timeout during pending session"), true, false);
        break;
    case STATE_SESSION_STARTING:
    case STATE_SESSION_RESTARTING:
        NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Ending session in starting/restarting state.");
        closeSession(QStringLiteral("reached session timeout when starting/restaring"), true, false);
        break;
    case STATE_SESSION_ACTIVE:
        closeSession(QStringLiteral("reached session timeout during active session"), true, false);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Changes of a session.

// Makes the named session the held one when it is not (a stored session is
// opened for review) and tells whether it may be changed now.
bool SessionManager::takeSessionForChange(const QString& name)
{
    // Before the state file was read a reopen could take the storage from
    // the session that the file is about to resume; while a session runs a
    // reopen would take it from that session.
    const bool mayReopen = m_stateFileLoaded && !isRunningState() &&
                           (name.isEmpty() || session::FileDataStorage::validateSessionFilename(name));
    if (mayReopen && (m_state == STATE_NO_SESSION || m_session.getName() != name))
        reopenSession(name);
    const bool changeable = m_state == STATE_SESSION_PENDING || m_state == STATE_SESSION_STARTING ||
                            m_state == STATE_SESSION_ACTIVE || m_state == STATE_SESSION_ENDING ||
                            m_state == STATE_SESSION_REVIEW;
    return changeable && m_session.getName() == name;
}

void SessionManager::modifyLoggingSession(const session::SESSION_MODIFICATION_DATA& data)
{
    QMutexLocker locker(&m_lock);
    if (!takeSessionForChange(data.name)) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Modifying session with filename \""
                       << m_session.getName() << "\" in wrong state: " << sessionManagerStateName(m_state) << ".");
        return;
    }
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Modifying session with filename \"" << data.name << "\".");
    m_session.setDescription(data.description);
    if (!m_storage.setDescription(data.description))
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Session description could not be changed for session " << data.name);
    m_session.setEnergyCost(data.energyCost);
    if (!m_storage.setEnergyCost(data.energyCost))
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Session Energy Cost could not be changed for session " << data.name);
    publishSessionStatusChangedEvent();
}

void SessionManager::modifyLoggingSessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data)
{
    QMutexLocker locker(&m_lock);
    if (!takeSessionForChange(data.name)) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Modifying overview for session with filename \""
                       << m_session.getName() << "\" in wrong state: " << sessionManagerStateName(m_state) << ".");
        return;
    }
    if (!m_storage.write(data.overview))
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "Session overview could not be changed for session " << data.name);
    else
        NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Session overview was updated for session " << data.name);
    publishSessionStatusChangedEvent();
}

// ---------------------------------------------------------------------------
// State file, start-up and resuming after power-off.

void SessionManager::saveToStateFile(QString fileName)
{
    QMutexLocker locker(&m_lock);
    if (!m_stateFileLoaded) {
        NLOG_WARN(nivra::loggers::SESSION_MANAGER, "The state file is not written before it was loaded.");
        return;
    }
    m_stateFileName = fileName;
    // What could not be written is written again until it is: the state and
    // the session of that moment.
    if (!m_stateFile.write())
        NLOG_FATAL(nivra::loggers::SESSION_MANAGER,
                   "Could not create the serialized state file \"" << fileName << "\" for the session manager.");
}

bool SessionManager::writeStateFile()
{
    QMutexLocker locker(&m_lock);
    QByteArray image;
    {
        QDataStream stream(&image, QIODevice::WriteOnly);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream << quint32(STATE_FILE_MAGIC) << quint32(STATE_FILE_FORMAT) << quint32(stream.version())
               << qint32(m_state) << m_session;
    }
    // Replaced whole, so that a power cut leaves the old or the new state.
    if (nivra::writeFileAtomically(nivra::sysPath(m_stateFileName), image))
        return true;
    if (!isSettingUpOrRecording())
        markStoredSessionEnding();
    return false;
}

// The file could not be replaced (a full partition) after the session that
// it holds as pending or recording ended. Its state word alone is rewritten
// in place, which needs no free space: a restart then finishes that
// session's close instead of resuming it. An orderly stop of meltra leaves
// the word as it is, and the session is resumed as after a power cut; the
// session's own record cannot tell the two apart, since the storage marks
// it closed at every close of its files.
void SessionManager::markStoredSessionEnding()
{
    QFile file(nivra::sysPath(m_stateFileName));
    if (!file.open(QIODevice::ReadWrite))
        return;
    QDataStream stream(&file);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    quint32 magic = 0, format = 0, version = 0;
    qint32 state = STATE_START;
    stream >> magic >> format >> version >> state;
    if (stream.status() != QDataStream::Ok || magic != STATE_FILE_MAGIC || format != STATE_FILE_FORMAT ||
        version != quint32(stream.version()) || state < STATE_SESSION_PENDING || state > STATE_SESSION_ACTIVE)
        return;
    if (!file.seek(STATE_WORD_OFFSET))
        return;
    stream << qint32(STATE_SESSION_ENDING);
    if (stream.status() != QDataStream::Ok || !file.flush() || ::fsync(file.handle()) != 0) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER, "The end of the session with filename \""
                                                        << m_session.getName()
                                                        << "\" could not be marked in the state file.");
        return;
    }
    NLOG_WARN(nivra::loggers::SESSION_MANAGER,
              "Session with filename \"" << m_session.getName() << "\" is marked ending in the state file.");
}

void SessionManager::stateFileWrittenAgain()
{
    QMutexLocker locker(&m_lock);
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "The serialized state file \"" << m_stateFileName << "\" for the session manager was written again.");
    removeKeptEmptySession();
}

void SessionManager::loadFromStateFile(QString fileName)
{
    QMutexLocker locker(&m_lock);
    if (m_state != STATE_START)
        NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                  "Loading state file in unexpected state: " << sessionManagerStateName(m_state) << ".");
    m_stateFileLoaded = true;
    QFile file(nivra::sysPath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                  "Could not load the serialized state file \"" << fileName << "\" for the session manager.");
    } else {
        QDataStream stream(&file);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        quint32 magic = 0, format = 0, version = 0;
        stream >> magic >> format >> version;
        if (magic == STATE_FILE_MAGIC && format == STATE_FILE_FORMAT && version == quint32(stream.version())) {
            qint32 state = 0;
            stream >> state;
            setState(quint32(state) <= quint32(STATE_NO_SESSION) ? SESSION_MANAGER_STATE(state) : STATE_START, false);
            stream >> m_session;
            return;
        }
        NLOG_WARN(nivra::loggers::SESSION_MANAGER,
                  "Header of the serialized state file \"" << fileName << "\" was invalid.");
    }
    NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Setting default session manager state values.");
    setState(STATE_NO_SESSION, false);
    m_session.reset();
    saveToStateFile(fileName);
}

void SessionManager::start()
{
    QMutexLocker locker(&m_lock);
    StatusManager* status = StatusManager::getInstance();
    if (!status || !status->isDspInitialized()) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "DSP is not yet initialized. SessionManager can be started only when the DSP is initialized.");
        return;
    }
    // A later start comes after a recovery of the DSP while meltra ran on:
    // the state in memory is the newest (a session being started is not in
    // the file yet), and the session's files are still open.
    const bool recovery = m_stateFileLoaded && m_state != STATE_START;
    if (!recovery)
        loadFromStateFile(stateFilePath());
    // A restart of the DSP dropped the requests that waited for it; what
    // the session needs goes out again below.
    m_configAnswersOwed = 0;
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "Starting SESSION MANAGER in state " << sessionManagerStateName(m_state) << ".");
    switch (m_state) {
    case STATE_START:
    case STATE_NO_SESSION:
        setState(STATE_NO_SESSION, true);
        break;
    case STATE_SESSION_PENDING:
    case STATE_SESSION_STARTING:
    case STATE_SESSION_RESTARTING:
    case STATE_SESSION_ACTIVE:
        restartSessionAfterPowerOff();
        break;
    case STATE_SESSION_ENDING:
        finishEndingSessionAtStart();
        break;
    case STATE_SESSION_REVIEW:
        reopenSession(QString());
        break;
    }
}

// A power cut while the session was ending left its files closed; they are
// opened again so that the close can finish them and the instrument can
// record again.
void SessionManager::finishEndingSessionAtStart()
{
    const QString name = m_session.getName();
    if (!m_storage.isSessionOpen() && session::FileDataStorage::sessionExists(name)) {
        StoredConfiguration stored;
        if (stored.reopen(m_storage, name)) {
            m_storage.close();
            m_storage.create(name, stored.config, stored.dsp, stored.probes, stored.instrument);
        }
    }
    if (m_storage.isSessionOpen()) {
        closeSession(QStringLiteral("STATE_SESSION_ENDING state at start"), false, false);
        return;
    }
    // Nothing left to finish on disk (an empty session was already removed).
    NLOG_WARN(nivra::loggers::SESSION_MANAGER, "Session with filename \"" << name << "\" could not be reopen.");
    setState(STATE_NO_SESSION, false);
    m_session.markDone();
    publishSessionStatusChangedEvent();
}

void SessionManager::restartSessionAfterPowerOff()
{
    QMutexLocker locker(&m_lock);
    if (!isSettingUpOrRecording()) {
        NLOG_ERROR(nivra::loggers::SESSION_MANAGER,
                   "Request to restart a session with filename \""
                       << m_session.getName() << "\" in wrong state: " << sessionManagerStateName(m_state) << ".");
        return;
    }
    NLOG_INFO(nivra::loggers::SESSION_MANAGER,
              "Trying to restart the session with filename \"" << m_session.getName() << "\".");
    // After a recovery of the DSP the session's files are still open: the
    // session goes on in them once the DSP has its configuration again.
    if (!m_storage.isSessionOpen()) {
        if (!createSessionStorage("Could not restart a session with filename \""))
            return;
        // A record marked done by the close of an earlier run would tell a
        // PC so until the session's next record, which a pending one lacks.
        m_storage.setResumedState(m_session.getState());
    }
    sendSetDspConfigRequest(m_session.getDspConfig());
    const qint64 toStart = m_session.getMSecsToStart();
    NLOG_INFO(nivra::loggers::SESSION_MANAGER, "Session re-start alignment is " << toStart << " msec.");
    if (toStart == 0) {
        const qint64 toEnd = m_session.getMSecsToEnd();
        if (toEnd <= 1000) {
            closeSession(QStringLiteral("no remaining session time after power on"), true, false);
            return;
        }
        setState(STATE_SESSION_ACTIVE, true);
        startSessionTimer(toEnd);
    } else {
        setState(m_state == STATE_SESSION_ACTIVE ? STATE_SESSION_ACTIVE : STATE_SESSION_PENDING, true);
        armStartTimer(toStart);
    }
}

} // namespace meltra
