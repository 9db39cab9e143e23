// The real brisko on a stand-in USB gadget line below a fresh root, with a
// stand-in vantel (lock server) in the test process: the line switch's
// detection, the PC protocol on the line and on TCP, re-plugging, the
// alternative port and the signals.
#include "ipc/ipcmsg.h"
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"
#include "support/vantelstandin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using nivra_test::waitFor;

namespace {

const QString BRISKO = QStringLiteral("src/arm/brisko/brisko");
const QByteArray PROMPT = "\nPlease write ID or send Magic number !\n";
const QByteArray UNKNOWN = "\nUnknown command! \n";
const QByteArray HELLO = QByteArray::fromHex("0bba2800").leftJustified(32, '\0');
const QByteArray HELLO_REPLY = QByteArray::fromHex("0bba290000000000030077").leftJustified(32, '\0');

// One HELLO over TCP; its reply, or what came.
QByteArray helloOverTcp(quint16 port)
{
    const int fd = nivra_test::connectLoopback(port);
    QByteArray reply;
    if (fd < 0)
        return reply;
    if (::send(fd, HELLO.constData(), size_t(HELLO.size()), MSG_NOSIGNAL) == HELLO.size()) {
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        char buffer[32];
        while (reply.size() < 32) {
            const ssize_t n = ::recv(fd, buffer, size_t(32 - reply.size()), 0);
            if (n <= 0)
                break;
            reply.append(buffer, int(n));
        }
    }
    ::close(fd);
    return reply;
}

class LineSwitch : public ::testing::Test
{
protected:
    void start(const QStringList& environment = {})
    {
        ASSERT_TRUE(brisko.start(
            BRISKO, {},
            QStringList{QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE"), QStringLiteral("BRISKO_TCP_PORT=%1").arg(port)} +
                environment));
        ASSERT_TRUE(waitForLog("Brisko application was started...")) << brisko.output().constData();
    }

    void TearDown() override
    {
        if (brisko.isRunning()) {
            brisko.signal(SIGKILL);
            brisko.waitForExit(5000);
        }
        for (int pc : pcs)
            ::close(pc);
    }

    // Three PCs on TCP, the last one holding the lock at the user interface.
    void connectPcsOneHoldingTheLock()
    {
        ASSERT_TRUE(waitForLog("Serving PC connections on TCP port")) << brisko.output().constData();
        const QByteArray lock = QByteArray::fromHex("0bba02000000000001").leftJustified(32, '\0');
        for (const QByteArray& requests : {HELLO, HELLO, HELLO + lock}) {
            const int pc = nivra_test::connectLoopback(port);
            ASSERT_GE(pc, 0);
            pcs.push_back(pc);
            ASSERT_EQ(requests.size(), ::send(pc, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL));
            // One reply a request; the stand-in answers the lock meanwhile.
            int got = 0;
            ASSERT_TRUE(waitFor(
                [&] {
                    char reply[64];
                    const ssize_t n = ::recv(pc, reply, sizeof(reply), MSG_DONTWAIT);
                    got += n > 0 ? int(n) : 0;
                    return got >= requests.size();
                },
                10000));
        }
        ASSERT_TRUE(vantel->lockServer().isLocked());
    }

    bool waitForLog(const char* text, int count = 1, int timeoutMs = 10000)
    {
        return waitFor([&] { return brisko.output().count(text) >= count; }, timeoutMs);
    }

    // Sends SIGTERM and returns what brisko logged from then on; fails the
    // test unless brisko ends within `boundMs`, with exit code 0.
    QByteArray stopWithin(int boundMs)
    {
        const int stoppedAt = brisko.output().size();
        QElapsedTimer stopping;
        stopping.start();
        brisko.signal(SIGTERM);
        EXPECT_TRUE(waitFor([&] { return !brisko.isRunning(); }, boundMs))
            << "still running " << stopping.elapsed() << " ms after SIGTERM";
        EXPECT_TRUE(brisko.waitForExit(30000));
        EXPECT_EQ(0, brisko.exitCode()) << brisko.output().right(3000).constData();
        return brisko.output().mid(stoppedAt);
    }

    // The ERROR lines of a piece of the log, one a line. The root has no
    // WLAN daemon: its controller's look for one every 5 s fails at any
    // moment, also while a slow machine stops.
    static QByteArray errorLines(const QByteArray& output)
    {
        QByteArrayList errors;
        for (const QByteArray& logLine : output.split('\n'))
            if (logLine.startsWith("ERROR") && !logLine.contains(" wpa_controller_logger "))
                errors << logLine;
        return errors.join('\n');
    }

    // A PC in remote mode that sends "HL" again and again and reads nothing,
    // until `done`.
    void floodWithRequests(const std::function<bool()>& done, int timeoutMs)
    {
        ASSERT_TRUE(line.write("ID\r"));
        ASSERT_TRUE(waitForLog("Starting REMOTE protocol")) << brisko.output().constData();
        ASSERT_EQ(0, ::fcntl(line.master(), F_SETFL, ::fcntl(line.master(), F_GETFL) | O_NONBLOCK));
        waitFor(
            [&] {
                if (::write(line.master(), "HL\r", 3) == 3)
                    ++floodRequests;
                return done();
            },
            timeoutMs);
    }

    // sim/pcclient on the line's PC end with `commands`, relayed to the
    // line until it has ended; what it printed.
    QByteArray runPc(const QStringList& commands)
    {
        nivra_test::UsbGadgetLine pcSide;
        nivra_test::ChildProcess pc;
        EXPECT_TRUE(pc.start(QStringLiteral("sim/pcclient/pcclient"),
                             QStringList{QStringLiteral("--tty"), pcSide.slave()} + commands));
        EXPECT_TRUE(waitFor(
            [&] {
                nivra_test::relay(line, pcSide);
                return !pc.isRunning();
            },
            30000));
        pc.waitForExit();
        EXPECT_EQ(0, pc.exitCode()) << pc.output().constData() << pc.errors().constData();
        return pc.output();
    }

    const bool applicationReady = (nivra_test::ensureApplication(), true);
    nivra_test::TempRoot root;
    // Reset: the user interface has ended.
    std::optional<nivra_test::VantelStandIn> vantel{std::in_place};
    nivra_test::UsbGadgetLine line{root(QStringLiteral("/dev/ttyGS0"))};
    quint16 port = nivra_test::freePort();
    nivra_test::ChildProcess brisko;
    std::vector<int> pcs;
    // The requests of the flood that ended on the line.
    int floodRequests = 0;
};

TEST_F(LineSwitch, DetectsTheProtocolByteByByte)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForLog("PALDO Protocol handling in separate thread started."));
    EXPECT_LT(brisko.output().indexOf("PALDO Protocol handling in separate thread started."),
              brisko.output().indexOf("Brisko application was started..."));
    struct Case
    {
        const char* what;
        QByteArray sent;
        QByteArray answer;
    };
    const Case cases[] = {
        {"stray bytes", "XYZ\r", PROMPT + PROMPT + PROMPT + PROMPT},
        {"an unknown command", "IDN?\r", UNKNOWN},
        {"a line not ended yet", "IX", QByteArray()},
        {"its end", "\r", UNKNOWN},
        {"a header short of one byte", HELLO.left(31), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (char byte : c.sent)
            ASSERT_TRUE(line.write(QByteArray(1, byte)));
        if (c.answer.isEmpty())
            EXPECT_EQ(QByteArray(), line.readFor(500));
        else
            EXPECT_EQ(c.answer, line.read(c.answer.size()));
    }
    ASSERT_TRUE(line.write(HELLO.right(1)));
    EXPECT_EQ(HELLO_REPLY.toHex(), line.read(32).toHex());
    EXPECT_TRUE(waitForLog("Starting PALDO protocol with 32 bytes left in the buffer")) << brisko.output().constData();

    // TCP is served meanwhile.
    EXPECT_EQ(HELLO_REPLY, helloOverTcp(port));

    // The PC takes the lock on the line; the cable goes: the lock with it,
    // and the line is detecting again.
    ASSERT_TRUE(line.write(QByteArray::fromHex("0bba0200000000000100").leftJustified(32, '\0')));
    EXPECT_EQ(QByteArray::fromHex("0bba0200000000000100").leftJustified(32, '\0'), line.read(32));
    EXPECT_TRUE(vantel->lockServer().isLocked());
    line.replug();
    EXPECT_TRUE(waitForLog("PALDO Protocol finished (cable replugged).")) << brisko.output().constData();
    EXPECT_TRUE(waitFor([&] { return !vantel->lockServer().isLocked(); }, 10000));
    ASSERT_TRUE(line.write("Q"));
    EXPECT_EQ(PROMPT, line.read(PROMPT.size()));

    // Again.
    ASSERT_TRUE(line.write(HELLO));
    EXPECT_EQ(HELLO_REPLY, line.read(32));
    EXPECT_TRUE(waitForLog("Starting PALDO protocol with 32 bytes left in the buffer", 2));
}

TEST_F(LineSwitch, PcClientOnTheLine)
{
    ASSERT_NO_FATAL_FAILURE(start());
    root.writeFile(QStringLiteral("/var/lib/nivra/screenshots/screenshot-1.png"), QByteArray(70000, 'p'));
    struct stat info;
    ASSERT_EQ(0,
              ::stat(QFile::encodeName(root(QStringLiteral("/var/lib/nivra/screenshots/screenshot-1.png"))).constData(),
                     &info));
    const QByteArray out = runPc({QStringLiteral("hello"), QStringLiteral("lock"), QStringLiteral("dir"),
                                  QStringLiteral("download:%1").arg(info.st_ino)});
    EXPECT_TRUE(out.contains("reply type=2 length=0 status=0 lock=1\n")) << out.constData();
    EXPECT_TRUE(out.contains("reply type=43 length=488 status=0"));
    EXPECT_TRUE(out.contains("table type=49 length=64 total=70096"));

    line.replug();
    EXPECT_TRUE(waitForLog("PALDO Protocol finished (cable replugged).")) << brisko.output().constData();
    nivra_test::waitFor([] { return false; }, 300);
    ASSERT_TRUE(line.write("Q"));
    EXPECT_EQ(PROMPT, line.read(PROMPT.size()));
}

// A PC program ends on the line without a word and the cable stays in: the
// line stays the PC's while its client holds the device lock, however long
// it is silent, and once the lock has gone, a silence as long as a TCP
// connection's gives the line back to the switch: "ID" is answered on it,
// with no replug.
TEST_F(LineSwitch, APcSilentOnTheLineGivesItBack)
{
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("BRISKO_PC_IDLE_TIMEOUT_MSEC=500")}));
    const QByteArray out = runPc({QStringLiteral("hello"), QStringLiteral("lock"), QStringLiteral("dir")});
    ASSERT_TRUE(out.contains("reply type=2 length=0 status=0 lock=1\n")) << out.constData();
    ASSERT_TRUE(vantel->lockServer().isLocked());

    // Silent through two of its time-outs: each asks the lock server, and
    // the holder keeps the line.
    const int asked = vantel->requestCount(ipc::IPC_MSG_LOCK_DEVICE);
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_LOCK_DEVICE, asked + 2, 10000));
    EXPECT_EQ(0, brisko.output().count("PALDO Protocol finished")) << brisko.output().constData();
    EXPECT_TRUE(vantel->lockServer().isLocked());

    // The lock ends (60 s after the last LOCK on the instrument).
    vantel->lockServer().forciblyUnlock();
    ASSERT_TRUE(waitForLog("PALDO Protocol finished (cable replugged).", 1, 20000)) << brisko.output().constData();
    EXPECT_TRUE(brisko.output().contains("sent no request for 500 ms; closing it."))
        << brisko.output().constData();
    nivra_test::waitFor([] { return false; }, 300);
    ASSERT_TRUE(line.write("ID\r"));
    EXPECT_TRUE(waitForLog("Starting REMOTE protocol with 3 bytes left in the buffer")) << brisko.output().constData();
    EXPECT_FALSE(line.readUntil("\r", 10000).isEmpty()) << "ID is answered";
}

