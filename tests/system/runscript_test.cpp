// scripts/run as a developer starts it, below a fresh root and on ports of
// its own: what it says of the GUI, and the WLAN daemon's stand-in that the
// WLAN page and brisko talk to.
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "wlan/wifimanager.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Stops the script as Ctrl-C would, so that it ends what it started.
class RunScript
{
public:
    ~RunScript()
    {
        if (script.isRunning()) {
            script.signal(SIGTERM);
            script.waitForExit(30000);
        }
    }
    nivra_test::ChildProcess script;
};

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
    RunScript run;
    ASSERT_TRUE(
        run.script.start(QStringLiteral("/bin/sh"), {QStringLiteral(NIVRA_SOURCE_DIR "/scripts/run")},
                         {QStringLiteral("NIVRA_ROOT=") + root.path(), QStringLiteral("BUILD_DIR=" NIVRA_BINARY_DIR),
                          QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(nivra_test::freePort()),
                          QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort()),
                          QStringLiteral("QT_QPA_PLATFORM=vnc:size=640x400:port=%1").arg(vncPort)}));
    ASSERT_TRUE(run.script.waitForOutput(QStringLiteral("run: PC data transfer"), 600000))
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
