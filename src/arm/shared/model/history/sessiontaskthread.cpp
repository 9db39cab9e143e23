/*
 * Runs one task on a stored session in a worker thread and hands the result of that thread's life
 * back to the owner. The owner calls lockTask() and then startTask(), which moves this object into
 * a new worker; there doTask() opens the session, calls executeTask() and moves the object home.
 * The worker's end triggers releaseTaskThread(), which parks the worker for a later join and frees
 * the lock. Cancelling is cooperative through an atomic flag that readTrendBatches() polls between
 * batches, and terminateTask() is the forced way out.
 */
#include "model/history/sessiontaskthread.h"

#include "nivra/logging.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>

namespace model {

namespace {
constexpr unsigned long TERMINATE_WAIT_MS = 1000;
// A partial result every `period` batches: the period grows by one for each
// 10240 records (20 batches of the storage's 512), so a long session gets
// about twenty partial results in all, and is at least 5.
constexpr uint32_t RECORDS_PER_PERIOD_STEP = 512 * 20;
constexpr int MIN_PARTIAL_UPDATE_PERIOD = 5;
}

SessionTaskThread::SessionTaskThread(QObject* parent)
    : QThread(parent)
    , m_homeThread(nullptr)
    , m_workerThread(nullptr)
    , m_endedWorker(nullptr)
    , m_running(false)
    , m_cancelRequested(false)
    , m_pendingReleases(0)
{
}

// The waiting thread sleeps until m_taken is false. The flag carries the lock, not m_mutex,
// because a std::mutex must be unlocked by the thread that locked it and here another thread
// releases.
void SessionTaskThread::TaskLock::acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait(lock, [this] { return !m_taken; });
    m_taken = true;
}

void SessionTaskThread::TaskLock::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_taken = false;
    }
    // Notified after the inner scope has freed m_mutex, so a woken thread does not block on it at
    // once.
    m_released.notify_all();
}