TEST_F(LineSwitch, HandsTheLineToTheRemoteProtocolAndSurvivesReplugging)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(line.write("Q"));
    ASSERT_EQ(PROMPT, line.read(PROMPT.size()));

    // The PC goes while the line detects, and comes back.
    line.replug();
    nivra_test::waitFor([] { return false; }, 2500);
    ASSERT_TRUE(line.write("Q"));
    EXPECT_EQ(PROMPT, line.read(PROMPT.size(), 10000));
    EXPECT_LE(brisko.output().count("An error occured while sending serial data"), 1);
    EXPECT_LE(brisko.output().count("Got exception on port"), 2);

    ASSERT_TRUE(line.write("ID\r"));
    EXPECT_TRUE(waitForLog("Starting REMOTE protocol with 3 bytes left in the buffer")) << brisko.output().constData();
    EXPECT_FALSE(line.readUntil("\r").isEmpty()) << "ID is answered";
    EXPECT_EQ(HELLO_REPLY, helloOverTcp(port)) << "TCP is served in remote mode";
    ASSERT_TRUE(line.write("EXIT 0\r"));
    EXPECT_TRUE(waitForLog("REMOTE Protocol handling has finished.")) << brisko.output().constData();
    line.readFor(300);
    ASSERT_TRUE(line.write("Q"));
    EXPECT_EQ(PROMPT, line.read(PROMPT.size()));
}

