// The WLAN control connection against the stand-in daemon on a real Unix
// datagram socket through the real client library.
#include "fakewlandaemon.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "wlan/wpacontroller.h"
#include "wlantest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/eventfd.h>
#include <unistd.h>

using nivra_test::FakeWlanDaemon;
using nivra_test::LogCapture;
using nivra_test::TempRoot;
using nivra_test::waitFor;

namespace {

const QString CONFIG_PATH = nivra_test::WLAN_CONFIG_PATH;
const QString STATION = QStringLiteral("02:00:00:00:00:01");

// Records the controller's signals as text in `seen`, in the order they are emitted. The
// controller is created but not connected: each test starts a daemon and calls initialize() when
// its case needs it.
class WpaControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        // The ctrl_interface line between two others gives the socket path /var/run/hostapd/wlan0
        // for the interface wlan0.
        root.writeFile(CONFIG_PATH, "interface=wlan0\nctrl_interface=/var/run/hostapd\nssid=x\n");
        ctrl = wlan::WpaController::createInstance();
        QObject::connect(ctrl, &wlan::WpaController::ClientConnected, [this](const QString& i, const QString& c) {
            seen << QStringLiteral("connected %1 %2").arg(i, c);
        });
        QObject::connect(ctrl, &wlan::WpaController::ClientDisconnected, [this](const QString& i, const QString& c) {
            seen << QStringLiteral("disconnected %1 %2").arg(i, c);
        });
        QObject::connect(ctrl, &wlan::WpaController::ServiceConnectionCreated,
                         [this](const QString& i) { seen << QStringLiteral("created %1").arg(i); });
        QObject::connect(ctrl, &wlan::WpaController::ServiceConnectionDestroyed,
                         [this](const QString& i) { seen << QStringLiteral("destroyed %1").arg(i); });
    }
    // Ends the shared instance while `seen`, the log and the daemon still exist, and leaves the
    // next test to create a fresh one.
    void TearDown() override { wlan::WpaController::reset(); }

    TempRoot root;
    LogCapture log;
    FakeWlanDaemon daemon;
    // Not owned here: createInstance() hands out the shared instance and reset() destroys it, so
    // it must not be deleted.
    wlan::WpaController* ctrl = nullptr;
    QStringList seen;
};

} // namespace

TEST_F(WpaControllerTest, SocketPathFromTheCtrlInterfaceLine)
{
    const QString wrong = QStringLiteral("contains wrong ctrl_interface line: ");
    // `path` is the expected socket path and `message` the offending line as it ends the error
    // text. With `found` false and no message, the failure must be silent.
    struct Case {
        const char* content;
        bool found;
        const char* path;
        const char* message;
    } cases[] = {
        {"ctrl_interface=/var/run/hostapd\n", true, "/var/run/hostapd/wlan0", nullptr},
        {"ctrl_interface=DIR=/var/run/wpa GROUP=netdev\n", true, "/var/run/wpa/wlan0", nullptr},
        {"ctrl_interface=\n", true, "/wlan0", nullptr},
        {"ctrl_interface=DIR\n", true, "DIR/wlan0", nullptr},
        {"ctrl_interface_group=0\nctrl_interface=/a\nctrl_interface=/b\n", true, "/a/wlan0", nullptr},
        {"ctrl_interface\n", false, nullptr, "ctrl_interface"},
        {"ctrl_interface=X=/a\n", false, nullptr, "ctrl_interface=X=/a"},
        {" ctrl_interface=/a\n#ctrl_interface=/b\n", false, nullptr, nullptr},
    };
    // With "DIR=/var/run/wpa GROUP=netdev" the part between "DIR=" and the blank is the folder,
    // and the interface name is added: /var/run/wpa/wlan0. A lone "DIR" is itself taken as the
    // folder. ctrl_interface_group is another key and is skipped, and the first of two matching
    // lines wins.
    for (const Case& c : cases) {
        root.writeFile(CONFIG_PATH, c.content);
        log.clear();
        // The marker shows that the output argument is written on success only.
        QString path = QStringLiteral("untouched");
        EXPECT_EQ(
            ctrl->getInterfaceSocketFileName(wlan::WpaController::CONFIG_FILE_NAME, QStringLiteral("wlan0"), path),
            c.found)
            << c.content;
        EXPECT_EQ(path, c.found ? QString::fromLatin1(c.path) : QStringLiteral("untouched")) << c.content;
        if (c.message) {
            EXPECT_TRUE(log.contains(QStringLiteral("ERROR wpa_controller_logger ") + QStringLiteral("File ")
                                     + root(CONFIG_PATH) + wrong + QLatin1String(c.message)))
                << log.dump();
        } else {
            // Also holds for the indented and the commented line: they do not count as
            // ctrl_interface lines, so nothing is found and nothing is logged.
            EXPECT_TRUE(log.lines().isEmpty()) << c.content << log.dump();
        }
    }

    QString path;
    // A file that cannot be opened is logged, unlike one that merely lacks the line. The name is
    // looked up in the config.d folder below the root.
    EXPECT_FALSE(ctrl->getInterfaceSocketFileName(QStringLiteral("missing.conf"), QStringLiteral("wlan0"), path));
    EXPECT_TRUE(log.contains(QStringLiteral("Can not open ") + root(QStringLiteral("/var/lib/nivra/config.d/missing.conf"))
                             + QStringLiteral(" configuration file.")));
}

