// scripts/run as a user starts it, on the tree the tests were built in: a
// program that ends is started again, as the instrument's supervisor does,
// and stopping the script (Ctrl-C) leaves nothing it started running.
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelrequester.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

// The process ids of "run: started NAME (pid N)" lines, by name, in order.
QList<qint64> startedPids(const QByteArray& output, const QString& name)
{
    QList<qint64> pids;
    const QRegularExpression started(QStringLiteral("run: started %1 \\(pid (\\d+)\\)").arg(name));
    auto match = started.globalMatch(QString::fromUtf8(output));
    while (match.hasNext())
        pids << match.next().captured(1).toLongLong();
    return pids;
}

bool answers()
{
    nivra_test::VantelRequester vantel(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    return vantel.status(ipc::IPC_MSG_RESET_STATE) == 0;
}

TEST(RunScript, AKilledGuiComesBackAndCtrlCStopsEverything)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    // The script gathers the licence texts from the packages of the GUI's
    // libraries when there are none yet (a minute on a loaded PC).
    root.writeFile(QStringLiteral("/usr/share/nivra/licenses.txt"), "licence\n");
    nivra_test::ChildProcess run;
    ASSERT_TRUE(
        run.start(QStringLiteral("/bin/sh"), {QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")},
                  {QStringLiteral("NIVRA_ROOT=") + root.path(), QStringLiteral("BUILD_DIR=" NIVRA_BINARY_DIR),
                   QStringLiteral("RUN_PREBUILT=1"), QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort()),
                   QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort()),
                   QStringLiteral("QT_QPA_PLATFORM=offscreen")}));
    ASSERT_TRUE(run.waitForOutput(QStringLiteral("run: started vantel"), 60000)) << run.output().constData();
    ASSERT_TRUE(nivra_test::waitFor(answers, 60000)) << run.output().constData();

    const qint64 first = startedPids(run.output(), QStringLiteral("vantel")).value(0);
    ASSERT_GT(first, 0);
    ASSERT_EQ(0, ::kill(pid_t(first), SIGKILL));
    EXPECT_TRUE(run.waitForOutput(
        QStringLiteral("run: vantel ended with exit status 137 (signal 9), starting it again"), 20000))
        << run.output().constData();
    EXPECT_TRUE(
        nivra_test::waitFor([&] { return startedPids(run.output(), QStringLiteral("vantel")).size() == 2; }, 20000))
        << run.output().constData();
    EXPECT_TRUE(nivra_test::waitFor(answers, 60000)) << "the GUI is back";

    // Every program the script started, the new vantel too.
    QSet<qint64> pids;
    for (const char* name : {"dsp-simulator", "meltra", "voltis", "stovik", "usb-line", "brisko", "webrin", "vantel"})
        for (qint64 pid : startedPids(run.output(), QString::fromLatin1(name)))
            pids << pid;
    EXPECT_GE(pids.size(), 9) << run.output().constData();

    run.signal(SIGINT);
    ASSERT_TRUE(run.waitForExit(30000));
    EXPECT_TRUE(run.output().contains("run: stopped")) << run.output().constData();
    for (qint64 pid : pids)
        EXPECT_TRUE(::kill(pid_t(pid), 0) != 0 && errno == ESRCH) << "pid " << pid << " still runs";
}

} // namespace