// What the PC sends right behind its choice, in the same write, is served
// by the protocol it chose.
TEST_F(LineSwitch, BytesBehindTheSelectionGoToTheProtocol)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(line.write("ID\rECHO behind\r"));
    EXPECT_TRUE(waitForLog("Starting REMOTE protocol with 15 bytes left in the buffer")) << brisko.output().constData();
    EXPECT_TRUE(line.readUntil("0\rbehind\r", 10000).endsWith("0\rbehind\r"));
    ASSERT_TRUE(line.write("EXIT 0\r"));
    ASSERT_TRUE(waitForLog("REMOTE Protocol handling has finished.")) << brisko.output().constData();
    line.readFor(300);

    ASSERT_TRUE(line.write(HELLO + HELLO));
    EXPECT_TRUE(waitForLog("Starting PALDO protocol with 64 bytes left in the buffer")) << brisko.output().constData();
    EXPECT_EQ((HELLO_REPLY + HELLO_REPLY).toHex(), line.read(64).toHex());
}

// The PC writes a long run of requests at once and reads the replies only
// slowly, so the line back to it fills up again and again: every reply still
// arrives whole and in order.
TEST_F(LineSwitch, RepliesToRequestsBackToBackArriveWholeAndInOrder)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(line.write("ID\r"));
    ASSERT_FALSE(line.readUntil("\r", 10000).isEmpty()) << "ID is answered";
    ASSERT_TRUE(line.write("ECHO ready\r"));
    ASSERT_TRUE(line.readUntil("0\rready\r", 10000).endsWith("0\rready\r"));

    QByteArray requests;
    QByteArray expected;
    for (int i = 0; i < 10000; ++i) {
        requests += "ECHO " + QByteArray::number(i) + "\r";
        expected += "0\r" + QByteArray::number(i) + "\r";
    }
    QByteArray replies;
    int written = 0;
    const bool done = waitFor(
        [&] {
            if (written < requests.size()) {
                const ssize_t n =
                    ::write(line.master(), requests.constData() + written, size_t(requests.size() - written));
                if (n > 0)
                    written += int(n);
            }
            // A few bytes a turn: the replies back up while the requests go out.
            char chunk[200];
            const ssize_t n = ::read(line.master(), chunk, sizeof(chunk));
            if (n > 0)
                replies.append(chunk, int(n));
            return replies.size() >= expected.size();
        },
        120000);
    EXPECT_TRUE(done) << written << " of " << requests.size() << " bytes written, " << replies.size() << " of "
                      << expected.size() << " read";
    int same = 0;
    while (same < replies.size() && same < expected.size() && replies.at(same) == expected.at(same))
        ++same;
    EXPECT_EQ(expected.size(), same) << "first difference at byte " << same << ": \""
                                     << replies.mid(same, 40).toPercentEncoding().constData() << "\" instead of \""
                                     << expected.mid(same, 40).toPercentEncoding().constData() << "\"";
    EXPECT_EQ(0, brisko.output().count("An error occured while sending serial data"));
}

