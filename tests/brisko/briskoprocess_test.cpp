// The real brisko program: its command line, start and end, the system
// events that socat sends it, the fake packet counters and the stand-in
// WLAN daemon, seen from a client with the GUI's identity.
#include "fakewlandaemon.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/networkinterfacestatus.h"
#include "nivra/datastreamversion.h"
#include "setup-root/fakesysfs.h"
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "systemmessage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using brisko_test::sendSystemMessage;
using nivra_test::ChildProcess;
using nivra_test::waitFor;

namespace {

int g_argc = 1;
char g_name[] = "briskoprocess_test";
char* g_argv[] = {g_name, nullptr};

const QString BRISKO = QStringLiteral("src/arm/brisko/brisko");
const QString TX = QStringLiteral("/sys/class/net/wlan0/statistics/tx_packets");
const QString RX = QStringLiteral("/sys/class/net/wlan0/statistics/rx_packets");
// A poll every 3 s; long enough for two on a loaded machine.
const int POLL_WAIT_MS = 10000;

// A port of its own for the PC data transfer, as tests run side by side.
QStringList environment(quint16 port = nivra_test::freePort())
{
    return {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE"), QStringLiteral("BRISKO_TCP_PORT=%1").arg(port)};
}

ipc::NetworkInterfaceStatus decode(const ipc::IpcMessage& message)
{
    ipc::NetworkInterfaceStatus status;
    QDataStream stream(message.getPayload());
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    stream >> status;
    return status;
}

TEST(BriskoCommandLine, AnyArgumentOnlyPrintsTheVariables)
{
    nivra_test::TempRoot root;
    const QByteArray usage = "Supported environment variables (set to 1 to enable the feature): \n"
                             "\tSERIAL_LINE_HEX_DUMP_TRACE -> show serial line hex dump trace\n"
                             "\tTCP_HEX_DUMP_TRACE         -> show TCP hex dump trace\n";
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("x")}, QStringList{QStringLiteral("--help"), QStringLiteral("more")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        ChildProcess brisko;
        ASSERT_TRUE(brisko.start(BRISKO, arguments, {QStringLiteral("LOG4CPLUS_APPENDER=ALL")}));
        ASSERT_TRUE(brisko.waitForExit());
        EXPECT_EQ(brisko.exitCode(), 255);
        EXPECT_EQ(brisko.output(), usage);
        EXPECT_TRUE(brisko.errors().isEmpty()) << brisko.errors().constData();
    }
    // Neither a version record nor a log file.
    EXPECT_FALSE(QFile::exists(root(QStringLiteral("/var/lib/nivra/versions/brisko.info"))));
    EXPECT_TRUE(QDir(root(QStringLiteral("/var/lib/nivra/log"))).isEmpty());
}

class BriskoProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<QCoreApplication>(g_argc, g_argv);
        ipc::registerMetaTypes();
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        root.writeFile(QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf"),
                       "ctrl_interface=/var/run/hostapd\n");
    }

    void TearDown() override
    {
        client.reset();
        if (brisko.pid() > 0) {
            brisko.signal(SIGTERM);
            brisko.waitForExit(5000);
        }
        app.reset();
    }

    // Starts brisko and connects the client once its endpoints are bound.
    void start()
    {
        ASSERT_TRUE(brisko.start(BRISKO, {}, environment(tcpPort)));
        ASSERT_TRUE(waitForLog("Brisko application was started...")) << brisko.output().constData();
        client = std::make_unique<ipc::IpcClient>(true);
        client->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUEST_BRISKO).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_BRISKO).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENT_BRISKO).c_str());
        client->subscribe(ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS);
        QObject::connect(client.get(), &ipc::IpcClient::eventPublished,
                         [this](const ipc::IpcMessage& message) { events.append(decode(message)); });
        QObject::connect(client.get(), &ipc::IpcClient::responseReceived,
                         [this](const ipc::IpcMessage& message) { responses.append(message); });
    }

    // Sends a system message until its event arrives: then the client's
    // subscription has reached brisko. The events of the copies sent before
    // may still be on their way, for as long as a busy machine holds them;
    // brisko handles the messages in order, so none is left behind the
    // event of one sent last under a name of its own.
    void waitForSubscription()
    {
        bool seen = false;
        for (int i = 0; i < 50 && !seen; ++i) {
            ASSERT_TRUE(sendSystemMessage("net add sync0\n"));
            seen = waitFor([&] { return !events.isEmpty(); }, 200);
        }
        ASSERT_TRUE(seen);
        ASSERT_TRUE(sendSystemMessage("net add last0\n"));
        ASSERT_TRUE(waitFor(
            [&] {
                return std::any_of(events.begin(), events.end(), [](const ipc::NetworkInterfaceStatus& event) {
                    return event.interfaceName == QLatin1String("last0");
                });
            },
            30000));
        events.clear();
    }

    bool waitForLog(const char* text, int count = 1, int timeoutMs = 10000)
    {
        return waitFor([&] { return brisko.output().count(text) >= count; }, timeoutMs);
    }

    int logCount(const char* text) { return brisko.output().count(text); }

    nivra_test::TempRoot root;
    quint16 tcpPort = nivra_test::freePort();
    std::unique_ptr<QCoreApplication> app;
    ChildProcess brisko;
    std::unique_ptr<ipc::IpcClient> client;
    QList<ipc::NetworkInterfaceStatus> events;
    QList<ipc::IpcMessage> responses;
};

