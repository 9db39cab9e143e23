/*
 * Exercises a serial device against a pseudo-terminal pair: the device opens the slave side, the
 * test plays the PC on the master side. A test makes the line and a Recorder first, then the
 * device, and calls initialize() to open the port. Outgoing bytes pass through send() and are read
 * back from the line; incoming ones reach the Recorder, which keeps them for comparison. Failures
 * are judged by return values together with the captured log.
 */
#include "serial/serialdevice.h"

#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <poll.h>
#include <termios.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

// Keeps every delivery; consumes nothing unless told to.
class Recorder : public serial::SerialDeviceClient
{
public:
    // The buffer is the device's own, passed by reference: what the client leaves in it stays
    // there and heads the next delivery.
    void processIncomingData(QByteArray& buffer) override
    {
        // The copy is taken before the clear, so a consumed delivery is still on record.
        deliveries.append(buffer);
        if (consume)
            buffer.clear();
    }
    QList<QByteArray> deliveries;
    bool consume = false;
};

// The constructor makes the application object before a test body creates its device; the
// temporary root supplies a port path that does not exist.
class SerialDeviceTest : public ::testing::Test
{
protected:
    SerialDeviceTest() { nivra_test::ensureApplication(); }
    nivra_test::TempRoot m_root;
};

// Counts upwards modulo 256 from `start`: bytes(3, 255) is FF 00 01. A lost or swapped piece
// shifts the pattern and shows up in a comparison.
QByteArray bytes(int n, int start = 0)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((start + i) & 0xFF));
    return out;
}

} // namespace

// B0 is the answer for a rate the table does not have. That includes 2000000, although Linux
// defines a constant for it.
TEST_F(SerialDeviceTest, SpeedTable)
{
    EXPECT_EQ(serial::SerialDevice::speedConstant(115200), unsigned(B115200));
    EXPECT_EQ(serial::SerialDevice::speedConstant(134), unsigned(B134));
    EXPECT_EQ(serial::SerialDevice::speedConstant(1500000), unsigned(B1500000));
    EXPECT_EQ(serial::SerialDevice::speedConstant(100000), unsigned(B0));
    EXPECT_EQ(serial::SerialDevice::speedConstant(2000000), unsigned(B0));
    EXPECT_EQ(serial::SerialDevice::speedConstant(0), unsigned(B0));
}