// The gadget's line goes away with its node and comes back (the gadget
// driver reloaded): whichever side held the line, the switch finds it again
// and "ID" is answered on it.
TEST_F(LineSwitch, FindsTheLineAgainAfterItVanished)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case
    {
        const char* holder;
        QByteArray sent;
        QByteArray answer;
    };
    const Case cases[] = {
        {"the switch", "Q", PROMPT},
        {"the remote protocol", "ID\r", "\r"},
        {"the PC protocol", HELLO, HELLO_REPLY},
    };
    int vanished = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        ASSERT_TRUE(line.write(c.sent));
        ASSERT_TRUE(line.readUntil(c.answer).endsWith(c.answer)) << brisko.output().constData();
        line.unplug();
        ASSERT_TRUE(waitForLog("tcsetattr() failed on port", ++vanished)) << brisko.output().constData();
        line.plug();
        // What the PC sends before brisko has the line open again is lost
        // with the open: knock until the switch answers.
        bool answered = false;
        for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
            ASSERT_TRUE(line.write("Q"));
            answered = line.readUntil(PROMPT, 200).endsWith(PROMPT);
        }
        ASSERT_TRUE(answered) << brisko.output().constData();
        line.readFor(300);

        ASSERT_TRUE(line.write("ID\r"));
        EXPECT_FALSE(line.readUntil("\r", 10000).isEmpty()) << "ID is answered\n" << brisko.output().constData();
        const int finished = brisko.output().count("REMOTE Protocol handling has finished.");
        ASSERT_TRUE(line.write("EXIT 0\r"));
        ASSERT_TRUE(waitForLog("REMOTE Protocol handling has finished.", finished + 1)) << brisko.output().constData();
        line.readFor(300);
    }
}