TEST_F(BriskoProcess, StartsInOrderAnswersAndEndsOnSigterm)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QList<QByteArray> record = root.readFile(QStringLiteral("/var/lib/nivra/versions/brisko.info")).split('\n');
    ASSERT_GE(record.size(), 4);
    EXPECT_EQ(record.at(0), QByteArray("Brisko"));
    EXPECT_EQ(record.at(1), QByteArray("T4719_1.3"));

    // Before any event the status is the initial record.
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS));
    ASSERT_TRUE(waitFor([&] { return !responses.isEmpty(); }));
    EXPECT_EQ(responses.first().getOrigin(), ipc::IPC_ORIGIN_SERVER_BRISKO);
    EXPECT_EQ(decode(responses.first()), ipc::NetworkInterfaceStatus());

    ASSERT_TRUE(waitForLog("Started monitoring network interface wlan0")) << brisko.output().constData();
    const QByteArray output = brisko.output();
    EXPECT_LT(output.indexOf("Release version of Brisko: T4719_1.3"),
              output.indexOf("Brisko application was started..."));
    EXPECT_LT(output.indexOf("Brisko application was started..."),
              output.indexOf("Started monitoring network interface wlan0"));

    // The PC data-transfer engine takes it and ends; so does the service.
    brisko.signal(SIGTERM);
    ASSERT_TRUE(brisko.waitForExit());
    EXPECT_EQ(brisko.exitCode(), 0);
    EXPECT_EQ(logCount("PALDO Protocol handling in separate thread has finished."), 1);
    EXPECT_FALSE(brisko.crashed());
    EXPECT_EQ(logCount("Exiting application normally."), 1);
}

// No user interface runs to answer a PC's lock request: brisko would wait
// for it patiently, but not once it is asked to stop.
TEST_F(BriskoProcess, SigtermCutsAPcLockRequestThatWaitsForTheUserInterface)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForLog("Serving PC connections on TCP port")) << brisko.output().constData();
    const int pc = nivra_test::connectLoopback(tcpPort);
    ASSERT_GE(pc, 0);
    const QByteArray requests = QByteArray::fromHex("0bba2800").leftJustified(32, '\0') +
                                QByteArray::fromHex("0bba02000000000001").leftJustified(32, '\0');
    ASSERT_EQ(requests.size(), ::send(pc, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL));
    ASSERT_TRUE(waitForLog("Failed to transfer IPC_MSG_LOCK_DEVICE message, will try")) << brisko.output().constData();

    QElapsedTimer stopping;
    stopping.start();
    brisko.signal(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !brisko.isRunning(); }, 3000))
        << "still running " << stopping.elapsed() << " ms after SIGTERM";
    ASSERT_TRUE(brisko.waitForExit(30000));
    ::close(pc);
    EXPECT_EQ(0, brisko.exitCode()) << brisko.output().constData();
    EXPECT_EQ(logCount("PALDO Protocol handling in separate thread has finished."), 1);
}

