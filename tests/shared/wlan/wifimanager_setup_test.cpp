// The access-point configuration written from its template, and the
// default network name and pass phrase.
#include "support/logcapture.h"
#include "support/temproot.h"
#include "wlan/wifimanager.h"
#include "wlan/wpacontroller.h"
#include "wlantest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using nivra_test::LogCapture;
using nivra_test::TempRoot;
using nivra_test::WLAN_CONFIG_PATH;
using nivra_test::WLAN_TEMPLATE_PATH;

namespace {

// Each test starts with the shipped template and the directory for settings in place, but without
// a written configuration.
class SetUpWiFiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::installFromSim(root, QStringLiteral("etc/rtl_hostapd_2G_nivra_template.conf"), WLAN_TEMPLATE_PATH);
        QDir().mkpath(root(QStringLiteral("/var/lib/nivra/config.d")));
    }

    // Declared first, so the root exists before the log and the manager are built and is removed
    // after them.
    TempRoot root;
    LogCapture log;
    wlan::WiFiManager manager{QStringLiteral("wlan0")};
    const wlan::WiFiSetupData data{QStringLiteral("TARVO4719<000000056>"), QStringLiteral("c0f72c1b")};
};

} // namespace

TEST_F(SetUpWiFiTest, WritesTheShippedTemplate)
{
    ASSERT_TRUE(manager.setUpWiFi(data, false));
    const QByteArray written = root.readFile(WLAN_CONFIG_PATH);
    QByteArray expected = root.readFile(WLAN_TEMPLATE_PATH);
    // Without this check a template that had lost its placeholders would pass: the replacement
    // below would do nothing and both files would still be equal.
    ASSERT_TRUE(expected.contains("__NIVRA_WIFI_SSID__") && expected.contains("__NIVRA_WIFI_PASSWORD__"));
    expected.replace("__NIVRA_WIFI_SSID__", "TARVO4719<000000056>").replace("__NIVRA_WIFI_PASSWORD__", "c0f72c1b");
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(written.contains("__NIVRA_"));
    // The line feed in front ties the match to the start of a line, so a commented line or a
    // longer key ending in "ssid" doesn't count.
    EXPECT_TRUE(written.contains("\nssid=TARVO4719<000000056>\n"));
    EXPECT_TRUE(written.contains("\nwpa_passphrase=c0f72c1b\n"));
    // In Qt's permission flags 0x0077 covers group and others. Mode 0640, for example, would leave
    // 0x0040 here. The file holds the pass phrase in plain text.
    EXPECT_EQ(QFileInfo(root(WLAN_CONFIG_PATH)).permissions() & 0x0077, QFileDevice::Permissions())
        << "owner-only";

    EXPECT_TRUE(log.contains(QStringLiteral("INFO status_manager_logger Wifi SSID: \"TARVO4719<000000056>\", "
                                            "password: \"********\".")))
        << log.dump();
    // The masked line above doesn't rule out that another line shows the pass phrase.
    EXPECT_FALSE(log.contains(QStringLiteral("c0f72c1b")));

    // The control connection finds the daemon's socket through the written
    // file.
    wlan::WpaController finder;
    QString socketPath;
    EXPECT_TRUE(
        finder.getInterfaceSocketFileName(wlan::WpaController::CONFIG_FILE_NAME, QStringLiteral("wlan0"), socketPath));
    EXPECT_EQ(socketPath, QStringLiteral("/var/run/hostapd/wlan0"));
}

TEST_F(SetUpWiFiTest, ExistingFileAndOverwrite)
{
    root.writeFile(WLAN_CONFIG_PATH, "own settings\n");
    // Skipping an existing file counts as success; only the log tells it from a write.
    EXPECT_TRUE(manager.setUpWiFi(data, false));
    EXPECT_EQ(root.readFile(WLAN_CONFIG_PATH), QByteArray("own settings\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO status_manager_logger Wifi configuration file ")
                             + root(WLAN_CONFIG_PATH) + QStringLiteral(" exists, skipping Wifi configuration.")));

    EXPECT_TRUE(manager.setUpWiFi(data, true));
    EXPECT_TRUE(root.readFile(WLAN_CONFIG_PATH).contains("ssid=TARVO4719<000000056>"));
    // The file replaced here was created by the test, so the manager has to end up with owner-only
    // rights on an existing file too.
    EXPECT_EQ(QFileInfo(root(WLAN_CONFIG_PATH)).permissions() & 0x0077, QFileDevice::Permissions());
}

TEST_F(SetUpWiFiTest, MissingTemplateOrDirectory)
{
    QFile::remove(root(WLAN_TEMPLATE_PATH));
    root.writeFile(WLAN_CONFIG_PATH, "own settings\n");
    // Even with overwriting asked for, the old settings survive: the template has to be opened
    // before the target is touched, or a missing template would cost the device its configuration.
    EXPECT_FALSE(manager.setUpWiFi(data, true));
    EXPECT_EQ(root.readFile(WLAN_CONFIG_PATH), QByteArray("own settings\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("WARN status_manager_logger Failed to open wifi hostapd template config "
                                            "file: ")
                             + root(WLAN_TEMPLATE_PATH) + QStringLiteral(", skipping Wifi configuration.")))
        << log.dump();

    QFile::remove(root(WLAN_CONFIG_PATH));
    EXPECT_FALSE(manager.setUpWiFi(data, false));
    // A failed set-up must not leave an empty file, which a later call without overwriting would
    // take for existing settings.
    EXPECT_FALSE(QFile::exists(root(WLAN_CONFIG_PATH)));

    // With the template back, the missing directory is the only cause left for the failure below.
    nivra_test::installFromSim(root, QStringLiteral("etc/rtl_hostapd_2G_nivra_template.conf"), WLAN_TEMPLATE_PATH);
    QDir(root(QStringLiteral("/var/lib/nivra/config.d"))).removeRecursively();
    EXPECT_FALSE(manager.setUpWiFi(data, false));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR status_manager_logger Failed to open wifi hostapd config file: ")
                             + root(WLAN_CONFIG_PATH)))
        << log.dump();
}

