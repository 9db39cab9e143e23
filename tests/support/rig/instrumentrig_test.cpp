// The rig as a test program that dies meets it: the programs it started go
// with the test program, however that ends.
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/scopedstate.h"
#include "support/testapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char HOLDER[] = "InstrumentRigHolder.DISABLED_KeepsItsSimulatorUntilKilled";

// Not a test of its own: the test below runs it in a program of its own
// and kills that.
TEST(InstrumentRigHolder, DISABLED_KeepsItsSimulatorUntilKilled)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("0")}));
    std::printf("holder root %s simulator %lld\n", qPrintable(rig.root().path()), rig.simulator().pid());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Whether the orphan `pid`, handed to this process as its subreaper, ended
// within `timeoutMs`; it is reaped then.
bool orphanEnds(pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        ::usleep(20 * 1000);
    }
    return false;
}

TEST(InstrumentRig, NoSimulatorOutlivesATestProgramKilledWithSigkill)
{
    nivra_test::ensureApplication();
    // The simulator, orphaned, comes to this process: it can be seen to end
    // and is reaped here.
    const nivra_test::ScopedChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.active());
    nivra_test::ChildProcess holder;
    ASSERT_TRUE(holder.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                             {QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_filter=") + QLatin1String(HOLDER)}));
    const bool held = holder.waitForOutput(QStringLiteral("simulator "), 20000);
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("holder root (\\S+) simulator (\\d+)\n")).match(QString::fromLocal8Bit(holder.output()));
    holder.signal(SIGKILL);
    ASSERT_TRUE(holder.waitForExit());
    ASSERT_TRUE(held && line.hasMatch()) << holder.output().constData() << holder.errors().constData();
    const pid_t simulator = pid_t(line.captured(2).toLongLong());
    ASSERT_GT(simulator, 0);

    const bool ended = orphanEnds(simulator, 10000);
    if (!ended) {
        ::kill(simulator, SIGKILL);
        ::waitpid(simulator, nullptr, 0);
    }
    QDir(line.captured(1)).removeRecursively();
    EXPECT_TRUE(ended) << "the simulator " << simulator << " still ran after its test program was killed";
}

} // namespace
