/*
 * Runs one storage task on a worker thread of its own. startTask moves this object to a new
 * worker, where doTask reopens the named session, passes the storage to executeTask and then moves
 * the object back. m_taskLock holds a single permit: lockTask takes it before startTask, and
 * releaseTaskThread returns it when the worker ends, while unlockTask returns it without a worker.
 */
#include "sessiontaskthread.h"

#include "filedatastorage.h"
#include "logging.h"
#include "loggingsession.h"

#include <cstdlib>

namespace model {

namespace {
constexpr unsigned long TERMINATE_WAIT_MS = 1000;
}

SessionTaskThread::SessionTaskThread(QObject* parent)
    : QThread(parent)
    , m_taskLock(1)
    , m_homeThread(nullptr)
    , m_workerThread(nullptr)
    , m_running(false)
    , m_cancelRequested(false)
{
}

SessionTaskThread::~SessionTaskThread()
{
    try {
        m_homeThread = nullptr;
        terminateTask();
        delete m_workerThread.exchange(nullptr);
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
    m_sessionName = session.getName();

    QThread* worker = new QThread();
    // Noted before moveToThread changes it, so that doTask knows where to return the object.
    m_homeThread = thread();
    connect(worker, &QThread::started, this, &SessionTaskThread::doTask, Qt::QueuedConnection);
    connect(this, &SessionTaskThread::taskCancelRequested, worker, &QThread::quit, Qt::QueuedConnection);
    // Direct, so it runs in the ending worker: a home thread blocked in lockTask could not serve a
    // queued call and would wait for its permit forever.
    connect(worker, &QThread::finished, this, &SessionTaskThread::releaseTaskThread, Qt::DirectConnection);
    m_workerThread.store(worker);
    moveToThread(worker);

    m_cancelRequested.store(false);
    m_running.store(true);
    worker->start(QThread::InheritPriority);
}

void SessionTaskThread::lockTask()
{
    // Raised before the wait, so that a task which checks the flag can end early; startTask lowers
    // it again.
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

void SessionTaskThread::doTask()
{
    {
        // The inner block destroys the storage before the flags change and the object leaves this
        // thread.
        FileDataStorage storage;
        SESSION_CONFIG sessionConfig = DEFAULT_SESSION_CONFIG;
        KOVA_DSP_CONFIG dspConfig = DEFAULT_DSP_CONFIG;
        KOVA_DSP_PROBE_CONFIG probeConfig = DEFAULT_DSP_PROBE_CONFIG;
        nivra_system::INSTRUMENT_CONFIG instrumentConfig = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        if (storage.reopen(m_sessionName, sessionConfig, dspConfig, probeConfig, instrumentConfig)) {
            executeTask(storage);
            storage.close();
        }
    }
    m_cancelRequested.store(true);
    m_running.store(false);
    // Has to happen in the worker: Qt lets an object be moved away only by the thread it lives in.
    moveToThread(m_homeThread);

    QThread* worker = m_workerThread.load();
    if (worker == nullptr)
        NLOG_ERROR("session_task_logger", "Can not quit NULL thread.");
    else
        worker->quit();
}

void SessionTaskThread::releaseTaskThread()
{
    QThread* worker = m_workerThread.exchange(nullptr);
    if (worker != nullptr)
        worker->deleteLater();
    else
        NLOG_WARN("session_task_logger", "Can not release NULL thread.");
    m_taskLock.release();
}

} // namespace model
