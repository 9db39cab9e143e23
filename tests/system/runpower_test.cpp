// scripts/run's service folders as runsv uses them: an end that sv asks
// for is neither named nor counted toward the restart limit, so that a
// service restarted more often than the limit allows crashes comes back
// each time, while a crash is still named.
#include "stoppedattheend.h"
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The pid of the last "run: started NAME (pid N)" line, 0 for none.
qint64 lastStarted(const QByteArray& output, const char* name)
{
    const QRegularExpression started(QStringLiteral("run: started %1 \\(pid (\\d+)\\)").arg(QLatin1String(name)));
    qint64 pid = 0;
    auto match = started.globalMatch(QString::fromUtf8(output));
    while (match.hasNext())
        pid = match.next().captured(1).toLongLong();
    return pid;
}

// The root's own sv, as a user runs it from a shell of its own.
QByteArray rootSv(const nivra_test::TempRoot& root, const QString& command, const char* service)
{
    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NIVRA_ROOT"));
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {command, QString::fromLatin1(service)});
    sv.waitForFinished(60000);
    return sv.readAllStandardOutput() + sv.readAllStandardError();
}


TEST(RunScriptServiceEnds, TenRestartsOfWebrinWithinAMinuteAreNeitherNamedNorCountedACrashIs)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    // The licence texts are gathered when missing (a minute on a loaded PC).
    root.writeFile(QStringLiteral("/usr/share/nivra/licenses.txt"), "licence\n");
    nivra_test::ChildProcess run;
    ASSERT_TRUE(run.start(QStringLiteral("/bin/sh"), {QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")},
                          {QStringLiteral("NIVRA_ROOT=") + root.path(),
                           QStringLiteral("BUILD_DIR=" NIVRA_BINARY_DIR), QStringLiteral("RUN_PREBUILT=1"),
                           QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort()),
                           QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort()),
                           QStringLiteral("QT_QPA_PLATFORM=offscreen")}));
    const nivra_test::StoppedAtTheEnd stop{run};
    ASSERT_TRUE(run.waitForOutput(QStringLiteral("run: started webrin"), 120000)) << run.output().constData();

    qint64 webrin = lastStarted(run.output(), "webrin");
    for (int restart = 0; restart < 10; ++restart) {
        rootSv(root, QStringLiteral("restart"), "webrin");
        ASSERT_TRUE(nivra_test::waitFor([&] { return lastStarted(run.output(), "webrin") != webrin; }, 60000))
            << "restart " << restart << ":\n" << run.output().constData();
        webrin = lastStarted(run.output(), "webrin");
    }
    EXPECT_TRUE(rootSv(root, QStringLiteral("status"), "webrin").startsWith("run: webrin: (pid "))
        << rootSv(root, QStringLiteral("status"), "webrin").constData();
    EXPECT_FALSE(run.output().contains("run: webrin ended")) << run.output().constData();

    ASSERT_EQ(0, ::kill(pid_t(webrin), SIGKILL));
    EXPECT_TRUE(run.waitForOutput(
        QStringLiteral("run: webrin ended with exit status 137 (signal 9), starting it again"), 60000))
        << run.output().constData();
}

} // namespace
