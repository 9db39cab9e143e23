// Traffic seen through the packet counters of a fake sysfs.
#include "brisko/networkactivitymonitor.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QFile>

#include <gtest/gtest.h>

using nivra_test::waitFor;

namespace {

// Writes packet counters into a temporary root and checks which signals a NetworkActivityMonitor
// sends for them. One test polls by direct call and follows a sequence of counter values; the
// other lets the monitor poll by itself until a counter cannot be read. Both signals are collected
// as text in one list, so a test can compare kind, interface name and number of signals at once.
const QString TX = QStringLiteral("/sys/class/net/wlan0/statistics/tx_packets");
const QString RX = QStringLiteral("/sys/class/net/wlan0/statistics/rx_packets");

class NetworkActivityMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        QObject::connect(&monitor, &brisko::NetworkActivityMonitor::networkInterfaceActive,
                         [this](const QString& name) { seen << QStringLiteral("active ") + name; });
        QObject::connect(&monitor, &brisko::NetworkActivityMonitor::networkInterfaceError,
                         [this](const QString& name) { seen << QStringLiteral("error ") + name; });
    }

    void setCounters(const char* tx, const char* rx)
    {
        root.writeFile(TX, tx);
        root.writeFile(RX, rx);
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    // Declared after the root and the log capture, so it is built once both exist and destroyed
    // before them.
    brisko::NetworkActivityMonitor monitor{QStringLiteral("wlan0"), 20};
    QStringList seen;
};

TEST_F(NetworkActivityMonitorTest, EveryPollThatSeesAChangedCounterReportsActivity)
{
    // The rows form one sequence on the same monitor, so their order matters: each is judged
    // against the counts remembered from earlier polls. From 5/9 to 7/12 the first poll reports
    // the sent count and leaves 9 remembered for received; the next finds 12 there and reports
    // again; the third is quiet. The last row is the largest unsigned 64-bit value, and has no
    // newline.
    const struct
    {
        const char* tx;
        const char* rx;
        bool active;
    } polls[] = {
        {"0\n", "0\n", false}, // nothing sent since the interface came up
        {"5\n", "0\n", true}, // sent
        {"5\n", "0\n", false}, // quiet
        {"5\n", "9\n", true}, // only received
        {"7\n", "12\n", true}, // both: the received count waits for a later poll
        {"7\n", "12\n", true}, // ... and counts then
        {"7\n", "12\n", false},
        {"3\n", "12\n", true}, // a counter that went back (interface made anew)
        {"18446744073709551615", "12", true},
    };
    for (const auto& poll : polls) {
        setCounters(poll.tx, poll.rx);
        seen.clear();
        monitor.checkNetworkActivity();
        // A poll gives one signal at most, even when both counters changed.
        EXPECT_EQ(seen, poll.active ? QStringList{QStringLiteral("active wlan0")} : QStringList())
            << poll.tx << " " << poll.rx;
    }
}

TEST_F(NetworkActivityMonitorTest, ACounterThatCannotBeReadStopsPolling)
{
    // A missing file is logged as a warning, while one that opens but holds no number is logged as
    // an error.
    const struct
    {
        const char* name;
        bool removeTx;
        bool removeRx;
        const char* rxContent;
        const char* level;
        const char* line;
    } cases[] = {
        {"interface gone", true, true, "", "WARN", "Failed to open "},
        {"received count gone", false, true, "", "WARN", "Failed to open "},
        {"received count empty", false, false, "", "ERROR", "Failed to read data from "},
        {"received count not a number", false, false, "many\n", "ERROR", "Failed to read data from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counts known, the sent one unchanged from now on.
        setCounters("4\n", "0\n");
        monitor.checkNetworkActivity();
        // The first poll may stop at the changed sent count, so a second one is needed to take in
        // the received count.
        monitor.checkNetworkActivity();
        // Written in every case; where the file should be gone, it is removed again below.
        root.writeFile(RX, c.rxContent);
        if (c.removeTx)
            QFile::remove(root(TX));
        if (c.removeRx)
            QFile::remove(root(RX));
        // The preparing polls may have reported activity, which must not end the wait below.
        seen.clear();
        log.clear();
        // Needed in each case, because the error of the case before left the monitor disabled.
        monitor.enable();
        ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
        // A few periods pass without another poll.
        waitFor([] { return false; }, 200);
        EXPECT_EQ(seen, QStringList{QStringLiteral("error wlan0")});
        EXPECT_FALSE(monitor.isEnabled());
        // With both files gone only the sent counter's path is logged, as the poll ends at the
        // first failure.
        const QString path = root(c.removeTx ? TX : RX);
        EXPECT_EQ(log.count("network_activity_monitor_logger", c.level, QString::fromLatin1(c.line) + path), 1)
            << log.dump();
        EXPECT_EQ(log.count("network_activity_monitor_logger", "INFO", "Stopped monitoring network interface wlan0"),
                  1);
    }
}

} // namespace
