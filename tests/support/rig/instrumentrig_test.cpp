// The rig as a test program that dies meets it: the programs it started go
// with the test program, however that ends.
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/scopedstate.h"
#include "support/testapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest-spi.h>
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
        nivra_test::signalProcess(simulator, SIGKILL, nivra_test::IfEnded::Pass);
        ::waitpid(simulator, nullptr, 0);
    }
    QDir(line.captured(1)).removeRecursively();
    EXPECT_TRUE(ended) << "the simulator " << simulator << " still ran after its test program was killed";
}

// A program that dies of a signal after its SIGTERM has crashed in its
// teardown: the stop fails the test that stops it. Dying of the SIGTERM
// itself (stopped before it set up its handler) is no crash.
TEST(InstrumentRig, AProgramDyingOfAnotherSignalAtItsStopFailsTheTest)
{
    nivra_test::ensureApplication();
    struct Case
    {
        const char* onTerm;
        bool fails;
    } cases[] = {
        {"kill -SEGV $$", true},
        {"kill -ABRT $$", true},
        {"exit 1", false},
        {"trap - TERM; kill -TERM $$", false},
    };
    for (const Case& c : cases) {
        nivra_test::InstrumentRig rig;
        const QString script = QStringLiteral("trap '%1' TERM; echo ready; while :; do sleep 0.05; done")
                                   .arg(QLatin1String(c.onTerm));
        ASSERT_TRUE(rig.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script})) << c.onTerm;
        ASSERT_TRUE(rig.program(QStringLiteral("/bin/sh")).waitForOutput(QStringLiteral("ready"))) << c.onTerm;
        if (c.fails)
            EXPECT_NONFATAL_FAILURE(rig.stop(QStringLiteral("/bin/sh")), "after its SIGTERM");
        else
            EXPECT_TRUE(rig.stop(QStringLiteral("/bin/sh"))) << c.onTerm;
    }
}

// A program that outlasts the wait after its SIGTERM fails the test once,
// as one that did not end, with where each of its threads waited; the kill
// that then ends it is not blamed on it as well.
TEST(InstrumentRig, AProgramThatOutlastsItsStopIsShownWaiting)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    const QString sh = QStringLiteral("/bin/sh");
    ASSERT_TRUE(rig.start(sh, {QStringLiteral("-c"),
                               QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.05; done")}));
    ASSERT_TRUE(rig.program(sh).waitForOutput(QStringLiteral("ready")));
    EXPECT_NONFATAL_FAILURE(rig.stopAll(), "/bin/sh still ran 3000 ms after its SIGTERM; its threads:\nthread ");
    // The rig's end stops its programs once more.
}

} // namespace
