// The WLAN manager: runtime data read from the stand-in daemon, station and
// service seen, and the service supervisor run through the stand-in sv.
#include "fakewlandaemon.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "wlan/wifimanager.h"
#include "wlan/wpacontroller.h"
#include "wlantest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <memory>

using nivra_test::FakeWlanDaemon;
using nivra_test::LogCapture;
using nivra_test::TempRoot;
using nivra_test::waitFor;

namespace {

// The leading 02 marks a locally administered MAC address, so A and B cannot clash with an address
// assigned to real hardware.
const QString A = QStringLiteral("02:00:00:00:00:0a");
const QString B = QStringLiteral("02:00:00:00:00:0b");

// The signals of the fixture's manager are written to `seen` as lines of text, so one comparison
// checks their kind, order and arguments together. The daemon is not started here: each test
// starts it with its own options or does without.
class WiFiManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        // The controller takes its socket path from this line, here /var/run/hostapd/wlan0, so the
        // file has to be there before a test calls initialize().
        root.writeFile(nivra_test::WLAN_CONFIG_PATH, "ctrl_interface=/var/run/hostapd\n");
        nivra_test::installFromSim(root, QStringLiteral("bin/sv"), QStringLiteral("/sbin/sv"));
        nivra_test::installFromSim(root, QStringLiteral("bin/standin.sh"), QStringLiteral("/sbin/standin.sh"));
        manager = std::make_unique<wlan::WiFiManager>(QStringLiteral("wlan0"));
        // None of these connections names a receiver object, so each lambda runs directly in the
        // thread that emits. Signals emitted during a call are therefore in `seen` when the call
        // returns.
        QObject::connect(
            manager.get(), &wlan::WiFiManager::ClientConnected,
            [this](const QString& i, const QString& c) { seen << QStringLiteral("connected %1 %2").arg(i, c); });
        QObject::connect(manager.get(), &wlan::WiFiManager::ClientDisconnected,
                         [this](const QString& i, const QString& c, bool left) {
                             // The flag is written as a number: 1 when stations remain, 0 when
                             // none do.
                             seen << QStringLiteral("disconnected %1 %2 %3").arg(i, c).arg(left);
                         });
        QObject::connect(manager.get(), &wlan::WiFiManager::InterfaceAvailable,
                         [this](const QString& i) { seen << QStringLiteral("available %1").arg(i); });
        QObject::connect(manager.get(), &wlan::WiFiManager::InterfaceUnavailable,
                         [this](const QString& i) { seen << QStringLiteral("unavailable %1").arg(i); });
    }
    // Members are destroyed in reverse order of declaration, so without this reset `seen` would be
    // gone before the manager whose lambdas append to it.
    void TearDown() override { manager.reset(); }

    QStringList svCalls() const
    {
        // The log holds one call per line. Skipping empty parts drops the piece after the last
        // line break, so the list has exactly one entry per call.
        return QString::fromUtf8(root.readFile(QStringLiteral("/var/log/sv.calls"))).split(QLatin1Char('\n'),
                                                                                             Qt::SkipEmptyParts);
    }

    TempRoot root;
    LogCapture log;
    FakeWlanDaemon daemon;
    std::unique_ptr<wlan::WiFiManager> manager;
    QStringList seen;
};

} // namespace

