/*
 * Keeps the time of the newest sample and works out from it how many samples a gap has swallowed.
 * Initialization refills the ring, binds the events and then starts the optional check timer. Its
 * timeouts reach the subclass, which asks missingDataItems() how many fillers to append.
 */
#include "model/buffers/modelcircularbufferbase.h"

#include "nivra/logging.h"

#include <QTimer>

#include <cstdlib>

namespace model {

const char* const ModelCircularBufferBase::TIMESTAMP_FORMAT = "dd-MM-yyyy hh:mm:ss.zzz";

ModelCircularBufferBase::ModelCircularBufferBase()
    : m_dataCheckTimer(new QTimer)
    , m_dataCheckInterval(0)
    , m_lastItemReceived(false)
{
    connect(m_dataCheckTimer, &QTimer::timeout, this, &ModelCircularBufferBase::onDataCheckTimerTimeout);
}

ModelCircularBufferBase::~ModelCircularBufferBase()
{
    // The timer has no parent, so it is deleted here. No exception may leave a destructor, so one
    // is logged before the abort.
    try {
        delete m_dataCheckTimer;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void ModelCircularBufferBase::initialize(int dataCheckIntervalMs, QSet<ipc::IPC_MSG> events, ipc::IpcClient* client)
{
    if (!client) {
        NLOG_ERROR(nivra::loggers::CIRCULAR_BUFFER, "Attempt to initialize with NULL IPC client.");
        return;
    }
    m_dataCheckInterval = dataCheckIntervalMs;
    // The ring and its start time are in place before the first event can arrive. No response
    // identifiers are bound, so only events feed it.
    reset();
    initializeIpc(ipc::IPC_MSG_NONE, QSet<ipc::IPC_MSG>(), events, client);
    if (m_dataCheckInterval >= 1)
        m_dataCheckTimer->start(m_dataCheckInterval);
}

void ModelCircularBufferBase::restartDataCheckTimer(int intervalMs)
{
    // An unchanged interval keeps the samples held; a new one discards them, and 0 leaves the
    // timer stopped.
    if (intervalMs == m_dataCheckInterval)
        return;
    m_dataCheckInterval = intervalMs;
    m_dataCheckTimer->stop();
    reset();
    if (m_dataCheckInterval >= 1)
        m_dataCheckTimer->start(m_dataCheckInterval);
}

void ModelCircularBufferBase::restartTimeBookkeeping()
{
    // With no sample yet, gaps are counted from the current time.
    m_lastTimestamp = QDateTime::currentDateTimeUtc();
    m_lastItemReceived = false;
}

int ModelCircularBufferBase::missingDataItems(const QDateTime& t, bool reportError) const
{
    const qint64 delay = m_lastTimestamp.msecsTo(t);
    if (m_dataCheckInterval <= 0 || delay == m_dataCheckInterval)
        return 0;
    // The DSP's samples come a few milliseconds early or late; a sample
    // within half an interval of its slot is the next one, not a gap.
    if (delay > m_dataCheckInterval && delay < m_dataCheckInterval + m_dataCheckInterval / 2)
        return 0;
    // With an interval of 1000 ms, a delay of 1499 returned 0 above, while 2700 gives 2. The bound
    // keeps a long outage from appending more fillers than there are items to replace.
    int missing = static_cast<int>(delay / m_dataCheckInterval);
    if (missing > getCount())
        missing = getCount();
    if (missing > 0) {
        NLOG_WARN(nivra::loggers::CIRCULAR_BUFFER, "Missing data in circular buffer were found: "
                                                       << missing << " item(s), delay is " << delay << "msec.");
        return missing;
    }
    // Reached for a delay shorter than the interval, a negative one, or an empty ring. After a
    // reset or fillers the flag is false, which keeps this quiet.
    if (reportError && m_lastItemReceived)
        NLOG_WARN(nivra::loggers::CIRCULAR_BUFFER, "Error in live data stream. Last timestamp is: "
                                                       << m_lastTimestamp.toString(TIMESTAMP_FORMAT)
                                                       << ", actual timestamp is " << t.toString(TIMESTAMP_FORMAT)
                                                       << ", delay is " << delay << "msec.");
    return 0;
}

} // namespace model
