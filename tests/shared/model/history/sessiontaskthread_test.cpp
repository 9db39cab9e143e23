// One task at a time on a stored session, on a worker thread of its own:
// the body runs there with the session opened, a lock request cancels it
// and waits for its end, and the object comes home afterwards.
#include "model/history/sessiontaskthread.h"

#include "historytestsupport.h"
#include "session/idatastorage.h"
#include "support/logcapture.h"

#include <QThread>

#include <atomic>

using namespace history_test;

namespace {

// Reads the record count, then waits for a cancel request when asked to.
class ProbeTask : public model::SessionTaskThread
{
public:
    std::atomic<bool> waitForCancel{false};
    std::atomic<bool> bodyStarted{false};
    std::atomic<bool> bodyEnded{false};
    std::atomic<int> bodies{0};
    std::atomic<QThread*> bodyThread{nullptr};
    std::atomic<uint32_t> recordCount{0};

protected:
    void executeTask(session::IDataStorage& storage) override
    {
        bodyThread = QThread::currentThread();
        bodyStarted = true;
        session::META_TREND_ENERGY meta;
        if (storage.read(meta))
            recordCount = meta.recordCount;
        while (waitForCancel && !isCancelRequested())
            QThread::msleep(1);
        ++bodies;
        bodyEnded = true;
    }
};

class SessionTaskThreadTest : public StoredSessionFixture
{
protected:
    void SetUp() override
    {
        StoredSessionFixture::SetUp();
        storeSession("ES.001", 3);
        session = loadRecord("ES.001");
    }
    // The lock is free again once the worker has finished.
    static bool lockIsFree(ProbeTask& task)
    {
        if (!nivra_test::waitFor([&] { return !task.isTaskRunning(); }))
            return false;
        task.lockTask();
        task.unlockTask();
        return true;
    }
    std::unique_ptr<session::LoggingSession> session;
};

} // namespace

TEST_F(SessionTaskThreadTest, TaskRunsOnItsOwnThreadAndComesHome)
{
    ProbeTask task;
    QThread* home = task.thread();
    task.lockTask();
    EXPECT_TRUE(task.isCancelRequested()); // a lock with no task returns at once
    // The body holds until it is let go: a worker that ended first would
    // have set the request again before it is looked at.
    task.waitForCancel = true;
    task.startTask(*session);
    EXPECT_FALSE(task.isCancelRequested());
    task.waitForCancel = false;
    ASSERT_TRUE(nivra_test::waitFor([&] { return task.bodyEnded.load(); }));
    ASSERT_TRUE(lockIsFree(task));

    EXPECT_NE(task.bodyThread.load(), home);
    EXPECT_EQ(task.thread(), home);
    EXPECT_EQ(task.recordCount.load(), 3u);
    EXPECT_TRUE(task.isCancelRequested()); // stays set until the next start

    // A second task finds no worker left and runs normally.
    task.lockTask();
    task.startTask(*session);
    ASSERT_TRUE(lockIsFree(task));
    EXPECT_EQ(task.bodies.load(), 2);
}

TEST_F(SessionTaskThreadTest, LockCancelsARunningTaskAndWaitsForItsEnd)
{
    ProbeTask task;
    task.waitForCancel = true;
    task.lockTask();
    task.startTask(*session);
    ASSERT_TRUE(nivra_test::waitFor([&] { return task.bodyStarted.load(); }));
    EXPECT_TRUE(task.isTaskRunning());
    EXPECT_FALSE(task.bodyEnded.load());

    task.lockTask(); // blocks until the body saw the request and the worker ended
    EXPECT_TRUE(task.bodyEnded.load());
    EXPECT_FALSE(task.isTaskRunning());
    task.unlockTask();
}

// A removed session is a normal case on the screens, not a failure to log.
TEST_F(SessionTaskThreadTest, RemovedSessionRunsNoBodyAndReleasesTheLock)
{
    session::FileDataStorage storage;
    ASSERT_TRUE(storage.remove(QStringList{"ES.001"}));
    nivra_test::LogCapture log;
    ProbeTask task;
    task.lockTask();
    task.startTask(*session);
    ASSERT_TRUE(lockIsFree(task));
    EXPECT_EQ(task.bodies.load(), 0);
    EXPECT_EQ(task.thread(), QThread::currentThread());
    EXPECT_EQ(QStringList(), log.lines());
}

namespace {

// Its worker winds down slowly: after the task has ended and given the lock
// back, the thread's end still takes its time.
class WindingDownTask : public model::SessionTaskThread
{
public:
    explicit WindingDownTask(std::atomic<int>& gone) : m_gone(gone) { }

protected:
    void executeTask(session::IDataStorage&) override
    {
        std::atomic<int>& gone = m_gone;
        QThread* worker = QThread::currentThread();
        QObject::connect(
            worker, &QThread::finished, worker,
            [&gone] {
                QThread::msleep(300);
                ++gone;
            },
            Qt::DirectConnection);
    }

private:
    std::atomic<int>& m_gone;
};

} // namespace

// A worker thread holds what its end releases (its event loop's descriptor
// among them) until it has wound down: neither the next task nor the
// owner's end leaves the worker of an earlier task still going.
TEST_F(SessionTaskThreadTest, AnEndedTasksWorkerIsGoneBeforeTheNextTaskAndTheOwnersEnd)
{
    std::atomic<int> gone{0};
    {
        WindingDownTask task(gone);
        for (int started = 1; started <= 2; ++started) {
            task.lockTask();
            task.startTask(*session);
            EXPECT_EQ(started - 1, gone.load()) << "task " << started;
            ASSERT_TRUE(nivra_test::waitFor([&] { return !task.isTaskRunning(); }));
            task.lockTask();
            task.unlockTask();
        }
    }
    EXPECT_EQ(2, gone.load());
}