TEST_F(LineSwitch, SignalsEndTheServiceThroughTheEngine)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(waitForLog("PALDO thread started."));
        brisko.signal(signalNumber);
        ASSERT_TRUE(waitFor([&] { return !brisko.isRunning(); }, 20000));
        brisko.waitForExit();
        EXPECT_EQ(0, brisko.exitCode()) << brisko.output().constData();
        const QByteArray out = brisko.output();
        EXPECT_EQ(1, out.count("PALDO thread finishing..."));
        EXPECT_EQ(1, out.count("PALDO Protocol handling in separate thread has finished."));
        EXPECT_EQ(0, out.count("PALDO thread is still running"));
        EXPECT_EQ(1, out.count("Exiting application normally."));
    }
}

// PCs are connected over TCP, the last of them holding the device lock,
// while brisko stops: every connection's end still reaches the user
// interface, which runs on, and the lock is free again.
TEST_F(LineSwitch, SigtermFreesThePcsLockAtTheUserInterface)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connectPcsOneHoldingTheLock());

    brisko.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !brisko.isRunning(); }, 20000));
    EXPECT_EQ(0, brisko.exitCode()) << brisko.output().constData();
    EXPECT_TRUE(waitFor([&] { return !vantel->lockServer().isLocked(); }, 2000))
        << "held by " << vantel->lockServer().getHolder().toStdString() << "\n"
        << brisko.output().right(3000).constData();
}

// A stop of everything ends the user interface first, as often as not: the
// lock went with it, and brisko, stopping, does not wait for its answer.
TEST_F(LineSwitch, SigtermWithTheUserInterfaceGoneIsNoError)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Settled, as a stop of everything finds it.
    ASSERT_TRUE(waitForLog("Started monitoring network interface")) << brisko.output().constData();
    ASSERT_NO_FATAL_FAILURE(connectPcsOneHoldingTheLock());
    vantel.reset();

    const QByteArray output = stopWithin(20000);
    EXPECT_STREQ("", errorLines(output).constData());
    EXPECT_TRUE(output.contains("The program stops: the device lock request of ")) << output.constData();
}

// A PC asks for the lock while the user interface is stopped: brisko, asked
// to stop, gives up on the answer and on the reply that the PC can no
// longer get, and says so once.
TEST_F(LineSwitch, SigtermWhileAPcsLockRequestWaitsForAStoppedUserInterface)
{
    vantel->silence(ipc::IPC_MSG_LOCK_DEVICE);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForLog("Started monitoring network interface")) << brisko.output().constData();
    const int pc = nivra_test::connectLoopback(port);
    ASSERT_GE(pc, 0);
    pcs.push_back(pc);
    const QByteArray requests = HELLO + QByteArray::fromHex("0bba02000000000001").leftJustified(32, '\0');
    ASSERT_EQ(requests.size(), ::send(pc, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL));
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_LOCK_DEVICE)) << brisko.output().constData();

    const QByteArray output = stopWithin(20000);
    EXPECT_STREQ("", errorLines(output).constData());
    EXPECT_EQ(1, output.count("The program stops: the device lock request of ")) << output.constData();
}