TEST_F(BriskoProcess, SystemMessagesFromRootBecomeEventsOthersAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(waitForSubscription());
    const struct
    {
        const char* text;
        int eventType; // -1: none, a WARN instead
        const char* interfaceName;
    } cases[] = {
        {"net add eth0\n", 1, "eth0"}, {"net remove wlan0", 0, "wlan0"}, {"net  add eth0\n", -1, ""},
        {"NET add eth0\n", -1, ""},    {"net\tadd eth0\n", -1, ""},      {"net add eth0 now\n", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        events.clear();
        ASSERT_TRUE(sendSystemMessage(c.text));
        if (c.eventType >= 0) {
            ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }));
            EXPECT_EQ(events.first().eventType, c.eventType);
            EXPECT_EQ(events.first().interfaceName, QString::fromLatin1(c.interfaceName));
            EXPECT_TRUE(events.first().clientAddress.isNull());
        } else {
            const QByteArray line = QByteArray("Failed to parse system message: ") + c.text;
            ASSERT_TRUE(waitFor([&] { return brisko.output().contains(line); })) << brisko.output().constData();
            EXPECT_TRUE(events.isEmpty());
        }
    }

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    for (const QString& path : {root.path(), root(QStringLiteral("/tmp")), brisko_test::systemEventSocketPath()})
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0777), 0);
    events.clear();
    ASSERT_TRUE(brisko_test::sendSystemMessageAsNobody("net add eth0\n"));
    ASSERT_TRUE(waitForLog("Refused a system event connection from user id 65534")) << brisko.output().constData();
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(BriskoProcess, TrafficIsPublishedUntilTheCountersGoAway)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Activity is published once the delayed start has connected the
    // monitor.
    ASSERT_TRUE(waitForLog("Started monitoring network interface wlan0"));
    ASSERT_NO_FATAL_FAILURE(waitForSubscription());

    events.clear();
    root.writeFile(TX, "12\n");
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }, POLL_WAIT_MS));
    EXPECT_EQ(events.first().eventType, 4);
    EXPECT_EQ(events.first().interfaceName, QStringLiteral("wlan0"));
    root.writeFile(RX, "30\n");
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }, POLL_WAIT_MS));
    EXPECT_EQ(events.last().eventType, 4);

    // The interface goes away: one failed poll, then silence until the
    // system adds an interface again.
    QFile::remove(root(TX));
    QFile::remove(root(RX));
    ASSERT_TRUE(waitForLog("Monitoring on interface wlan0 has been stopped.", 1, POLL_WAIT_MS))
        << brisko.output().constData();
    EXPECT_EQ(logCount("Failed to open "), 1);
    EXPECT_TRUE(brisko.output().contains(root(TX).toUtf8()));
    EXPECT_GE(logCount("Stopped monitoring network interface wlan0"), 1);
    waitFor([] { return false; }, 4000);
    EXPECT_EQ(logCount("Failed to open "), 1);

    ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
    root.writeFile(TX, "1\n");
    events.clear();
    ASSERT_TRUE(sendSystemMessage("net add wlan0\n"));
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }, POLL_WAIT_MS));
    EXPECT_EQ(events.at(0).eventType, 1);
    EXPECT_EQ(events.at(1).eventType, 4);
}