TEST_F(WiFiManagerTest, RuntimeDataFromTheDaemon)
{
    ASSERT_TRUE(daemon.start({QStringLiteral("--ssid"), QStringLiteral("TARVO4719<000000056>"),
                              QStringLiteral("--passphrase"), QStringLiteral("c0f72c1b"), QStringLiteral("--bssid"),
                              QStringLiteral("02:00:00:00:01:00"), QStringLiteral("--station"), A,
                              QStringLiteral("--station"), B}));
    EXPECT_TRUE(manager->initialize());
    // Compared without running the event loop: initialize() itself must have emitted the signal
    // before it returned.
    EXPECT_EQ(seen, QStringList{QStringLiteral("available wlan0")});
    EXPECT_EQ(manager->getServiceCheckTimeout(), 5000);

    wlan::WiFiRuntimeData data;
    ASSERT_TRUE(manager->retrieveRuntimeData(data));
    EXPECT_EQ(data.ssid, QStringLiteral("TARVO4719<000000056>"));
    EXPECT_EQ(data.passphrase, QStringLiteral("c0f72c1b"));
    EXPECT_EQ(data.bssid, QStringLiteral("02:00:00:00:01:00"));
    // Only a value is asked for, not a certain one, because the address depends on the interfaces
    // of the machine that runs the test.
    EXPECT_FALSE(data.ipAddress.isEmpty());
    EXPECT_EQ(data.clients, (QStringList{A, B}));
    // The first two requests, ATTACH and PING, belong to initialize(). The walk asks STA-FIRST and
    // gets A, asks for the one after A and gets B, and ends when nothing follows B: two stations
    // cost three requests.
    EXPECT_EQ(daemon.requests().mid(2), (QStringList{QStringLiteral("GET_CONFIG"), QStringLiteral("STA-FIRST"),
                                                     QStringLiteral("STA-NEXT ") + A, QStringLiteral("STA-NEXT ") + B}));
    EXPECT_FALSE(log.contains(QStringLiteral("c0f72c1b"))) << log.dump();

    manager->disable();
    EXPECT_EQ(seen.last(), QStringLiteral("unavailable wlan0"));
    // A name set beforehand shows that a failed retrieval leaves the caller's value alone instead
    // of clearing it.
    wlan::WiFiRuntimeData untouched;
    untouched.ssid = QStringLiteral("kept");
    EXPECT_FALSE(manager->retrieveRuntimeData(untouched));
    EXPECT_EQ(untouched.ssid, QStringLiteral("kept"));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR wifi_manager_logger Failed to execute \"GET_CONFIG\" command.")));

    // disable() closed the connection but kept the controller, so enable() can open it again
    // without another initialize().
    manager->enable();
    EXPECT_EQ(seen.last(), QStringLiteral("available wlan0"));
}

TEST_F(WiFiManagerTest, UnexpectedConfigurationLines)
{
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(manager->initialize());
    // The doubled backslashes send a backslash and an n, which the daemon turns into line breaks.
    // The answer thus has seven lines, one of them empty, and only the bssid line is usable here.
    ASSERT_TRUE(daemon.answer(QStringLiteral("GET_CONFIG"),
                              QStringLiteral("ssid=\\npassphrase=se=cret\\n\\n===\\nbssid=02:00:00:00:01:00\\n"
                                             "wpa=2\\nSSID=upper")));
    wlan::WiFiRuntimeData data;
    // Old values make a rejected line visible: had the empty ssid or the odd pass phrase been
    // taken over, these would be gone.
    data.ssid = QStringLiteral("old name");
    data.passphrase = QStringLiteral("old phrase");
    ASSERT_TRUE(manager->retrieveConfigData(data));
    EXPECT_EQ(data.ssid, QStringLiteral("old name"));
    EXPECT_EQ(data.passphrase, QStringLiteral("old phrase"));
    EXPECT_EQ(data.bssid, QStringLiteral("02:00:00:00:01:00"));

    const QString warning = QStringLiteral("WARN wifi_manager_logger Unexpected line when processing hostapd output: ");
    // The two warnings are for a known key without a value and a known key with a second equals
    // sign. The empty line, "===", the unknown key wpa and the upper-case SSID are passed over
    // silently, so keys are case-sensitive.
    EXPECT_EQ(log.count(warning), 2) << log.dump();
    EXPECT_TRUE(log.contains(warning + QStringLiteral("\"ssid=\"")));
    EXPECT_TRUE(log.contains(warning + QStringLiteral("\"passphrase=********\"")));
    // Only the tail of the phrase is sought, so a log line that cut the value at its second equals
    // sign would be caught as well.
    EXPECT_FALSE(log.contains(QStringLiteral("cret"))) << "the pass phrase never reaches the log";
}