TEST_F(SerialDeviceTest, OpensTheLineRaw)
{
    nivra_test::UsbGadgetLine line;
    Recorder client;
    serial::SerialDevice device(line.slave(), 115200, &client, 64, true, 0);
    device.initialize();
    ASSERT_GE(device.descriptor(), 0);
    // The settings are read back from the kernel through the device's own descriptor, so this
    // checks what took effect and not what was asked for.
    termios t;
    ASSERT_EQ(::tcgetattr(device.descriptor(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(t.c_cflag & CREAD);
    // With these flags off, input is not held back until a newline, not echoed, and a byte such as
    // 0x03 raises no signal.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    // Output processing could turn a 0x0A in binary data into two bytes.
    EXPECT_EQ(t.c_oflag & OPOST, tcflag_t(0));
    // VMIN 0 with VTIME 1 lets a read return with the first bytes, or empty-handed after a tenth
    // of a second.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 1);
}

TEST_F(SerialDeviceTest, SendsEverythingInLimitedPieces)
{
    nivra_test::UsbGadgetLine line;
    Recorder client;
    serial::SerialDevice device(line.slave(), 115200, &client, 64, true, 63);
    device.initialize();
    QByteArray empty;
    EXPECT_TRUE(device.send(empty));
    // 130 is no multiple of 63: in pieces of 63 it makes 63, 63 and a rest of 4. Only the joined
    // result is checked, not the pieces.
    QByteArray data = bytes(130);
    EXPECT_TRUE(device.send(data));
    EXPECT_EQ(line.read(130, 2000), bytes(130));
    EXPECT_EQ(data, bytes(130));
}

// The PC's end reads slowly in its own thread: a send much larger than the
// line holds waits for it and goes out whole.
TEST_F(SerialDeviceTest, SendWaitsForAFullLine)
{
    nivra_test::UsbGadgetLine line;
    Recorder client;
    serial::SerialDevice device(line.slave(), 115200, &client, 64, true, 63);
    device.initialize();
    QByteArray data = bytes(200000);
    QByteArray received;
    // Tells the reader that no more will come. Without it a send that failed midway would leave
    // the reader looping for bytes that never arrive.
    std::atomic<bool> sent{false};
    std::thread reader([&] {
        while (received.size() < data.size()) {
            char chunk[1000];
            const ssize_t n = ::read(line.master(), chunk, sizeof(chunk));
            if (n > 0)
                received.append(chunk, int(n));
            else if (sent)
                break;
            ::usleep(1000);
        }
    });
    // Not an ASSERT: returning here would destroy a thread that is still joinable, which ends the
    // whole program.
    EXPECT_TRUE(device.send(data));
    sent = true;
    // `received` belongs to the reader until this join; only then may the test look at it.
    reader.join();
    EXPECT_TRUE(received == data) << received.size() << " bytes of " << data.size();
}

// Nobody reads the PC's end: the send gives up after the write time-out, the
// next ones without waiting again; once the line is read they go out whole.
TEST_F(SerialDeviceTest, StalledLineFailsOnceTimedOutThenRecovers)
{
    nivra_test::LogCapture log;
    nivra_test::UsbGadgetLine line;
    Recorder client;
    serial::SerialDevice device(line.slave(), 115200, &client, 64, true, 63);
    device.setWriteTimeout(200);
    device.initialize();
    QByteArray flood = bytes(200000);
    EXPECT_FALSE(device.send(flood));
    // The kernel moves what a pty's slave wrote to the master's side in a
    // worker of its own; on a loaded machine that move may come after the
    // write gave up and leave room again. The line is topped up, with the
    // flood's own bytes in order, until it stays full.
    const QRegularExpression leftText(QStringLiteral(" left bytes: (\\d+) error code: 11"));
    // Error code 11 is EAGAIN on Linux. The message is the test's source for how much of the flood
    // was not written.
    const QRegularExpressionMatch left = leftText.match(log.lines().join(QLatin1Char('\n')));
    ASSERT_TRUE(left.hasMatch()) << log.dump();
    // With 195904 bytes left, 4096 were written, and the top-up goes on with the flood's byte
    // 4096.
    int written = flood.size() - left.captured(1).toInt();
    for (;;) {
        // Polls the device's own descriptor; no room for 300 ms counts as full.
        pollfd room{device.descriptor(), POLLOUT, 0};
        if (::poll(&room, 1, 300) <= 0)
            break;
        const QByteArray topUp = bytes(4096, written);
        const ssize_t taken = ::write(device.descriptor(), topUp.constData(), size_t(topUp.size()));
        // A write may take only a part. Counting just that part makes the next top-up start at the
        // first byte not taken.
        if (taken > 0)
            written += int(taken);
    }
    QByteArray more("more");
    EXPECT_FALSE(device.send(more));
    EXPECT_EQ(log.count(QStringLiteral("error code: 11 port: ")), 2);
    // All four bytes of "more" are left, so none of them slipped in behind the flood.
    EXPECT_EQ(log.count(QStringLiteral(" left bytes: 4 error code: 11")), 1) << "the second one lost no bytes midway";
    const QByteArray taken = line.readFor(300);
    EXPECT_TRUE(taken == bytes(taken.size())) << "what went out, went in order";
    // Starts at 7 so that flood bytes still in the line would spoil the comparison below.
    QByteArray last = bytes(300, 7);
    EXPECT_TRUE(device.send(last));
    EXPECT_EQ(line.read(300, 2000), bytes(300, 7));
}

TEST_F(SerialDeviceTest, FailedOpenMakesSendFail)
{
    nivra_test::LogCapture log;
    Recorder client;
    const QString port = m_root("/dev/ttyNONE");
    serial::SerialDevice device(port, 115200, &client, 64, true, 0);
    device.initialize();
    EXPECT_EQ(device.descriptor(), -1);
    EXPECT_EQ(log.count(QStringLiteral("tcsetattr() failed on port ") + port + QStringLiteral(" .")), 1);
    QByteArray data("ab");
    EXPECT_FALSE(device.send(data));
    // Error code 9 is EBADF, from writing to descriptor -1; both bytes count as left.
    EXPECT_EQ(log.count(QStringLiteral("An error occured while sending serial data -  left bytes: 2 error code: 9 port: ")
                        + port),
              1);
}

TEST_F(SerialDeviceTest, DrainsABurstIntoOneDelivery)
{
    nivra_test::UsbGadgetLine line;
    Recorder client;
    serial::SerialDevice device(line.slave(), 115200, &client, 64, true, 0);
    device.initialize();
    // Delivered before the call returns. The recorder consumes nothing, so "left" stays in the
    // buffer and must precede the burst.
    device.injectData(QByteArray("left"));
    ASSERT_EQ(client.deliveries.size(), 1);
    ASSERT_TRUE(line.write(bytes(150)));
    ASSERT_TRUE(nivra_test::waitFor([&] { return client.deliveries.size() >= 2; }));
    // A burst handed over in pieces would fail here, because the second delivery would lack its
    // end.
    EXPECT_EQ(client.deliveries.at(1), QByteArray("left") + bytes(150));
}

// Injecting works without initialize(). The second call replaces "first" even though the client
// left it unconsumed.
TEST_F(SerialDeviceTest, InjectReplacesTheBuffer)
{
    Recorder client;
    serial::SerialDevice device(QStringLiteral("/nonexistent"), 115200, &client, 1, false, 0);
    device.injectData(QByteArray("first"));
    device.injectIncomingData(QByteArray("second"));
    ASSERT_EQ(client.deliveries.size(), 2);
    EXPECT_EQ(client.deliveries.at(1), QByteArray("second"));
}

// A pty keeps no counters, which is no failure of the line; a port that is
// not open cannot be asked, which is one, said once.
TEST_F(SerialDeviceTest, OverrunCounterOfAPtyIsUnknownNotGrowing)
{
    nivra_test::LogCapture log;
    nivra_test::UsbGadgetLine line;
    Recorder client;
    serial::SerialDevice device(line.slave(), 115200, &client, 64, true, 0);
    device.initialize();
    EXPECT_EQ(device.getOverrunCounter(), serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN);
    EXPECT_EQ(device.getOverrunCounter(), serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN);
    EXPECT_EQ(log.count("serial_logger", "ERROR", "Error in IOCTL read!!!! "), 0);

    serial::SerialDevice closed(QStringLiteral("/nonexistent"), 115200, &client, 64, true, 0);
    closed.initialize();
    EXPECT_EQ(closed.getOverrunCounter(), serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN);
    EXPECT_EQ(closed.getOverrunCounter(), serial::SerialDevice::OVERRUN_COUNTER_UNKNOWN);
    // Two questions to the closed port, one message.
    EXPECT_EQ(log.count("serial_logger", "ERROR", "Error in IOCTL read!!!! "), 1);
}

TEST_F(SerialDeviceTest, ClosedOtherSideIsALineErrorNotABusyLoop)
{
    nivra_test::LogCapture log;
    // Held by pointer so that the line can go away while the device still exists.
    auto line = std::make_unique<nivra_test::UsbGadgetLine>();
    Recorder client;
    client.consume = true;
    serial::SerialDevice device(line->slave(), 115200, &client, 64, true, 0);
    device.initialize();
    int exceptions = 0;
    QObject::connect(&device, &serial::SerialDevice::eventSerialException, [&] { ++exceptions; });
    ASSERT_TRUE(line->write("xyz"));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !client.deliveries.isEmpty(); }));
    line.reset();
    ASSERT_TRUE(nivra_test::waitFor([&] { return exceptions == 1; }));
    const int deliveries = client.deliveries.size();
    // The condition never holds, so this just lets time pass in which a busy loop would raise more
    // exceptions or deliveries.
    nivra_test::waitFor([] { return false; }, 300);
    EXPECT_EQ(exceptions, 1);
    // One further delivery is tolerated around the closing.
    EXPECT_LE(client.deliveries.size(), deliveries + 1);
    EXPECT_EQ(client.deliveries.first(), QByteArray("xyz"));
    EXPECT_EQ(log.count(QStringLiteral("Line closed on port ")), 1);
}
