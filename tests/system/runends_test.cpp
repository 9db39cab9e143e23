// What a failure says of the processes left below a root: the processor
// time each got, and, where they were ready to run and got none to speak
// of, that the computer did not schedule them, so that a computer busy
// with other work is not taken for a run that hangs. One that runs and one
// that waits are not named so.
#include "support/childprocess.h"
#include "support/runends.h"
#include "support/temproot.h"

#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sched.h>

namespace {

using namespace nivra_test;

const char* const NOT_SCHEDULED = ": this computer did not schedule them";

TEST(RunEnds, ProcessesReadyToRunThatGotNoProcessorTimeAreNamedAsSuch)
{
    // Held to one processor beside a busy loop of the normal class, a loop
    // of the idle class gets a few thousandths of it.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = CPU_SETSIZE - 1;
    while (processor > 0 && !CPU_ISSET(processor, &allowed))
        --processor;
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    const QStringList pinned{QStringLiteral("-c"), QString::number(processor)};
    const QStringList loop{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("while :; do :; done")};
    TempRoot starved;
    TempRoot running;
    TempRoot waiting;
    ChildProcess busy;
    ASSERT_TRUE(busy.start(taskset, pinned + loop, {QStringLiteral("NIVRA_ROOT=") + running.path()}));
    // The loop puts itself in the idle class once it runs: a program
    // started in that class may wait out its exec for seconds beside other
    // work, its environment unreadable meanwhile and it not seen below its
    // root.
    ChildProcess idle;
    ASSERT_TRUE(idle.start(taskset,
                           pinned + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("chrt -i -p 0 $$ && while :; do :; done")},
                           {QStringLiteral("NIVRA_ROOT=") + starved.path()}));
    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("300")},
                              {QStringLiteral("NIVRA_ROOT=") + waiting.path()}));
    // Past the starts of the loops, which run in the normal class.
    QThread::sleep(1);

    const std::string starvedText = stillRunningBelow(starved.path());
    EXPECT_NE(starvedText.find("state R"), std::string::npos) << starvedText;
    EXPECT_NE(starvedText.find(" got no processor time in "), std::string::npos) << starvedText;
    EXPECT_NE(starvedText.find(NOT_SCHEDULED), std::string::npos) << starvedText;
    const std::string runningText = stillRunningBelow(running.path());
    EXPECT_NE(runningText.find("ms of processor time"), std::string::npos) << runningText;
    EXPECT_EQ(runningText.find(NOT_SCHEDULED), std::string::npos) << runningText;
    const std::string waitingText = stillRunningBelow(waiting.path());
    EXPECT_NE(waitingText.find("state S"), std::string::npos) << waitingText;
    EXPECT_EQ(waitingText.find(NOT_SCHEDULED), std::string::npos) << waitingText;
}

} // namespace