TEST_F(WpaControllerTest, ConnectsAttachesAndPings)
{
    EXPECT_FALSE(ctrl->ping());
    EXPECT_TRUE(log.lines().isEmpty()) << "a closed controller fails silently: " << log.dump();
    ASSERT_TRUE(daemon.start());

    EXPECT_TRUE(ctrl->initialize(QStringLiteral("wlan0")));
    EXPECT_EQ(seen, QStringList{QStringLiteral("created wlan0")});
    // The connection is attached for events first and then proved by a ping; "created" is emitted
    // once initialize() is through with both.
    EXPECT_EQ(daemon.requests(), (QStringList{QStringLiteral("ATTACH"), QStringLiteral("PING")}));
    EXPECT_TRUE(ctrl->isCheckRunning());
    EXPECT_EQ(ctrl->getCheckInterval(), 5000);

    QString reply;
    // True means only that a reply came. Whether the daemon accepted the command has to be read
    // from the text.
    EXPECT_TRUE(ctrl->sendCommand(QStringLiteral("NO-SUCH-COMMAND"), reply));
    EXPECT_EQ(reply, QStringLiteral("UNKNOWN COMMAND"));

    // An open connection is never replaced silently, not even for another interface: the caller
    // has to deinitialize first.
    EXPECT_FALSE(ctrl->initialize(QStringLiteral("wlan1")));
    EXPECT_TRUE(log.contains(QStringLiteral("WpaController was already initialized. Call deinitialize() first if you "
                                            "want to reinitialize connection.")));
    EXPECT_TRUE(ctrl->ping()) << "the first connection stays";

    // Closing sends DETACH, reports "destroyed" and stops the periodic check, so nothing
    // reconnects after a deliberate close.
    EXPECT_TRUE(ctrl->deinitialize());
    EXPECT_EQ(seen.last(), QStringLiteral("destroyed wlan0"));
    EXPECT_FALSE(ctrl->isCheckRunning());
    EXPECT_EQ(daemon.requests().last(), QStringLiteral("DETACH"));

    seen.clear();
    EXPECT_TRUE(ctrl->deinitialize()) << "closing a closed controller";
    // A second close succeeds without a signal, so listeners do not hear "destroyed" twice.
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(WpaControllerTest, PingAndAttachAnswers)
{
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(ctrl->initialize(QStringLiteral("wlan0")));
    // Blanks and line breaks around the reply are trimmed before it is compared; the lower-case
    // "pong" below fails because letter case counts.
    ASSERT_TRUE(daemon.answer(QStringLiteral("PING"), QStringLiteral("  PONG\\n\\n")));
    EXPECT_TRUE(ctrl->ping());
    ASSERT_TRUE(daemon.answer(QStringLiteral("PING"), QStringLiteral("pong")));
    EXPECT_FALSE(ctrl->ping());
    // Needed before the next initialize(), which would otherwise be refused because the connection
    // is still open.
    ctrl->deinitialize();

    // The daemon answers but refuses the attach: the link stays open without
    // events and every command fails until the check rebuilds it.
    ASSERT_TRUE(daemon.answer(QStringLiteral("PING"), QStringLiteral("PONG")));
    ASSERT_TRUE(daemon.answer(QStringLiteral("ATTACH"), QStringLiteral("FAIL")));
    seen.clear();
    log.clear();
    EXPECT_FALSE(ctrl->initialize(QStringLiteral("wlan0")));
    // The client library's attach returns -1 for a refusal and -2 for a timeout, so this error
    // tells that the daemon did answer.
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to attach to wpa control interface, error: -1"))) << log.dump();
    QString reply = QStringLiteral("untouched");
    EXPECT_FALSE(ctrl->sendCommand(QStringLiteral("PING"), reply));
    EXPECT_EQ(reply, QStringLiteral("untouched"));
    EXPECT_TRUE(ctrl->isCheckRunning());
    // Without events the connection does not count as created, so no signal is emitted.
    EXPECT_TRUE(seen.isEmpty());

    ASSERT_TRUE(daemon.answer(QStringLiteral("ATTACH"), QStringLiteral("OK\\n")));
    // Called directly, which spares the test the 5 seconds of the timer.
    ctrl->periodicWpaConnectionCheck();
    // The half-open link is closed before the new one is opened. Its "destroyed" comes although
    // "created" was never reported for it, so listeners must cope with that order.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("destroyed wlan0"), QStringLiteral("created wlan0")}));
}

TEST_F(WpaControllerTest, StationEventsBecomeSignals)
{
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(ctrl->initialize(QStringLiteral("wlan0")));
    seen.clear();

    // Six events give four signals: the name with "-X" appended and the WPS event are dropped. The
    // client is the first word after the event name, so " extra" is cut off, "- Connection to ..."
    // gives "-", and an event without any text gives an empty client.
    const QStringList events = {
        QStringLiteral("<3>AP-STA-CONNECTED ") + STATION,
        QStringLiteral("<3>AP-STA-CONNECTED-X 02:00:00:00:00:09"),
        QStringLiteral("<3>WPS-PBC-ACTIVE"),
        QStringLiteral("<3>AP-STA-DISCONNECTED ") + STATION + QStringLiteral(" extra"),
        QStringLiteral("<3>CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:01:00 completed"),
        QStringLiteral("<2>AP-STA-CONNECTED"),
    };
    for (const QString& event : events)
        ASSERT_EQ(daemon.sendEvent(event), 1);
    const QStringList expected = {
        QStringLiteral("connected wlan0 ") + STATION,
        QStringLiteral("disconnected wlan0 ") + STATION,
        QStringLiteral("connected wlan0 -"),
        QStringLiteral("connected wlan0 "),
    };
    // The events reach the controller through the event loop, so they have to be waited for; the
    // comparison after it also checks their order.
    EXPECT_TRUE(waitFor([&] { return seen.size() >= expected.size(); }, 3000));
    EXPECT_EQ(seen, expected);

    // Events that arrive while a command waits for its reply are not
    // reported; the reply is still the command's.
    seen.clear();
    // No event loop runs between this and the command, so the event lies unread in the socket
    // ahead of the reply.
    ASSERT_EQ(daemon.sendEvent(QStringLiteral("<3>AP-STA-CONNECTED 02:00:00:00:00:02")), 1);
    QString reply;
    EXPECT_TRUE(ctrl->sendCommand(QStringLiteral("PING"), reply));
    EXPECT_EQ(reply, QStringLiteral("PONG"));
    // Gives a notification that was merely postponed the chance to arrive; `seen` staying empty
    // shows that the event was dropped.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(WpaControllerTest, EventTexts)
{
    // `signal` is the line expected in `seen`, or null for none; `error` tells whether the missing
    // level mark must be logged.
    struct Case {
        const char* event;
        const char* signal;
        bool error;
    } cases[] = {
        {"<3>AP-STA-CONNECTED 02:00:00:00:00:01", "connected  02:00:00:00:00:01", false},
        {"<3>AP-STA-CONNECTED", "connected  ", false},
        {"<3>AP-STA-CONNECTEDX 02:00:00:00:00:01", nullptr, false},
        {"<3>ap-sta-connected 02:00:00:00:00:01", nullptr, false},
        {"<3>CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:01:00", "disconnected  bssid=02:00:00:00:01:00", false},
        {"<3>", nullptr, false},
        {"<3", nullptr, true},
    };
    // The name must match in full and in case, and end at a blank or at the end of the text. "<3>"
    // is a complete level with an empty event and passes silently, while "<3" has no closing
    // bracket and is an error.
    for (const Case& c : cases) {
        seen.clear();
        log.clear();
        // The controller is not connected, so the interface name is empty: hence the two blanks
        // after "connected" in the expected texts.
        ctrl->handleWpaEvent(QByteArray(c.event));
        EXPECT_EQ(seen, c.signal ? QStringList{QString::fromLatin1(c.signal)} : QStringList()) << c.event;
        EXPECT_EQ(log.contains(QStringLiteral("ERROR wpa_controller_logger Failed to skip log level in WPA event.")),
                  c.error)
            << c.event;
    }
}

TEST_F(WpaControllerTest, KilledDaemonIsDetectedAndReconnected)
{
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(ctrl->initialize(QStringLiteral("wlan0")));
    seen.clear();

    ctrl->periodicWpaConnectionCheck();
    EXPECT_TRUE(seen.isEmpty()) << "a daemon that answers is left alone";

    daemon.kill();
    // The check finds the daemon silent and closes the connection. Its attempt to reconnect fails,
    // so "destroyed" stays the only signal.
    ctrl->periodicWpaConnectionCheck();
    EXPECT_EQ(seen, QStringList{QStringLiteral("destroyed wlan0")});
    EXPECT_FALSE(ctrl->ping());
    EXPECT_TRUE(ctrl->isCheckRunning()) << "the check keeps retrying";

    ctrl->periodicWpaConnectionCheck();
    EXPECT_EQ(seen.size(), 1) << "nothing opened, nothing closed";

    // A second daemon object takes the place of the killed one at the same socket path, as a
    // restarted service would.
    FakeWlanDaemon restarted;
    ASSERT_TRUE(restarted.start());
    ctrl->periodicWpaConnectionCheck();
    EXPECT_EQ(seen.last(), QStringLiteral("created wlan0"));
    EXPECT_TRUE(ctrl->ping());
    // A ping alone would not show that the new connection is attached; an event that arrives does.
    ASSERT_EQ(restarted.sendEvent(QStringLiteral("<3>AP-STA-CONNECTED ") + STATION), 1);
    EXPECT_TRUE(waitFor([&] { return seen.last().startsWith(QLatin1String("connected")); }, 3000));
}

// A program that stops detaches from its daemon: events still on their way
// come before the answer, a busy daemon is waited for, and one that took the
// request but will not answer (it stops too) holds the program's end for
// about a second only.
TEST_F(WpaControllerTest, DetachSkipsPendingEventsAndWaitsBrieflyForASilentDaemon)
{
    const QString timeout = QStringLiteral("Timeout occured while trying to detach from wpa ctrl interface.");
    // `steering` is a command for the daemon, or null for none, and `answered` tells whether the
    // detach must succeed.
    const struct
    {
        const char* what;
        const char* steering;
        bool answered;
    } cases[] = {
        {"events ahead of the answer", nullptr, true},
        {"a daemon answering after 0.6 s", "delay 600", true},
        {"a silent daemon", "silent on", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh daemon, so a delay or silence set for one does not carry over.
        // The fixture's own daemon is not started here.
        FakeWlanDaemon own;
        ASSERT_TRUE(own.start());
        ASSERT_TRUE(ctrl->initialize(QStringLiteral("wlan0")));
        // The three events are not read before the detach, so its answer has to be found behind
        // them.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(own.sendEvent(QStringLiteral("<3>AP-STA-CONNECTED ") + STATION), 1);
        // Steered only after initialize(), because a slow or silent daemon would spoil ATTACH and
        // PING as well.
        if (c.steering) {
            ASSERT_TRUE(own.steer(QString::fromLatin1(c.steering)));
        }
        seen.clear();
        log.clear();

        QElapsedTimer detaching;
        detaching.start();
        // The return value tells whether the daemon confirmed. The connection is closed in either
        // case, which is why the next round can initialize again.
        EXPECT_EQ(ctrl->deinitialize(), c.answered) << log.dump();
        const qint64 took = detaching.elapsed();
        EXPECT_EQ(own.requests().last(), QStringLiteral("DETACH"));
        // The pending station events are discarded and not reported: "destroyed" is the only
        // signal.
        EXPECT_EQ(seen, QStringList{QStringLiteral("destroyed wlan0")});
        EXPECT_EQ(log.contains(timeout), !c.answered) << log.dump();
        // The wait is a second: not cut short, and not a wait of the 10-s
        // kind (the limit leaves a busy machine plenty of room).
        if (!c.answered) {
            EXPECT_GE(took, 1000);
            EXPECT_LT(took, 9000);
        }
    }
}

// Once the program is asked to stop, a request (the periodic ping, a
// screen's question) is not sent: it is no failure of the daemon's, and
// its answer would come in ahead of the leave's own.
TEST_F(WpaControllerTest, NothingIsAskedOnceTheProgramStopsAndTheLeaveGetsItsOwnAnswer)
{
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(ctrl->initialize(QStringLiteral("wlan0")));
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(stop, 0);
    // The controller watches this descriptor for the request to stop. Writing to an eventfd makes
    // it readable, and it stays so until it is read.
    ctrl->setStopDescriptor(stop);
    const quint64 one = 1;
    // An eventfd takes a 64-bit counter value, hence the quint64: a write of fewer than 8 bytes
    // would fail.
    ASSERT_EQ(::write(stop, &one, sizeof one), ssize_t(sizeof one));
    const int asked = daemon.requests().size();
    log.clear();

    EXPECT_FALSE(ctrl->ping());
    EXPECT_TRUE(ctrl->deinitialize()) << log.dump();
    // Counted from before the ping: had it been sent, PING would stand ahead of DETACH here.
    EXPECT_EQ(daemon.requests().mid(asked), QStringList{QStringLiteral("DETACH")});
    // The ping that was held back returns false but must not be logged as an error.
    EXPECT_FALSE(log.contains(QStringLiteral("ERROR"))) << log.dump();
    ::close(stop);
}

TEST_F(WpaControllerTest, MissingConfigurationIsSoughtAgain)
{
    // SetUp() has written the file, so it is taken away to begin without one.
    QFile::remove(root(CONFIG_PATH));
    EXPECT_FALSE(ctrl->initialize(QStringLiteral("wlan0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to retrieve path to control interface socket file.")));
    // The failed initialize() leaves the check running, and the check reads the configuration
    // again each time until it finds a path.
    EXPECT_TRUE(ctrl->isCheckRunning());

    root.writeFile(CONFIG_PATH, "ctrl_interface=/var/run/hostapd\n");
    ASSERT_TRUE(daemon.start());
    ctrl->periodicWpaConnectionCheck();
    EXPECT_EQ(seen, QStringList{QStringLiteral("created wlan0")});

    // Once found, the path stays, also for another interface name.
    ctrl->deinitialize();
    root.writeFile(CONFIG_PATH, "ctrl_interface=/elsewhere\n");
    // The file now points to /elsewhere, where no daemon listens. Success shows that
    // /var/run/hostapd/wlan0 is still in use; only the name in the signals changes to wlan1.
    EXPECT_TRUE(ctrl->initialize(QStringLiteral("wlan1")));
    EXPECT_EQ(seen.last(), QStringLiteral("created wlan1"));
}