// Replacement goes by exact text: repeated and directly adjoining placeholders are all filled, an
// empty pass phrase leaves an empty value, and the lower-case spelling stays as it is. Line ends,
// including "\r\n", pass through unchanged.
TEST_F(SetUpWiFiTest, Placeholders)
{
    struct Case {
        const char* templ;
        wlan::WiFiSetupData data;
        const char* written;
    } cases[] = {
        {"a=__NIVRA_WIFI_SSID__ __NIVRA_WIFI_SSID__\nb=__NIVRA_WIFI_PASSWORD____NIVRA_WIFI_PASSWORD__\n",
         {QStringLiteral("net"), QStringLiteral("12345678")}, "a=net net\nb=1234567812345678\n"},
        {"plain\r\nno placeholders\n", {QStringLiteral("net"), QStringLiteral("12345678")},
         "plain\r\nno placeholders\n"},
        {"ssid=__NIVRA_WIFI_SSID__\n", {QStringLiteral("x__NIVRA_WIFI_PASSWORD__"), QStringLiteral("pw")},
         "ssid=xpw\n"},
        {"wpa_passphrase=__NIVRA_WIFI_PASSWORD__\n", {QStringLiteral("net"), QString()}, "wpa_passphrase=\n"},
        {"__nivra_wifi_ssid__\n", {QStringLiteral("net"), QString()}, "__nivra_wifi_ssid__\n"},
    };
    for (const Case& c : cases) {
        root.writeFile(WLAN_TEMPLATE_PATH, c.templ);
        // Has to overwrite, since the file of the previous case still exists and would otherwise
        // be kept.
        ASSERT_TRUE(manager.setUpWiFi(c.data, true)) << c.templ;
        EXPECT_EQ(root.readFile(WLAN_CONFIG_PATH), QByteArray(c.written)) << c.templ;
    }
}

// The name carries the serial number between angle brackets. The pass phrase differs between the
// two serial numbers and has eight characters, the least that WPA accepts.
TEST_F(SetUpWiFiTest, DefaultSetupData)
{
    struct Case {
        const char* serial;
        const char* ssid;
        const char* passphrase;
    } cases[] = {
        {"000000056", "TARVO4719<000000056>", "c0f72c1b"},
        {"123456789", "TARVO4719<123456789>", "1b46eec7"},
    };
    for (const Case& c : cases) {
        wlan::WiFiSetupData out;
        manager.getDefaultSetupData(QString::fromLatin1(c.serial), out);
        EXPECT_EQ(out.ssid, QString::fromLatin1(c.ssid));
        EXPECT_EQ(out.passphrase, QString::fromLatin1(c.passphrase));
        wlan::WiFiSetupData again;
        manager.getDefaultSetupData(QString::fromLatin1(c.serial), again);
        // A second call has to give the same pass phrase, so it can't depend on chance or on the
        // time.
        EXPECT_EQ(again.passphrase, out.passphrase);
    }
}

TEST_F(SetUpWiFiTest, DefaultPassphraseSetting)
{
    const QString setting = QStringLiteral("/var/lib/nivra/config.d/wifi_default_passphrase");
    // A WPA pass phrase has 8 to 63 printable ASCII characters. "short" has only five;
    // "tab\tinside" is long enough and fails on the tab alone. Both fall back to the default with
    // a warning. The final line feed is not part of the pass phrase.
    struct Case {
        const char* content;
        const char* passphrase;
        bool warned;
    } cases[] = {
        {"a site secret\n", "a site secret", false},
        {"short\n", "c0f72c1b", true},
        {"tab\tinside\n", "c0f72c1b", true},
    };
    for (const Case& c : cases) {
        root.writeFile(setting, c.content);
        // Leaves only this case's lines, so a warning from an earlier case can't be counted again.
        log.clear();
        wlan::WiFiSetupData out;
        manager.getDefaultSetupData(QStringLiteral("000000056"), out);
        // The setting replaces only the pass phrase; the name still comes from the serial number.
        EXPECT_EQ(out.ssid, QStringLiteral("TARVO4719<000000056>"));
        EXPECT_EQ(out.passphrase, QString::fromLatin1(c.passphrase)) << c.content;
        EXPECT_EQ(log.contains(QStringLiteral("WARN status_manager_logger Ignoring ")), c.warned) << log.dump();
        // Neither an accepted nor a refused pass phrase may reach the log. It is trimmed because a
        // search including the line feed could miss the text within a log line.
        EXPECT_FALSE(log.contains(QString::fromLatin1(c.content).trimmed())) << log.dump();
    }
}