// A key request from the PC's remote session waits for a user interface
// that is stopped, more of them behind it: brisko, asked to stop, waits for
// it no longer.
TEST_F(LineSwitch, SigtermCutsAKeyRequestThatWaitsForAStoppedUserInterface)
{
    vantel->silence(ipc::IPC_MSG_EMULATE_KEY);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(line.write("ID\r"));
    ASSERT_TRUE(waitForLog("Starting REMOTE protocol")) << brisko.output().constData();
    ASSERT_FALSE(line.readUntil("\r", 10000).isEmpty()) << "ID is answered";
    ASSERT_TRUE(line.write(QByteArray("EK F1\r").repeated(20)));
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_EMULATE_KEY)) << brisko.output().right(3000).constData();
    ASSERT_EQ(QByteArray(), line.readFor(300)) << "no answer while the key request waits";

    // A quarter of a second when the wait is cut; the key request alone
    // would wait for 20 s, the supervisor 5 s before it kills.
    const QByteArray out = stopWithin(2000);
    // The wait ended for the stop, unanswered.
    EXPECT_TRUE(out.contains("Synchronous response timeout for request IPC_MSG_EMULATE_KEY")) << out.constData();
    EXPECT_EQ(1, vantel->requestCount(ipc::IPC_MSG_EMULATE_KEY));
}

// A PC that sends remote requests and reads none of the replies: the line
// back to it fills and brisko waits for it, but not once it is asked to stop.
TEST_F(LineSwitch, SigtermCutsTheWaitForAPcThatDoesNotRead)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(line.write("ID\r"));
    ASSERT_TRUE(waitForLog("Starting REMOTE protocol")) << brisko.output().constData();
    ASSERT_EQ(0, ::fcntl(line.master(), F_SETFL, ::fcntl(line.master(), F_GETFL) | O_NONBLOCK));
    const QByteArray request = "ECHO " + QByteArray(1000, 'x') + "\r";
    // Full: what waits for the PC grows no more while more requests come.
    int waiting = 0;
    QElapsedTimer unchanged;
    unchanged.start();
    ASSERT_TRUE(waitFor(
        [&] {
            const ssize_t ignored = ::write(line.master(), request.constData(), size_t(request.size()));
            (void)ignored;
            int now = 0;
            ::ioctl(line.master(), FIONREAD, &now);
            if (now != waiting) {
                waiting = now;
                unchanged.restart();
            }
            return waiting > 0 && unchanged.elapsed() >= 300;
        },
        10000));

    EXPECT_EQ(1, stopWithin(3000).count("PALDO Protocol handling in separate thread has finished."));
}

