// What brisko publishes for each WLAN and network change.
#include "brisko/briskoapp.h"
#include "briskofixture.h"

#include "nivra/loggernames.h"
#include "support/logcapture.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>

using nivra_test::waitFor;

namespace {

class BriskoAppTest : public brisko_test::BriskoFixture
{ };

TEST_F(BriskoAppTest, EachChangeIsPublishedAsOneRecordAndKeptForRequests)
{
    ASSERT_TRUE(waitForSubscription());
    const QString client = QStringLiteral("02:00:00:00:00:0b");
    const QDateTime before = QDateTime::currentDateTime();
    const struct
    {
        std::function<void()> change;
        int eventType;
        const char* interfaceName;
        bool withClient;
        bool clientsConnected;
    } cases[] = {
        {[&] { app->notifyClientsAboutRemovedInterface(QStringLiteral("eth1")); }, 0, "eth1", false, false},
        {[&] { app->notifyClientsAboutAddedInterface(QStringLiteral("eth0")); }, 1, "eth0", false, false},
        {[&] { app->notifyClientsAboutUnavailableInterface(QStringLiteral("wlan0")); }, 2, "wlan0", false, false},
        {[&] { app->notifyClientsAboutAvailableInterface(QStringLiteral("wlan0")); }, 3, "wlan0", false, false},
        {[&] { app->notifyClientsAboutActiveInterface(QStringLiteral("wlan0")); }, 4, "wlan0", false, false},
        {[&] { app->notifyClientsAboutConnectedClient(QStringLiteral("wlan0"), client); }, 5, "wlan0", true, true},
        {[&] { app->notifyClientsAboutDisconnectedClient(QStringLiteral("wlan0"), client, true); }, 6, "wlan0", true,
         true},
        {[&] { app->notifyClientsAboutDisconnectedClient(QStringLiteral("wlan0"), client, false); }, 6, "wlan0", true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventType);
        events.clear();
        c.change();
        ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }));
        EXPECT_EQ(events.first().getOrigin(), ipc::IPC_ORIGIN_SERVER_BRISKO);
        const ipc::NetworkInterfaceStatus status = decode(events.first());
        EXPECT_EQ(status.eventType, c.eventType);
        EXPECT_EQ(status.interfaceName, QString::fromLatin1(c.interfaceName));
        if (c.withClient)
            EXPECT_EQ(status.clientAddress, client);
        else
            EXPECT_TRUE(status.clientAddress.isNull());
        EXPECT_EQ(status.clientsConnected, c.clientsConnected);
        EXPECT_GE(status.timestamp, before.addSecs(-1));
        EXPECT_LE(status.timestamp, QDateTime::currentDateTime().addSecs(1));
        EXPECT_EQ(status, app->getNetworkInterfaceStatus());
    }
}

TEST_F(BriskoAppTest, AddedAndRemovedInterfacesSwitchTheWlanMonitoring)
{
    // Whatever interface the system names, the service's WLAN is watched.
    app->notifyClientsAboutAddedInterface(QStringLiteral("eth0"));
    EXPECT_TRUE(app->networkActivityMonitor().isEnabled());
    EXPECT_EQ(log.count("network_activity_monitor_logger", "INFO", "Started monitoring network interface wlan0"), 1);
    // Before the delayed start the WLAN manager has no controller yet.
    EXPECT_EQ(log.count("wifi_manager_logger", "ERROR", "Wpa controller instance not yet created!"), 1);
    app->notifyClientsAboutRemovedInterface(QStringLiteral("eth0"));
    EXPECT_FALSE(app->networkActivityMonitor().isEnabled());
    EXPECT_EQ(log.count("network_activity_monitor_logger", "INFO", "Stopped monitoring network interface wlan0"), 1);
}

// The thread of the PC connections says late whether it serves, as on a
// busy machine: its line is held back on its own logger, before any
// capture on the root sees it.
constexpr int SERVING_LINE_HELD_MS = 1000;

class BriskoBesideALateThread : public brisko_test::BriskoFixture
{
protected:
    // Before the fixture's set-up starts the thread.
    const nivra_test::HeldLogLine late{nivra::loggers::PALDO_ENGINE, "Serving PC connections", SERVING_LINE_HELD_MS};
};

// What a test reads of the log once the fixture is set up is what the test
// caused: the thread's line came before, however late.
TEST_F(BriskoBesideALateThread, ATestReadsOnlyTheLinesItCaused)
{
    log.clear();
    waitFor([] { return false; }, 2 * SERVING_LINE_HELD_MS);
    EXPECT_EQ(log.count("Serving PC connections on TCP port"), 0) << log.dump();
}

} // namespace