SessionTaskThread::~SessionTaskThread()
{
    try {
        // A task body polls the cancel request; give it the chance to end
        // normally before the worker is stopped by force.
        m_cancelRequested.store(true);
        if (QThread* worker = m_workerThread.load())
            worker->wait(TERMINATE_WAIT_MS);
        QElapsedTimer waited;
        waited.start();
        // A finishing worker empties m_workerThread before it has freed the lock, so the wait
        // above may find no worker while releaseTaskThread() still uses this object.
        while (m_pendingReleases.load() > 0 && !waited.hasExpired(TERMINATE_WAIT_MS))
            QThread::msleep(1);
        m_homeThread.store(nullptr);
        terminateTask();
        delete m_workerThread.exchange(nullptr);
        reapEndedWorker();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void SessionTaskThread::startTask(const session::LoggingSession& session)
{
    if (m_workerThread.load() != nullptr) {
        terminateTask();
        delete m_workerThread.exchange(nullptr);
    }
    // Joined here because the next releaseTaskThread() would overwrite the pointer in
    // m_endedWorker and lose that thread.
    reapEndedWorker();
    m_sessionName = session.getName();

    QThread* worker = new QThread();
    // Read before moveToThread(), after which thread() would return the worker.
    m_homeThread.store(thread());
    connect(worker, &QThread::started, this, &SessionTaskThread::doTask, Qt::QueuedConnection);
    connect(this, &SessionTaskThread::taskCancelRequested, worker, &QThread::quit, Qt::QueuedConnection);
    // Direct, so it runs on the ending worker. The object lives in the home thread again by then,
    // and a queued call would wait for an event loop that lockTask() may be blocking.
    connect(worker, &QThread::finished, this, &SessionTaskThread::releaseTaskThread, Qt::DirectConnection);
    m_workerThread.store(worker);
    // Before start(), so that the queued started signal is delivered in the worker's event loop
    // and doTask() runs there.
    moveToThread(worker);

    // Clears the request that lockTask() raised, otherwise the new task would stop at its first
    // poll.
    m_cancelRequested.store(false);
    m_running.store(true);
    ++m_pendingReleases;
    worker->start(QThread::InheritPriority);
}

void SessionTaskThread::lockTask()
{
    // Raised before acquire(), so that a running task stops at its next poll. The flag stays set
    // until startTask().
    m_cancelRequested.store(true);
    if (m_workerThread.load() != nullptr)
        emit taskCancelRequested();
    m_taskLock.acquire();
}

void SessionTaskThread::unlockTask()
{
    m_taskLock.release();
}

void SessionTaskThread::terminateTask()
{
    QThread* worker = m_workerThread.load();
    if (worker == nullptr)
        return;
    m_cancelRequested.store(true);
    worker->terminate();
    worker->wait(TERMINATE_WAIT_MS);
}

bool SessionTaskThread::reopenForReading(session::FileDataStorage& storage, const QString& name)
{
    // A setup not started yet or a removed session has no files: nothing to
    // read, which is no failure worth a log line.
    if (!session::FileDataStorage::sessionExists(name))
        return false;
    session::SESSION_CONFIG sessionConfig = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dspConfig = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    return storage.reopen(name, sessionConfig, dspConfig, probeConfig, instrumentConfig);
}

SessionTaskThread::FIRST_BATCH SessionTaskThread::readFirstTrendBatch(session::IDataStorage& storage,
                                                                      session::META_SESSION_DATA& sessionMeta,
                                                                      session::META_TREND_ENERGY& trendMeta,
                                                                      QList<kova::KOVA_TREND_ENERGY>& records, bool& more)
{
    if (!storage.read(sessionMeta) || !storage.read(trendMeta))
        return NO_META_RECORDS;
    if (!storage.readTrendData(sessionMeta.start, sessionMeta.end, records, more))
        return NO_TREND_RECORDS;
    return FIRST_BATCH_READ;
}

void SessionTaskThread::pauseForScreens(int milliseconds)
{
    // A negative value must not reach the cast, where it would become a huge unsigned pause.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

SessionTaskThread::TREND_READ SessionTaskThread::readTrendBatches(session::IDataStorage& storage,
                                                                  const TrendBatchReading& reading)
{
    session::META_SESSION_DATA sessionMeta;
    session::META_TREND_ENERGY trendMeta;
    QList<kova::KOVA_TREND_ENERGY> records;
    bool more = false;
    switch (readFirstTrendBatch(storage, sessionMeta, trendMeta, records, more)) {
    case NO_META_RECORDS:
        return TREND_NO_META_RECORDS;
    case NO_TREND_RECORDS:
        return TREND_NO_RECORDS;
    case FIRST_BATCH_READ:
        break;
    }
    // 204800 records give a period of 20; fewer than 61440 give the minimum of 5, with partial
    // results after batches 4, 9, 14 and so on.
    const int period =
        std::max(MIN_PARTIAL_UPDATE_PERIOD, static_cast<int>(trendMeta.recordCount / RECORDS_PER_PERIOD_STEP));
    for (int batch = 1;; ++batch) {
        reading.takeBatch(records, sessionMeta, trendMeta);
        if (!more)
            return TREND_READ_ALL;
        if (isCancelRequested())
            return TREND_READ_CUT_SHORT;
        if ((reading.partialAfterFirstBatch && batch == 1) || batch % period == period - 1) {
            reading.publishPartial();
            pauseForScreens(reading.pauseMs);
        }
        if (!storage.readMoreTrendData(sessionMeta.start, sessionMeta.end, records, more) || isCancelRequested())
            return TREND_READ_CUT_SHORT;
    }
}

void SessionTaskThread::doTask()
{
    {
        session::FileDataStorage storage;
        if (reopenForReading(storage, m_sessionName)) {
            executeTask(storage);
            storage.close();
        }
    }
    m_cancelRequested.store(true);
    m_running.store(false);
    // An object can only be moved away by the thread it lives in, so the worker does this itself,
    // before its event loop ends.
    moveToThread(m_homeThread.load());

    QThread* worker = m_workerThread.load();
    if (worker == nullptr)
        NLOG_ERROR(nivra::loggers::SESSION_TASK, "Can not quit NULL thread.");
    else
        worker->quit();
}

void SessionTaskThread::releaseTaskThread()
{
    // Still on the worker, which is ending: the owner joins it later.
    QThread* worker = m_workerThread.exchange(nullptr);
    if (worker != nullptr)
        m_endedWorker.store(worker);
    else
        NLOG_WARN(nivra::loggers::SESSION_TASK, "Can not release NULL thread.");
    // Freed only after m_endedWorker is set, so the owner that gets the lock finds the worker to
    // join.
    m_taskLock.release();
    // Last access to this object on the worker.
    --m_pendingReleases;
}

void SessionTaskThread::reapEndedWorker()
{
    if (QThread* ended = m_endedWorker.exchange(nullptr)) {
        ended->wait();
        delete ended;
    }
}

} // namespace model