// A PC that keeps sending remote requests and reads none of the replies:
// each reply fails once the line back to it is full, and the log says so
// in a few lines and a count instead of one line per reply.
TEST_F(LineSwitch, APcThatNeverReadsLeavesAFewLinesInTheLog)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // On until the first reply has waited for room in vain, however long the
    // line takes to fill.
    const char* failed = "An error occured while sending serial data";
    ASSERT_NO_FATAL_FAILURE(floodWithRequests([&] { return brisko.output().contains(failed); }, 30000));
    ASSERT_TRUE(brisko.output().contains(failed)) << brisko.output().right(3000).constData();

    // Further replies that fail, for certain before the cable is pulled:
    // requests are served in order, so once the reset that follows them is
    // logged, their replies have been tried (a reset is only posted on, it
    // waits for nobody). The carriage return first ends whatever piece of a
    // request the flood left.
    ASSERT_TRUE(line.write("\r" + QByteArray("HL\r").repeated(5) + "RESET\r"));
    ASSERT_TRUE(waitForLog("Reset instrument state request sent successfully.", 1, 20000))
        << brisko.output().right(3000).constData();

    // The count goes out at the latest when the session ends (the cable
    // pulled), as its line is closed: before the line switch, which answers
    // on the fresh line, takes it over.
    line.replug();
    ASSERT_TRUE(waitForLog("REMOTE Protocol handling has finished.")) << brisko.output().right(3000).constData();
    ASSERT_TRUE(waitFor(
        [&] {
            // A byte sent before the line switch opens the line is lost.
            return line.write("Q") && line.readFor(100).contains(PROMPT);
        },
        10000))
        << brisko.output().right(3000).constData();
    const QByteArray counted = "error code: 11 port: " + root(QStringLiteral("/dev/ttyGS0")).toUtf8() + " (repeated ";
    waitForLog(counted.constData());
    const QByteArray out = brisko.output();
    // A few lines: a burst that outlasts the fold's interval (a slow
    // machine's) is counted once more each interval.
    EXPECT_LE(out.count(failed), 30) << out.right(3000).constData();
    ASSERT_GE(out.count(counted), 1) << out.right(3000).constData();
    // And every failed reply is in them, once: a line of its own or a count.
    int replies = 0;
    for (const QByteArray& logLine : out.split('\n')) {
        if (!logLine.contains(failed))
            continue;
        const int at = logLine.indexOf(counted);
        replies += at < 0 ? 1 : logLine.mid(at + counted.size()).split(' ').value(0).toInt();
    }
    // The first failed reply, the five after it and the reset's; at most one
    // a request: the flood's, ID, the piece the carriage return ended, the
    // five and the reset.
    EXPECT_GE(replies, 1 + 5 + 1) << out.right(3000).constData();
    EXPECT_LE(replies, floodRequests + 1 + 1 + 5 + 1) << out.right(3000).constData();
}

// The PC goes while a key request waits for the user interface: the
// session ends without waiting for the answer, and the line switch takes the
// line.
TEST_F(LineSwitch, ThePcGoingWhileTheUserInterfaceIsAskedEndsTheSessionCleanly)
{
    // Due long after a cut wait ends, and long before the wait's own limit.
    const int answerDelayMs = 10000;
    vantel->answerStatus(ipc::IPC_MSG_EMULATE_KEY, 0, answerDelayMs);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(line.write("ID\r"));
    ASSERT_TRUE(waitForLog("Starting REMOTE protocol")) << brisko.output().constData();
    ASSERT_FALSE(line.readUntil("\r", 10000).isEmpty()) << "ID is answered";
    ASSERT_TRUE(line.write("EK F1\r"));
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_EMULATE_KEY)) << brisko.output().right(3000).constData();
    QElapsedTimer asked;
    asked.start();

    line.replug();
    ASSERT_TRUE(waitForLog("REMOTE Protocol handling has finished.", 1, 60000))
        << brisko.output().right(3000).constData();
    // The key's wait ended unanswered before the session did: cut by the
    // lost line, as a wait for the answer would have ended with the answer.
    const QByteArray ended = brisko.output();
    const int unanswered = ended.indexOf("Synchronous response timeout for request IPC_MSG_EMULATE_KEY");
    EXPECT_GE(unanswered, 0) << ended.right(3000).constData();
    EXPECT_LT(unanswered, ended.indexOf("REMOTE Protocol handling has finished.")) << ended.right(3000).constData();
    EXPECT_TRUE(waitFor([&] { return line.write("Q") && line.readFor(100).contains(PROMPT); }, 10000))
        << brisko.output().right(3000).constData();
    // Past the user interface's late answer: its timer runs while this waits.
    nivra_test::waitFor([] { return false; }, int(std::max<qint64>(0, answerDelayMs + 500 - asked.elapsed())));
    EXPECT_TRUE(brisko.isRunning());
    const QByteArray out = brisko.output();
    EXPECT_EQ(0, out.count("Unexpected exception!")) << out.right(3000).constData();
    EXPECT_EQ(1, out.count("REMOTE Protocol handling has finished")) << out.right(3000).constData();
    ASSERT_TRUE(line.write("Q"));
    EXPECT_TRUE(line.readFor(300).contains(PROMPT)) << out.right(3000).constData();
}