TEST_F(WiFiManagerTest, StationWalk)
{
    ASSERT_TRUE(daemon.start({QStringLiteral("--station"), A}));
    ASSERT_TRUE(manager->initialize());

    // `first` is the daemon's reply to STA-FIRST, `clients` the list expected from it, and `next`
    // the request that must follow, or null when the walk has to end there.
    struct Case {
        const char* first;
        QStringList clients;
        const char* next;
    } cases[] = {
        {"FAIL", {}, nullptr},
        {"UNKNOWN COMMAND\\n", {}, nullptr},
        {"02:00:00:00:00:0a", {A}, "STA-NEXT 02:00:00:00:00:0a"},
        {"", {QString()}, "STA-NEXT "},
    };
    // FAIL and UNKNOWN COMMAND end the walk with an empty list. An address is listed and used to
    // ask for the next one. An empty reply is no end mark: it is listed as an empty station and
    // followed by "STA-NEXT " with nothing after it.
    for (const Case& c : cases) {
        ASSERT_TRUE(daemon.answer(QStringLiteral("STA-FIRST"), QString::fromLatin1(c.first)));
        const int before = daemon.requests().size();
        // The stale entry must vanish in each case, which shows that the list is replaced and not
        // appended to.
        QStringList clients{QStringLiteral("stale")};
        // A refusal still counts as a successful retrieval: the daemon answered, there is just no
        // station to list.
        EXPECT_TRUE(manager->retrieveConnectedClientData(clients)) << c.first;
        EXPECT_EQ(clients, c.clients) << c.first;
        const QStringList sent = daemon.requests().mid(before);
        // Entry 0 is STA-FIRST. When the walk ended there, value(1) is out of range and gives an
        // empty string, which is what a null `next` is compared with.
        EXPECT_EQ(sent.value(1), c.next ? QString::fromLatin1(c.next) : QString()) << c.first;
    }
}

TEST_F(WiFiManagerTest, StationSignalsTellWhetherStationsRemain)
{
    ASSERT_TRUE(daemon.start({QStringLiteral("--station"), A}));
    ASSERT_TRUE(manager->initialize());
    // Drops the "available" line of initialize(), so the sizes waited for below count station
    // events only.
    seen.clear();

    // One event at a time: the station walk on a disconnection is a request,
    // and events that arrive during a request are not reported.
    ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-CONNECTED ") + B), 1);
    EXPECT_TRUE(waitFor([&] { return seen.size() == 1; }, 3000));
    // B goes while the daemon still lists A, so the walk finds a station and the flag is 1.
    ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-DISCONNECTED ") + B), 1);
    EXPECT_TRUE(waitFor([&] { return seen.size() == 2; }, 3000));
    // The station has to leave the daemon's list before the event is sent, or the walk would still
    // find A and report 1 instead of 0.
    ASSERT_TRUE(daemon.steer(QStringLiteral("station del ") + A));
    ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-DISCONNECTED ") + A), 1);
    EXPECT_TRUE(waitFor([&] { return seen.size() == 3; }, 3000));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("connected wlan0 ") + B,
                                    QStringLiteral("disconnected wlan0 ") + B + QStringLiteral(" 1"),
                                    QStringLiteral("disconnected wlan0 ") + A + QStringLiteral(" 0")}));

    // A walk that fails counts as no stations left.
    daemon.kill();
    seen.clear();
    // A killed daemon can send no event, so the handler is called directly.
    manager->clientDisconnected(QStringLiteral("wlan0"), A);
    EXPECT_EQ(seen, QStringList{QStringLiteral("disconnected wlan0 ") + A + QStringLiteral(" 0")});
}

