#include "voltis/powermanagerapp.h"

#include "support/logcapture.h"
#include "support/temproot.h"
#include "voltis/powerbuttontrigger.h"

#include <gtest/gtest.h>

#include <atomic>

using nivra_test::LogCapture;
using power_manager::PowerButtonTrigger;
using power_manager::PowerManagerApp;

namespace {

// A button thread that cannot be terminated until the test lets it go.
class StuckButtonThread : public PowerButtonTrigger
{
public:
    std::atomic<bool> running{false};
    std::atomic<bool> letGo{false};

protected:
    void run() override
    {
        QThread::setTerminationEnabled(false);
        running = true;
        while (!letGo)
            QThread::msleep(10);
    }
};

TEST(PowerManagerAppTeardown, AButtonThreadThatDoesNotEndIsLeftToTheProcessExit)
{
    nivra_test::TempRoot root;
    LogCapture log;
    int argc = 1;
    char name[] = "voltis";
    char* argv[] = {name, nullptr};
    auto* thread = new StuckButtonThread();
    {
        PowerManagerApp app(argc, argv, thread);
        thread->start();
        while (!thread->running)
            QThread::msleep(10);
    }
    // Deleting it while it runs would have aborted the process.
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(log.count(QStringLiteral("power_manager_logger"), QStringLiteral("WARN"),
                        QStringLiteral("Power button trigger thread termination error - will be killed!")),
              1)
        << log.dump();
    thread->letGo = true;
    ASSERT_TRUE(thread->wait(10000));
    delete thread;
}

} // namespace