TEST_F(BriskoProcess, StationsOfTheWlanDaemonArePublished)
{
    nivra_test::FakeWlanDaemon daemon;
    ASSERT_TRUE(daemon.start());
    ASSERT_NO_FATAL_FAILURE(start());
    // The WLAN manager starts after the monitor and finds the daemon.
    ASSERT_TRUE(waitForLog("Started monitoring network interface wlan0"));
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS));
    ASSERT_TRUE(waitFor([&] { return !responses.isEmpty(); }));
    EXPECT_EQ(decode(responses.first()).eventType, 3);
    EXPECT_EQ(decode(responses.first()).interfaceName, QStringLiteral("wlan0"));
    responses.clear();

    ASSERT_NO_FATAL_FAILURE(waitForSubscription());
    const QString station = QStringLiteral("02:00:00:00:00:0c");
    events.clear();
    ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-CONNECTED ") + station), 1);
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events.first().eventType, 5);
    EXPECT_EQ(events.first().interfaceName, QStringLiteral("wlan0"));
    EXPECT_EQ(events.first().clientAddress, station);
    EXPECT_TRUE(events.first().clientsConnected);

    // What was published last is what the GUI gets when it asks.
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS));
    ASSERT_TRUE(waitFor([&] { return !responses.isEmpty(); }));
    EXPECT_EQ(decode(responses.first()), events.first());
}

// The WLAN daemon is a peer like any other: one that stopped (or hangs)
// after brisko attached to it holds neither brisko's wait for an answer nor
// its leave at the end. A running one is still told that brisko leaves, and
// a stopped one finds the leave waiting when it goes on.
TEST_F(BriskoProcess, EndsOnSigtermWhateverTheWlanDaemonDoes)
{
    const QString station = QStringLiteral("02:00:00:00:00:0c");
    const struct
    {
        const char* what;
        bool stopped;
        bool requestUnderWay;
    } cases[] = {
        {"a running daemon", false, false},
        {"a stopped daemon", true, false},
        {"a stopped daemon that took a request", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nivra_test::FakeWlanDaemon daemon;
        ASSERT_TRUE(daemon.start());
        ChildProcess service;
        ASSERT_TRUE(service.start(BRISKO, {}, environment()));
        // Attached once the delayed start has pinged the daemon.
        ASSERT_TRUE(waitFor([&] { return daemon.requests().contains(QStringLiteral("PING")); }, POLL_WAIT_MS))
            << service.output().constData();
        if (c.requestUnderWay) {
            // A station leaves: brisko asks the daemon for those left, and
            // the daemon takes the question without answering it.
            ASSERT_TRUE(daemon.steer(QStringLiteral("silent on")));
            ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-DISCONNECTED ") + station), 1);
            ASSERT_TRUE(waitFor([&] { return daemon.requests().contains(QStringLiteral("STA-FIRST")); }));
        }
        if (c.stopped) {
            ASSERT_TRUE(nivra_test::signalProcess(daemon.pid(), SIGSTOP));
        }

        QElapsedTimer stopping;
        stopping.start();
        service.signal(SIGTERM);
        // The client library alone would wait 10 s for the daemon.
        EXPECT_TRUE(waitFor([&] { return !service.isRunning(); }, 3000))
            << "still running " << stopping.elapsed() << " ms after SIGTERM";
        ASSERT_TRUE(service.waitForExit(30000));
        if (c.stopped) {
            ASSERT_TRUE(nivra_test::signalProcess(daemon.pid(), SIGCONT));
        }
        EXPECT_FALSE(service.crashed());
        EXPECT_EQ(service.output().count("Exiting application normally."), 1) << service.output().constData();
        // A daemon that goes on reads the leave that waited in its queue,
        // once a busy machine lets it run: a bound for a hang, not a speed.
        QStringList requests;
        EXPECT_TRUE(waitFor(
            [&] {
                requests = daemon.requests();
                return !requests.isEmpty() && requests.last() == QLatin1String("DETACH");
            },
            30000))
            << requests.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(service.output().contains("Timeout occured while trying to detach"), c.stopped)
            << service.output().constData();
    }
}

TEST_F(BriskoProcess, ASecondBriskoStopsAndLeavesTheFirstServing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(waitForSubscription());

    ChildProcess second;
    ASSERT_TRUE(second.start(BRISKO, {}, environment()));
    ASSERT_TRUE(second.waitForExit());
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_FALSE(second.crashed());
    EXPECT_TRUE(second.output().contains("FATAL")) << second.output().constData();
    EXPECT_TRUE(second.output().contains("Cannot serve the IPC endpoints")) << second.output().constData();

    ASSERT_TRUE(sendSystemMessage("net add eth0\n"));
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events.first().interfaceName, QStringLiteral("eth0"));
}

} // namespace