// The same PC reads again once brisko has given up on it. When the flood
// ended while brisko still waited for room, it holds a thousand requests
// and answers them first (megabytes): the PC takes everything until the
// line is quiet, and the answer to its next request is then the next thing
// on the line.
TEST_F(LineSwitch, APcThatReadsAgainAfterAFloodIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const char* failed = "An error occured while sending serial data";
    // On past the first failed reply, so that brisko has given up on the
    // line when the PC comes back, or is about to.
    QElapsedTimer afterFailure;
    ASSERT_NO_FATAL_FAILURE(floodWithRequests(
        [&] {
            if (!afterFailure.isValid() && brisko.output().contains(failed))
                afterFailure.start();
            return afterFailure.isValid() && afterFailure.elapsed() >= 1000;
        },
        30000));
    ASSERT_TRUE(afterFailure.isValid()) << brisko.output().right(3000).constData();

    ASSERT_TRUE(waitFor([&] { return line.readFor(500).isEmpty(); }, 30000));
    ASSERT_TRUE(line.write("ECHO after the flood\r"));
    EXPECT_EQ(QByteArray("0\rafter the flood\r"), line.read(18, 10000)) << brisko.output().right(3000).constData();
}

TEST_F(LineSwitch, ThePortSetting)
{
    struct Case
    {
        const char* what;
        QStringList environment;
        const char* line;
    };
    nivra_test::UsbGadgetLine other;
    const Case cases[] = {
        {"unset", {}, nullptr},
        {"empty", {QStringLiteral("COM_SERIAL_PORT=")}, "WARN"},
        {"a path", {QStringLiteral("COM_SERIAL_PORT=") + other.slave()}, "INFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start(c.environment));
        const QByteArray out = brisko.output();
        EXPECT_EQ(c.line && QByteArray(c.line) == "WARN" ? 1 : 0, out.count("Using default serial port: /dev/ttyGS0"));
        EXPECT_EQ(c.line && QByteArray(c.line) == "INFO" ? 1 : 0, out.count("Using alternative serial port: "));
        brisko.signal(SIGKILL);
        brisko.waitForExit();
    }

    // The named port detects; the PC protocol still goes to the gadget's line.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("COM_SERIAL_PORT=") + other.slave()}));
    ASSERT_TRUE(other.write("Z"));
    EXPECT_EQ(PROMPT, other.read(PROMPT.size()));
    ASSERT_TRUE(other.write(HELLO));
    EXPECT_TRUE(waitForLog("Starting PALDO protocol with 32 bytes left in the buffer"));
    EXPECT_EQ(HELLO_REPLY, line.read(32)) << "the initial bytes answered on /dev/ttyGS0";
}

TEST_F(LineSwitch, SigtermEndsADownloadToASlowPc)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QString name = QStringLiteral("/var/lib/nivra/screenshots/screenshot-big.png");
    const int size = 10 * 1024 * 1024;
    root.writeFile(name, QByteArray(size, 'p'));
    struct stat info;
    ASSERT_EQ(0, ::stat(QFile::encodeName(root(name)).constData(), &info));
    QByteArray lock = QByteArray::fromHex("0bba02000000000001").leftJustified(32, '\0');
    QByteArray download = QByteArray::fromHex("0bba1400").leftJustified(24, '\0');
    const uint32_t handle = uint32_t(info.st_ino);
    download += QByteArray(reinterpret_cast<const char*>(&handle), 4).leftJustified(8, '\0');

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int receiveBuffer = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    const QByteArray requests = lock + download;
    ASSERT_EQ(requests.size(), ::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL));
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    // A PC that keeps reading, a little at a time.
    qint64 received = 0;
    bool ended = false;
    const auto readSome = [&] {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n > 0)
            received += n;
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            ended = true;
    };
    ASSERT_TRUE(waitFor([&] {
        readSome();
        return received >= 256 * 1024;
    }));

    brisko.signal(SIGTERM);
    EXPECT_TRUE(waitFor(
        [&] {
            readSome();
            return !brisko.isRunning();
        },
        20000));
    brisko.waitForExit();
    EXPECT_EQ(0, brisko.exitCode()) << brisko.output().constData();
    EXPECT_TRUE(waitFor([&] {
        for (int i = 0; i < 256 && !ended; ++i)
            readSome();
        return ended;
    }));
    ::close(fd);
    EXPECT_LT(received, size) << "brisko ended before the download did";
    // The download cut by the stop is the stop, not a fault.
    EXPECT_STREQ("", errorLines(brisko.output()).constData()) << brisko.output().constData();
}

} // namespace