TEST_F(WiFiManagerTest, WithoutController)
{
    const QString missing = QStringLiteral("ERROR wifi_manager_logger Wpa controller instance not yet created!");
    manager->enable();
    manager->disable();
    EXPECT_EQ(manager->getServiceCheckTimeout(), 0);
    // One message from each of the three calls above; the timeout falls back to 0 instead of the
    // usual 5000.
    EXPECT_EQ(log.count(missing), 3);
    QString reply;
    EXPECT_FALSE(manager->executeWpaCommand(QStringLiteral("PING"), reply));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to retrieve WPA Controller instance.")));

    // No daemon: initialize fails, the controller stays and keeps trying.
    EXPECT_FALSE(manager->initialize());
    // The pair runs against a controller that has no connection. The check must be running
    // afterwards, so an enable() that cannot connect still leaves the retries on.
    manager->disable();
    manager->enable();
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to initialize wpa controller, is hostapd/wpa_supplicant running?")));
    ASSERT_TRUE(wlan::WpaController::getInstance());
    EXPECT_TRUE(wlan::WpaController::getInstance()->isCheckRunning());

    // Another manager's end takes the controller with it.
    std::make_unique<wlan::WiFiManager>(QStringLiteral("wlan0")).reset();
    // There is one controller for the whole process, so the fixture's manager loses it too and is
    // back to logging the missing instance.
    EXPECT_EQ(wlan::WpaController::getInstance(), nullptr);
    log.clear();
    manager->enable();
    EXPECT_EQ(log.count(missing), 1);
}

TEST_F(WiFiManagerTest, InitializeReplacesTheController)
{
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(manager->initialize());
    // Nothing is connected to this manager's signals, so its own "available" does not show up in
    // `seen`; the "unavailable" comes from the first manager.
    wlan::WiFiManager second(QStringLiteral("wlan0"));
    ASSERT_TRUE(second.initialize());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("available wlan0"), QStringLiteral("unavailable wlan0")}))
        << "the first controller was closed and destroyed";
    // Only the replaced connection has detached at this point; the second one is still open.
    EXPECT_EQ(daemon.requests().count(QStringLiteral("DETACH")), 1);
}

TEST_F(WiFiManagerTest, InterfaceAddress)
{
    // The loopback interface has 127.0.0.1 and ::1: the IPv4 loopback never
    // counts, the IPv6 one does.
    EXPECT_EQ(wlan::WiFiManager::interfaceAddress(QStringLiteral("lo")), QStringLiteral("::1"));
    // A name that no interface should bear, short enough to be valid on Linux. The dash stands for
    // "no address".
    EXPECT_EQ(wlan::WiFiManager::interfaceAddress(QStringLiteral("nv-no-such-if")), QStringLiteral("-"));
}

TEST_F(WiFiManagerTest, AccessPointServicesThroughTheSupervisor)
{
    // No daemon runs and initialize() was not called: the service commands go through sv and need
    // no control connection.
    EXPECT_TRUE(manager->startAccessPointServices());
    EXPECT_TRUE(manager->stopAccessPointServices());
    EXPECT_TRUE(manager->restartAccessPointServices());
    // Start brings up hostapd before dnsmasq and stop goes the other way round, while restart
    // takes dnsmasq first.
    EXPECT_EQ(svCalls(), (QStringList{"start hostapd", "start dnsmasq", "stop dnsmasq", "stop hostapd",
                                      "restart dnsmasq", "restart hostapd"}));
}

