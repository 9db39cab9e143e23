// The system-event socket: what a hot-plug script may say, who may say it,
// and how connections are served, with socat as the script.
#include "brisko/systemeventmonitor.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "systemmessage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

using brisko_test::sendSystemMessage;
using nivra_test::waitFor;

namespace {

TEST(SystemMessage, OnlyNetAddOrRemoveWithOneNameBetweenSingleBlanksParses)
{
    const struct
    {
        const char* text;
        bool parses;
        bool added;
        const char* name;
    } cases[] = {
        {"net add wlan0\n", true, true, "wlan0"},
        {"net remove wlan0", true, false, "wlan0"},
        {"  net add eth0 \r\n", true, true, "eth0"},
        {"net add wl\tan0", true, true, "wl\tan0"}, // a tab inside the name stays
        {"net  add wlan0", false, false, ""},
        {"net add  wlan0", false, false, ""},
        {"NET add wlan0", false, false, ""},
        {"net ADD wlan0", false, false, ""},
        {"net add", false, false, ""},
        {"net add wlan0 now", false, false, ""},
        {"net\tadd wlan0", false, false, ""},
        {"net add wlan0\nnet add eth0\n", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto& c : cases) {
        bool added = !c.added;
        QString name;
        const bool parses = brisko::SystemEventMonitor::parseSystemMessage(QString::fromUtf8(c.text), added, name);
        EXPECT_EQ(parses, c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(added, c.added) << c.text;
            EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
        }
    }
}

class SystemEventMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        QObject::connect(&monitor, &brisko::SystemEventMonitor::networkInterfaceAdded,
                         [this](const QString& name) { seen << QStringLiteral("add ") + name; });
        QObject::connect(&monitor, &brisko::SystemEventMonitor::networkInterfaceRemoved,
                         [this](const QString& name) { seen << QStringLiteral("remove ") + name; });
    }

    // Sends `text` and lets the monitor serve it; true when it said
    // something (a signal or a log line of its own).
    bool deliver(const QByteArray& text, bool asNobody = false)
    {
        const int before = seen.size() + log.lines().size();
        return (asNobody ? brisko_test::sendSystemMessageAsNobody(text) : sendSystemMessage(text)) &&
               waitFor([&] { return seen.size() + log.lines().size() > before; });
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    brisko::SystemEventMonitor monitor;
    QStringList seen;
};

TEST_F(SystemEventMonitorTest, MessagesBecomeSignalsAndTheRestIsLogged)
{
    // A socket file left by an earlier run is replaced.
    root.writeFile(QStringLiteral("/tmp/nivra.system.event"), "stale");
    ASSERT_TRUE(monitor.initialize()) << log.dump();

    ASSERT_TRUE(deliver("net add eth0\n"));
    ASSERT_TRUE(deliver("net remove wlan0"));
    ASSERT_TRUE(deliver("net add  wlan0\n"));
    ASSERT_TRUE(deliver(""));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("add eth0"), QStringLiteral("remove wlan0")}));
    EXPECT_EQ(log.count("system_event_bridge_logger", "WARN", "Failed to parse system message: net add  wlan0\n"), 1)
        << log.dump();
    EXPECT_EQ(log.count("system_event_bridge_logger", "WARN", "Failed to parse system message: "), 2);
}

TEST_F(SystemEventMonitorTest, AConnectionIsReadOnceAndAHeldOneMakesWayForTheNext)
{
    ASSERT_TRUE(monitor.initialize());

    // The first text is served and the connection closed: a second text on
    // it is never read.
    QLocalSocket once;
    once.connectToServer(brisko_test::systemEventSocketPath());
    ASSERT_TRUE(once.waitForConnected(5000));
    once.write("net add eth1\n");
    once.flush();
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return once.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(seen, QStringList{QStringLiteral("add eth1")});

    // A connection that says nothing is closed when the next one comes, and
    // the next one is served.
    QLocalSocket silent;
    silent.connectToServer(brisko_test::systemEventSocketPath());
    ASSERT_TRUE(silent.waitForConnected(5000));
    ASSERT_TRUE(sendSystemMessage("net remove eth1\n"));
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("add eth1"), QStringLiteral("remove eth1")}));
    EXPECT_EQ(log.count("system_event_bridge_logger", "WARN", "Closed a system event connection"), 1) << log.dump();
}

TEST_F(SystemEventMonitorTest, OnlyRootAndTheServiceUserMaySend)
{
    ASSERT_TRUE(monitor.initialize());
    const QString path = brisko_test::systemEventSocketPath();
    struct stat info
    { };
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << std::oct << info.st_mode;

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    // Open the way through the file system so that only the peer check
    // stands between another user and the monitor.
    for (const QString& open : {root.path(), root(QStringLiteral("/tmp")), path})
        ASSERT_EQ(::chmod(open.toLocal8Bit().constData(), 0777), 0);
    ASSERT_TRUE(deliver("net add eth0\n", true)) << "setpriv or socat failed";
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(log.count("system_event_bridge_logger", "WARN", "Refused a system event connection from user id 65534"),
              1)
        << log.dump();
    ASSERT_TRUE(deliver("net add eth0\n"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("add eth0")});
}

TEST_F(SystemEventMonitorTest, ASecondMonitorLeavesTheSocketOfTheFirst)
{
    ASSERT_TRUE(monitor.initialize());
    {
        brisko::SystemEventMonitor second;
        EXPECT_FALSE(second.initialize());
    }
    EXPECT_EQ(log.count("system_event_bridge_logger", "ERROR", "Failed to remove old "), 1) << log.dump();
    ASSERT_TRUE(deliver("net add eth0\n"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("add eth0")});
}

} // namespace
