// The WLAN page against the stand-in WLAN daemon below a fresh root: what
// it shows with the access point running, without it and after it went
// away; each showing asks again, the pass phrase never reaches the log, and
// a daemon that does not answer leaves the caller free.
#include "fakewlandaemon.h"
#include "screens/memory/memorywlanconfiguration.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/qtprinters.h"
#include "support/temproot.h"
#include "wlan/wifimanager.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using nivra_test::FakeWlanDaemon;
using nivra_test::waitFor;

const QString SSID = QStringLiteral("TARVO4719<000004711>");
const QString PASSPHRASE = QStringLiteral("c0f72c1b");

class MemoryWlanConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        root.writeFile(QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf"),
                       "ctrl_interface=/var/run/hostapd\n");
    }
    void TearDown() override { page.reset(); }

    bool startDaemon()
    {
        return daemon.start({QStringLiteral("--ssid"), SSID, QStringLiteral("--passphrase"), PASSPHRASE});
    }
    void makePage() { page.reset(new nivra_ui::MemoryWlanConfiguration); }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString shown(const char* name) const { return button(name)->text(); }
    // Asks the page to update and waits for its answer, told by its log line.
    bool update(const QString& line)
    {
        const int before = log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("INFO"), line);
        page->updateWlanConfiguration(QStringLiteral("000004711"));
        return waitFor(
            [&] { return log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("INFO"), line) > before; });
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    FakeWlanDaemon daemon;
    std::unique_ptr<nivra_ui::MemoryWlanConfiguration> page;
};

TEST_F(MemoryWlanConfigurationTest, ShowsTheRunningAccessPointAnewEachTimeAndNeverLogsThePassPhrase)
{
    ASSERT_TRUE(startDaemon());
    makePage();
    EXPECT_EQ(QStringLiteral("MemoryWlanConfiguration"), page->objectName());
    // Before the first answer: the form's texts, and no sample pass phrase.
    EXPECT_EQ(QStringLiteral("Direct connection"), shown("valueButtonMode"));
    EXPECT_EQ(QStringLiteral("Tarvo4719"), shown("valueButtonName"));
    EXPECT_EQ(QStringLiteral("WPA2"), shown("valueButtonEncryption"));
    EXPECT_EQ(QStringLiteral("-"), shown("valueButtonPassPhrase"));
    EXPECT_EQ(QStringLiteral("10.10.10.1"), shown("valueButtonIpAddress"));

    ASSERT_TRUE(update(QStringLiteral(" Loaded wifi : ") + SSID)) << log.dump();
    EXPECT_EQ(SSID, shown("valueButtonName"));
    EXPECT_EQ(PASSPHRASE, shown("valueButtonPassPhrase"));
    EXPECT_EQ(wlan::WiFiManager::interfaceAddress(QStringLiteral("wlan0")), shown("valueButtonIpAddress"));
    EXPECT_EQ(QStringLiteral("WPA2"), shown("valueButtonEncryption"));

    // The next showing reads the access point again.
    ASSERT_TRUE(daemon.answer(QStringLiteral("GET_CONFIG"),
                              QStringLiteral("ssid=Renamed\\npassphrase=9d1e40aa77\\nbssid=02:00:00:00:01:00")));
    ASSERT_TRUE(update(QStringLiteral(" Loaded wifi : Renamed"))) << log.dump();
    EXPECT_EQ(QStringLiteral("Renamed"), shown("valueButtonName"));
    EXPECT_EQ(QStringLiteral("9d1e40aa77"), shown("valueButtonPassPhrase"));

    const QStringList requests = daemon.requests();
    EXPECT_EQ(2, requests.count(QStringLiteral("GET_CONFIG"))) << requests.join(QLatin1Char(',')).toStdString();
    // No connection stays open between showings.
    EXPECT_EQ(QStringLiteral("DETACH"), requests.last());
    EXPECT_FALSE(log.contains(PASSPHRASE)) << log.dump();
    EXPECT_FALSE(log.contains("9d1e40aa77")) << log.dump();
}

TEST_F(MemoryWlanConfigurationTest, WithoutTheAccessPointTheModelNameAndTheLastAddressShow)
{
    // Never running: the manager cannot start, the page is there all the same.
    makePage();
    ASSERT_TRUE(update(QStringLiteral("No Wi-Fi detected!"))) << log.dump();
    EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Failed to initialize WiFi Manager instance.")))
        << log.dump();
    EXPECT_EQ(QStringLiteral("Tarvo4719"), shown("valueButtonName"));
    EXPECT_EQ(QStringLiteral("-"), shown("valueButtonPassPhrase"));
    EXPECT_EQ(QStringLiteral("10.10.10.1"), shown("valueButtonIpAddress"));

    // Gone after an answer: the name and pass phrase fall back, the address
    // stays what was read.
    ASSERT_TRUE(startDaemon());
    ASSERT_TRUE(update(QStringLiteral(" Loaded wifi : ") + SSID)) << log.dump();
    const QString address = shown("valueButtonIpAddress");
    daemon.kill();
    ASSERT_TRUE(update(QStringLiteral("No Wi-Fi detected!"))) << log.dump();
    EXPECT_EQ(QStringLiteral("Tarvo4719"), shown("valueButtonName"));
    EXPECT_EQ(QStringLiteral("-"), shown("valueButtonPassPhrase"));
    EXPECT_EQ(address, shown("valueButtonIpAddress"));
}

TEST_F(MemoryWlanConfigurationTest, NoValueCanBeFocusedOrPressed)
{
    makePage();
    page->show();
    for (const char* name : {"valueButtonMode", "valueButtonName", "valueButtonEncryption", "valueButtonPassPhrase",
                             "valueButtonIpAddress"}) {
        QPushButton* value = button(name);
        EXPECT_FALSE(value->isEnabled()) << name;
        value->setFocus();
        EXPECT_FALSE(value->hasFocus()) << name;
    }
}

TEST_F(MemoryWlanConfigurationTest, ASilentDaemonLeavesTheCallerFreeAndThePageFillsInLater)
{
    ASSERT_TRUE(startDaemon());
    makePage();
    ASSERT_TRUE(update(QStringLiteral(" Loaded wifi : ") + SSID)) << log.dump();
    const int attached = daemon.requests().count(QStringLiteral("ATTACH"));
    log.clear();
    ASSERT_TRUE(daemon.steer(QStringLiteral("silent on")));
    page->updateWlanConfiguration(QStringLiteral("000004711"));
    // The request waits on the daemon while the caller goes on.
    ASSERT_TRUE(waitFor([&] { return daemon.requests().count(QStringLiteral("ATTACH")) > attached; }));
    EXPECT_FALSE(log.contains("No Wi-Fi detected!"));
    EXPECT_FALSE(log.contains("Loaded wifi"));
    EXPECT_EQ(SSID, shown("valueButtonName"));

    ASSERT_TRUE(daemon.steer(QStringLiteral("silent off")));
    // The unanswered request runs out; the page tells no access point.
    EXPECT_TRUE(waitFor([&] { return log.contains("No Wi-Fi detected!"); }, 30000)) << log.dump();
    EXPECT_EQ(QStringLiteral("Tarvo4719"), shown("valueButtonName"));
    EXPECT_EQ(QStringLiteral("-"), shown("valueButtonPassPhrase"));
}

} // namespace