TEST_F(WiFiManagerTest, SupervisorAnswers)
{
    struct Case {
        const char* output;
        const char* exitCode;
        bool ok;
        const char* message;
    } cases[] = {
        {"ok: down: dnsmasq: 0s\n", "0", true, nullptr},
        {"ok", "0", true, nullptr},
        {" ok: down: dnsmasq: 0s\n", "0", false, "Error from dnsmasq, command stop:  ok: down"},
        {"fail: dnsmasq: unable to change to service directory\n", "0", false,
         "Error from dnsmasq, command stop: fail: dnsmasq"},
        {"fail: dnsmasq: runsv not running\n", "1", false, "Failed to execute dnsmasq's command stop"},
    };
    for (const Case& c : cases) {
        // The answer files are named after the service, so only dnsmasq is steered and hostapd
        // keeps its normal answer.
        root.writeFile(QStringLiteral("/var/lib/sv-sim/dnsmasq"), c.output);
        root.writeFile(QStringLiteral("/var/lib/sv-sim/dnsmasq.exit"), c.exitCode);
        // The calls pile up in one file; removing it leaves those of the current case only.
        QFile::remove(root(QStringLiteral("/var/log/sv.calls")));
        log.clear();
        EXPECT_EQ(manager->stopAccessPointServices(), c.ok) << c.output;
        const QStringList expected = c.ok ? QStringList{"stop dnsmasq", "stop hostapd"} : QStringList{"stop dnsmasq"};
        EXPECT_EQ(svCalls(), expected) << "a failed stop of dnsmasq leaves hostapd alone";
        if (c.message) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << log.dump();
        }
    }
    // The log was cleared for each case, so this line is from the last one. Error 5 is QProcess's
    // UnknownError and state 0 its NotRunning: sv ran and ended by itself, only its exit code was
    // bad.
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to execute process \"") + root(QStringLiteral("/sbin/sv"))
                             + QStringLiteral("\", return code: 1, process error: 5, process state: 0")))
        << log.dump();

    // Without the program the process cannot start at all, which is reported by another message
    // than a bad exit code.
    QFile::remove(root(QStringLiteral("/sbin/sv")));
    log.clear();
    EXPECT_FALSE(manager->runServiceCommand(QStringLiteral("hostapd"), QStringLiteral("start")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to wait on: ") + root(QStringLiteral("/sbin/sv")))) << log.dump();
}

TEST_F(WiFiManagerTest, WorksInAWorkerThread)
{
    // A GUI keeps the blocking requests off its own thread: the manager and
    // its controller live in a worker; station seen reach the GUI thread.
    ASSERT_TRUE(daemon.start({QStringLiteral("--station"), A}));
    // The end of any manager destroys the shared controller, so the fixture's own is removed
    // before the worker's takes over.
    manager.reset();
    QThread worker;
    QObject context;
    // The functors below run in the thread `context` lives in, so moving it is what brings them
    // into the worker.
    context.moveToThread(&worker);
    worker.start();
    wlan::WiFiManager* inWorker = nullptr;
    QStringList received;
    bool initialized = false;
    // The blocking connection returns only after the functor has run, so it may use this
    // function's locals by reference and the results can be read right after.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            inWorker = new wlan::WiFiManager(QStringLiteral("wlan0"));
            // The application object as receiver makes this a queued call into the main thread, so
            // `received` is touched there only.
            QObject::connect(inWorker, &wlan::WiFiManager::ClientConnected, QCoreApplication::instance(),
                             [&](const QString&, const QString& c) { received << c; });
            initialized = inWorker->initialize();
        },
        Qt::BlockingQueuedConnection);
    EXPECT_TRUE(initialized);
    ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-CONNECTED ") + B), 1);
    EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }, 3000));
    EXPECT_EQ(received, QStringList{B});

    wlan::WiFiRuntimeData data;
    bool retrieved = false;
    QMetaObject::invokeMethod(
        &context, [&] { retrieved = inWorker->retrieveRuntimeData(data); },
        Qt::BlockingQueuedConnection);
    EXPECT_TRUE(retrieved);
    // B is absent although its event came in: sending an event does not add a station to the
    // daemon's list.
    EXPECT_EQ(data.clients, QStringList{A});

    // The manager is deleted in its own thread, and before quit(): once the worker's event loop
    // has ended, a blocking call into it would never return.
    QMetaObject::invokeMethod(
        &context, [&] { delete inWorker; }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    EXPECT_EQ(wlan::WpaController::getInstance(), nullptr);
}
