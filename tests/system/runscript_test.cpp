// scripts/run as a user starts it, on the tree the tests were built in,
// below a fresh root and on ports of its own: what it says of the GUI, the
// WLAN daemon's stand-in that the WLAN page and brisko talk to, a program
// that ends started again as the instrument's supervisor does, and stopping
// the script (Ctrl-C) leaving nothing it started running.
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelrequester.h"
#include "wlan/wifimanager.h"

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

// Stops the script as Ctrl-C would, so that it ends what it started, also
// when a test ends early.
class StartedScript
{
public:
    // The built tree as it is (no package check, no build), on free ports.
    explicit StartedScript(nivra_test::TempRoot& root, const QString& platform)
    {
        // The script gathers the licence texts from the packages of the GUI's
        // libraries when there are none yet (a minute on a loaded PC).
        root.writeFile(QStringLiteral("/usr/share/nivra/licenses.txt"), "licence\n");
        started = script.start(QStringLiteral("/bin/sh"), {QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")},
                               {QStringLiteral("NIVRA_ROOT=") + root.path(),
                                QStringLiteral("BUILD_DIR=" NIVRA_BINARY_DIR), QStringLiteral("RUN_PREBUILT=1"),
                                QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort()),
                                QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort()),
                                QStringLiteral("QT_QPA_PLATFORM=") + platform});
    }
    ~StartedScript()
    {
        if (script.isRunning()) {
            script.signal(SIGTERM);
            script.waitForExit(30000);
        }
    }
    nivra_test::ChildProcess script;
    bool started = false;
};

TEST(RunScriptSystem, AKilledGuiComesBackAndCtrlCStopsEverything)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    StartedScript script(root, QStringLiteral("offscreen"));
    ASSERT_TRUE(script.started);
    nivra_test::ChildProcess& run = script.script;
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

QString configValue(const QByteArray& config, const char* key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(config)).captured(1);
}

TEST(RunScriptSystem, NamesTheVncPortAskedForAndStartsTheWlanDaemonStandIn)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    const quint16 vncPort = nivra_test::freePort();
    StartedScript run(root, QStringLiteral("vnc:size=640x400:port=%1").arg(vncPort));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.script.waitForOutput(QStringLiteral("run: PC data transfer"), 120000))
        << run.script.output().constData() << run.script.errors().constData();
    EXPECT_TRUE(run.script.output().contains(QStringLiteral("GUI on VNC port %1\n").arg(vncPort).toUtf8()))
        << run.script.output().constData();

    // brisko watches the access point's stations there.
    EXPECT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/lib/nivra/log/hostapd.out")).contains("request: ATTACH"); },
        30000));

    // The network meltra set up for the access point, as the WLAN page asks
    // the daemon for it.
    const QByteArray config = root.readFile(QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf"));
    const QString ssid = configValue(config, "ssid");
    ASSERT_FALSE(ssid.isEmpty()) << config.constData();
    wlan::WiFiManager manager(QStringLiteral("wlan0"));
    ASSERT_TRUE(manager.initialize());
    wlan::WiFiRuntimeData data;
    ASSERT_TRUE(manager.retrieveConfigData(data));
    EXPECT_EQ(ssid, data.ssid);
    EXPECT_EQ(configValue(config, "wpa_passphrase"), data.passphrase);
    manager.disable();
}

} // namespace
