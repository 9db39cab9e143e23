#pragma once

// Base of the GUI objects that work on one stored session without blocking
// the event loop. Each task gets a worker thread of its own; the object
// moves into it for the length of the task (so its signals come from there
// and reach the screens queued) and moves back afterwards. The task lock is
// taken by the owner before a task and released by the worker as it
// finishes, so the owner can cancel a task and wait for its end.

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kova {
struct STRUCT_KOVA_TREND_ENERGY;
} // namespace kova
template <class T>
class QList;

namespace session {
class FileDataStorage;
class IDataStorage;
class LoggingSession;
struct META_SESSION_DATA;
struct META_TREND_ENERGY;
}

namespace model {

class SessionTaskThread : public QThread
{
    Q_OBJECT
public:
    explicit SessionTaskThread(QObject* parent = nullptr);
    ~SessionTaskThread() override;

    // The owner calls it with the task lock held (lockTask).
    void startTask(const session::LoggingSession& session);
    // Raises the cancel request, then waits for the lock.
    void lockTask();
    void unlockTask();
    bool isTaskRunning() const { return m_running.load(); }
    bool isCancelRequested() const { return m_cancelRequested.load(); }
    void terminateTask();

    // Opens a stored session read-only, its configuration read into scratch
    // records; false without a log line when there is no such session.
    static bool reopenForReading(session::FileDataStorage& storage, const QString& name);

public slots:
    void doTask();
    void releaseTaskThread();

signals:
    void taskCancelRequested();

protected:
    // How a task's first read went.
    enum FIRST_BATCH { FIRST_BATCH_READ, NO_META_RECORDS, NO_TREND_RECORDS };
    // The session and trend statistics records, then the first batch of
    // trend records between the session's actual start and end.
    static FIRST_BATCH readFirstTrendBatch(session::IDataStorage& storage, session::META_SESSION_DATA& sessionMeta,
                                           session::META_TREND_ENERGY& trendMeta,
                                           QList<kova::STRUCT_KOVA_TREND_ENERGY>& records, bool& more);
    // Leaves the screens time to draw a partial result.
    static void pauseForScreens(int milliseconds);

    // How a task reads its session's trend records: batch by batch, with a
    // partial result every few batches, where the period grows with the
    // session so a long one is not slowed down by its screens.
    struct TrendBatchReading
    {
        // Also a partial result after the first batch, so a chart has a
        // first picture at once.
        bool partialAfterFirstBatch;
        int pauseMs;
        std::function<void(const QList<kova::STRUCT_KOVA_TREND_ENERGY>& records,
                           const session::META_SESSION_DATA& sessionMeta, const session::META_TREND_ENERGY& trendMeta)>
            takeBatch;
        std::function<void()> publishPartial;
    };
    enum TREND_READ { TREND_READ_ALL, TREND_READ_CUT_SHORT, TREND_NO_META_RECORDS, TREND_NO_RECORDS };
    // Stops early on a cancel request or a failed read (TREND_READ_CUT_SHORT).
    TREND_READ readTrendBatches(session::IDataStorage& storage, const TrendBatchReading& reading);

    virtual void executeTask(session::IDataStorage& storage) = 0;
    // The session of the current task; changes only at the next startTask.
    QString taskSessionName() const { return m_sessionName; }

private:
    // A semaphore with a count of 0 or 1: taken on the owner's thread,
    // released on the worker's. Built on the standard primitives so that
    // thread checkers see the hand-over.
    class TaskLock
    {
    public:
        void acquire();
        void release();

    private:
        std::mutex m_mutex;
        std::condition_variable m_released;
        bool m_taken = false;
    };

    // Joins the worker of the last task that ended and deletes it; called
    // on the owner's thread.
    void reapEndedWorker();

    QString m_sessionName;
    TaskLock m_taskLock;
    std::atomic<QThread*> m_homeThread;
    std::atomic<QThread*> m_workerThread;
    // A worker that has finished its task but whose thread may still be
    // winding down (its event dispatcher and that dispatcher's descriptor
    // go only at the thread's very end): joined before the next task and
    // before this object goes.
    std::atomic<QThread*> m_endedWorker;
    std::atomic<bool> m_running;
    std::atomic<bool> m_cancelRequested;
    // Started tasks whose worker has not yet finished releasing the lock;
    // the destructor waits for them, so a finishing worker never touches a
    // destroyed object.
    std::atomic<int> m_pendingReleases;
};

} // namespace model
