// The factory tests of the front-panel keys (a FIFO stands for the input
// device) and of the extension port (a pty), with the supervisor's
// stand-in recording what it is asked.
#include "remotesession.h"

#include "brisko/factorytest/testbase.h"
#include "brisko/factorytest/testextport.h"
#include "setup-root/fakesysfs.h"
#include "support/hardwarelayerend.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

using brisko_test::recordedCalls;
using brisko_test::RemoteSession;
using nivra_test::waitFor;

namespace {

const QString INPUT_DEVICE = QStringLiteral("/dev/input/event1");

QByteArray keyRecord(uint16_t type, uint16_t code, int32_t value)
{
    input_event event = {};
    event.type = type;
    event.code = code;
    event.value = value;
    return QByteArray(reinterpret_cast<const char*>(&event), int(sizeof(event)));
}

QByteArray key(uint16_t code, int32_t value)
{
    return keyRecord(EV_KEY, code, value);
}

class KeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        brisko_test::installSimTools(root.path());
        root.writeFile(INPUT_DEVICE, QByteArray());
        QFile::remove(root(INPUT_DEVICE));
        ASSERT_EQ(::mkfifo(root(INPUT_DEVICE).toLocal8Bit().constData(), 0600), 0);
        session.reset(new RemoteSession);
    }

    void TearDown() override
    {
        if (writer >= 0)
            ::close(writer);
    }

    // The keyboard driver's side; the reader holds the FIFO open.
    void press(const QByteArray& records)
    {
        if (writer < 0)
            writer = ::open(root(INPUT_DEVICE).toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, records.constData(), size_t(records.size())), records.size());
    }

    QStringList sv() const { return recordedCalls(root.path(), QStringLiteral("sv")); }
    void powerButton(const char* value) const { root.writeFile(QStringLiteral("/sys/class/gpio/gpio2/value"), value); }

    nivra_test::TempRoot root;
    const nivra_test::HardwareLayerEnd layerEnd;
    nivra_test::LogCapture log;
    std::unique_ptr<RemoteSession> session;
    int writer = -1;
};

TEST_F(KeyTest, KeysHeldShowInTheMaskUntilTheTestStops)
{
    EXPECT_EQ(session->ask("QK"), "2\r");
    EXPECT_EQ(session->ask("EKTM"), "0\r0\r");
    EXPECT_EQ(sv(), QStringList{"stop vantel voltis"});
    EXPECT_EQ(session->ask("QK"), "0\r0\r");

    // F1 and cursor up held, and a key the test does not know.
    press(key(KEY_F1, 1) + keyRecord(EV_SYN, 0, 0) + key(KEY_UP, 1) + key(KEY_A, 1));
    EXPECT_EQ(session->askUntil("QK", "0\r2056\r"), "0\r2056\r");
    // Pressed and released between two questions: not seen.
    press(key(KEY_F2, 1) + key(KEY_F2, 0) + key(KEY_F1, 0) + key(KEY_UP, 0));
    EXPECT_EQ(session->askUntil("QK", "0\r0\r"), "0\r0\r");
    powerButton("0");
    EXPECT_EQ(session->ask("QK"), "0\r128\r");
    powerButton("1");
    // Automatic repeat changes nothing.
    press(key(KEY_F12, 1) + key(KEY_F12, 2));
    EXPECT_EQ(session->askUntil("QK", "0\r512\r"), "0\r512\r");
    ASSERT_TRUE(waitFor([&] { return log.contains("Undefined Value : 2"); }));

    EXPECT_EQ(session->ask("EKTM"), "2\r");
    EXPECT_TRUE(log.contains("EKTM test running ... "));
    EXPECT_EQ(sv().size(), 1);

    EXPECT_EQ(session->ask("LKTM"), "0\r0\r");
    EXPECT_EQ(sv(), (QStringList{"stop vantel voltis", "start voltis vantel", "restart brisko", "restart meltra"}));
    EXPECT_EQ(session->ask("QK"), "2\r");
    EXPECT_EQ(log.count("remote_logger", "INFO", "EKTM test is NOT running ... "), 2) << log.dump();
    EXPECT_EQ(session->ask("LKTM"), "2\r");
    EXPECT_TRUE(log.contains("LKTM test is NOT running ... "));
}

TEST_F(KeyTest, TimeOutStartsTheServicesAgain)
{
    brisko::TestBase::setKeyTestTimeoutMs(300);
    EXPECT_EQ(session->ask("EKTM"), "0\r0\r");
    ASSERT_TRUE(waitFor([&] { return log.contains("Timeout expired for key testing.... "); }, 10000));
    ASSERT_TRUE(waitFor([&] { return sv().size() == 2; }, 10000));
    EXPECT_EQ(sv(), (QStringList{"stop vantel voltis", "start voltis vantel"}));
    EXPECT_EQ(session->ask("QK"), "2\r");
}

TEST_F(KeyTest, EndOfSessionStopsTheTest)
{
    EXPECT_EQ(session->ask("EKTM"), "0\r0\r");
    session->line().write("EXIT 0\r");
    ASSERT_TRUE(session->waitForEnd());
    EXPECT_EQ(sv(), (QStringList{"stop vantel voltis", "start voltis vantel"}));
}

