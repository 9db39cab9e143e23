#include "voltis/powermanagerapp.h"

#include "support/logcapture.h"
#include "support/temproot.h"
#include "voltis/powerbuttontrigger.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>

using nivra_test::LogCapture;
using power_manager::PowerButtonTrigger;
using power_manager::PowerManagerApp;

namespace {

// A button thread that ends only a while after it was asked to stop, as one
// held up in a write to its line would.
class SlowButtonThread : public PowerButtonTrigger
{
public:
    static constexpr int LATE_MS = 1500;
    static std::atomic<bool> deleted;

    std::atomic<bool> running{false};

    ~SlowButtonThread() override { deleted = true; }

protected:
    void run() override
    {
        running = true;
        while (!isInterruptionRequested())
            QThread::msleep(10);
        QThread::msleep(LATE_MS);
    }
};

std::atomic<bool> SlowButtonThread::deleted{false};

TEST(PowerManagerAppTeardown, AButtonThreadSlowToStopIsWaitedForAfterTheWarning)
{
    nivra_test::TempRoot root;
    LogCapture log;
    int argc = 1;
    char name[] = "voltis";
    char* argv[] = {name, nullptr};
    SlowButtonThread::deleted = false;
    auto* thread = new SlowButtonThread();
    QElapsedTimer teardown;
    {
        PowerManagerApp app(argc, argv, thread);
        thread->start();
        while (!thread->running)
            QThread::msleep(10);
        teardown.start();
    }
    // Deleted, so ended: deleting a running thread would have aborted.
    EXPECT_TRUE(SlowButtonThread::deleted);
    EXPECT_GE(teardown.elapsed(), SlowButtonThread::LATE_MS);
    EXPECT_EQ(log.count(QStringLiteral("power_manager_logger"), QStringLiteral("WARN"),
                        QStringLiteral("Power button trigger thread termination error - will be killed!")),
              1)
        << log.dump();
}

} // namespace