TEST_F(KeyTest, DeviceAtItsEndIsLeftAlone)
{
    // A plain file: two records, then end of file for ever.
    QFile::remove(root(INPUT_DEVICE));
    root.writeFile(INPUT_DEVICE, key(KEY_F3, 1) + key(KEY_DOWN, 1));
    EXPECT_EQ(session->ask("EKTM"), "0\r0\r");
    EXPECT_EQ(session->askUntil("QK", "0\r1056\r"), "0\r1056\r");
    ASSERT_TRUE(waitFor([&] { return log.contains("Got EOF from the input device."); }));
    // Many more turns of the loop; a watched device would log each.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(session->ask("QK"), "0\r1056\r");
    EXPECT_EQ(log.count("Got EOF from the input device."), 1);
}

TEST_F(KeyTest, WithoutTheDeviceOnlyThePowerButtonShows)
{
    QFile::remove(root(INPUT_DEVICE));
    EXPECT_EQ(session->ask("EKTM"), "0\r0\r");
    EXPECT_TRUE(log.contains("Cannot open keyboard input device ..."));
    powerButton("0");
    EXPECT_EQ(session->ask("QK"), "0\r128\r");
}

class ExtensionPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        ASSERT_TRUE(QFile::link(port.slave(), root(QStringLiteral("/dev/ttyS0"))));
        session.reset(new RemoteSession);
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    brisko_test::PcLine port; // the test equipment's end
    std::unique_ptr<RemoteSession> session;
};

TEST_F(ExtensionPortTest, QuestionsAreAnsweredOnceArmed)
{
    // Open for the whole exchange, however slow the machine.
    brisko::TestBase::setExtPortTimeoutMs(60000);
    EXPECT_EQ(session->ask("TEPRXTX"), "0\r");
    port.write("xxAre you ");
    EXPECT_EQ(session->ask("DS"), "0\rDummy Command\r");
    port.write("there");
    EXPECT_EQ(port.read(14), "Yes, I am here");
    // Two questions in one arrival: one answer; then one more question.
    port.write("Are you thereAre you there");
    EXPECT_EQ(port.read(14), "Yes, I am here");
    port.write("..Are you there");
    EXPECT_EQ(port.read(14), "Yes, I am here");
    // A second answer to the double question would have been sent before
    // this one, so it would be here already.
    EXPECT_EQ(port.read(1, 200), "");

    // The modem lines of a pty cannot be read or set: the error paths.
    EXPECT_EQ(session->ask("QEPCTS"), "0\r0\r");
    EXPECT_EQ(log.count("brisko_logger", "ERROR", "ioctl() failed get STATUS of port! "), 1) << log.dump();
    EXPECT_EQ(session->ask("SEPRTS 1"), "0\r");

    // Some time after the last command the port closes.
    brisko::TestBase::setExtPortTimeoutMs(300);
    EXPECT_EQ(session->ask("SEPRTS 0"), "0\r");
    EXPECT_TRUE(port.waitForHangUp());
}

TEST_F(ExtensionPortTest, NotArmedPortStaysSilent)
{
    EXPECT_EQ(session->ask("QEPCTS"), "0\r0\r");
    port.write("Are you there");
    EXPECT_EQ(session->ask("DS"), "0\rDummy Command\r");
    // Armed now: the question waiting in the buffer of the port is answered.
    EXPECT_EQ(session->ask("TEPRXTX"), "0\r");
    EXPECT_EQ(port.read(14), "Yes, I am here");
}

TEST_F(ExtensionPortTest, PeerThatLeavesIsLoggedOnce)
{
    EXPECT_EQ(session->ask("TEPRXTX"), "0\r");
    port.close();
    ASSERT_TRUE(waitFor([&] { return log.contains("Extension port closed or failed"); }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(session->ask("DS"), "0\rDummy Command\r");
    EXPECT_EQ(log.count("Extension port closed or failed"), 1);
}

TEST_F(ExtensionPortTest, MissingPortIsNeverWatched)
{
    QFile::remove(root(QStringLiteral("/dev/ttyS0")));
    EXPECT_EQ(session->ask("TEPRXTX"), "0\r");
    EXPECT_EQ(session->ask("QEPCTS"), "0\r0\r");
    EXPECT_EQ(session->ask("SEPRTS 1"), "0\r");
    for (const char* line : {"tcflush() failed set on port /dev/ttyS0 .", "tcsetattr() failed set on port /dev/ttyS0 .",
                             "ioctl() failed get STATUS of port! ", "ioctl() failed get Attributes from port! ",
                             "ioctl() failed set RTS on port! "})
        EXPECT_EQ(log.count("brisko_logger", "ERROR", line), 1) << line << log.dump();
}

TEST(ExtensionPortRts, OnlyAPositiveLowHalfRaisesTheLine)
{
    const struct
    {
        int state;
        bool raised;
    } cases[] = {{1, true}, {0, false}, {-1, false}, {32767, true}, {65536, false}, {32768, false}, {65537, true}};
    for (const auto& c : cases)
        EXPECT_EQ(brisko::TestExtPort::raisesRts(c.state), c.raised) << c.state;
}

} // namespace
