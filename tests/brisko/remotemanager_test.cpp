// A remote session on a pty, as the line switch starts it.
#include "brisko/remotemanager.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

using nivra_test::waitFor;

namespace {

class RemoteManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { nivra_test::ensureApplication(); }

    void start(const QByteArray& replayed)
    {
        manager.reset(new brisko::RemoteManager);
        finished.reset(new QSignalSpy(manager.get(), &brisko::RemoteManager::remoteProtocolFinished));
        manager->connectIpcClients();
        QByteArray bytes = replayed;
        manager->startRemoteManager(line.slave(), bytes);
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture capture;
    // The PC's end of the line.
    nivra_test::UsbGadgetLine line;
    std::unique_ptr<brisko::RemoteManager> manager;
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(RemoteManagerTest, ReplayedLineIsAnsweredFirstThenTheLine)
{
    start("ECHO hi\r");
    EXPECT_EQ(line.read(5, 10000), "0\rhi\r");
    ASSERT_TRUE(line.write("QDT\rHC ECHO\r"));
    const QByteArray help = "0\rECHO     Echo string argument.\n\n"
                            "Command has one string argument that is echoed in response.\r";
    EXPECT_EQ(line.read(2 + help.size(), 10000), "2\r" + help);
    // A reply longer than one write goes out whole.
    const QByteArray text(130, 'x');
    ASSERT_TRUE(line.write("ECHO " + text + "\r"));
    EXPECT_EQ(line.read(134, 10000), "0\r" + text + "\r");
    EXPECT_EQ(finished->count(), 0);
}

// A line that never ends is not kept: memory stays at one line and a read,
// and the next line is served. A line longer than the longest is dropped
// whole, whether it ends in the same read or much later; one just as long is
// served.
TEST_F(RemoteManagerTest, OverlongLinesAreDroppedAndTheNextIsServed)
{
    start("");
    const int longest = brisko::RemoteManager::LONGEST_LINE;
    const QByteArray junk(64 * 1024, 'x');
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(line.write(junk));
        EXPECT_LE(manager->heldBytes(), longest + 4096);
    }
    ASSERT_TRUE(line.write("\rECHO after junk\r"));
    EXPECT_EQ(line.readUntil("0\rafter junk\r", 10000), "0\rafter junk\r");

    const QByteArray fits = "ECHO " + QByteArray(longest - 5, 'f');
    const QByteArray tooLong = "ECHO " + QByteArray(longest - 4, 'g');
    ASSERT_TRUE(line.write(tooLong + "\r" + fits + "\rECHO next\r"));
    EXPECT_EQ(line.readUntil("0\rnext\r", 10000), "0\r" + fits.mid(5) + "\r0\rnext\r");
    EXPECT_EQ(capture.count("brisko_logger", "WARN", "Dropped a remote request line longer than 4096 bytes."), 2)
        << capture.dump();
    EXPECT_EQ(manager->heldBytes(), 0);
}

TEST_F(RemoteManagerTest, ExitIsAnsweredThenEndsTheSessionOnce)
{
    start("");
    ASSERT_TRUE(line.write("EXIT 40000\r"));
    const QByteArray error = "1\rSyntax error: Invalid value in argument #0: \"40000\".\r";
    EXPECT_EQ(line.read(error.size(), 10000), error);
    EXPECT_EQ(finished->count(), 0);
    ASSERT_TRUE(line.write("EXIT 0\r"));
    EXPECT_EQ(line.read(2, 10000), "0\r");
    ASSERT_TRUE(waitFor([&] { return finished->count() > 0; }));
    EXPECT_EQ(capture.count("brisko_logger", "INFO", "Request to exit Remote protocol with code : 0"), 1)
        << capture.dump();
    // The PC unplugs before the line switch took the line back.
    line.close();
    waitFor([&] { return capture.contains("Cable pushed in USB..."); }, 3000);
    EXPECT_EQ(finished->count(), 1);
}

TEST_F(RemoteManagerTest, HangUpEndsTheSession)
{
    start("");
    line.close();
    ASSERT_TRUE(waitFor([&] { return finished->count() > 0; }, 10000));
    EXPECT_EQ(finished->count(), 1);
    EXPECT_TRUE(capture.contains("Cable pushed in USB...")) << capture.dump();
}

TEST_F(RemoteManagerTest, ConfigurationEventRereadsTheTimeZone)
{
    // The event carries the instrument configuration; its content is not read.
    struct { uint8_t bytes[916]; } config = {};
    ipc::IpcServer meltra;
    meltra.bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA);
    const nivra_test::ScopedTimeZone zone("UTC0");
    start("");
    // Changed behind the C library's back: only brisko's reread sees it.
    const nivra_test::ScopedEnv changed("TZ", "XYZ-3");
    EXPECT_EQ(::timezone, 0);
    // Publishes until the subscription has reached the server.
    ASSERT_TRUE(waitFor([&] {
        meltra.publishEvent(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, config);
        return ::timezone == -3 * 3600;
    }, 10000));
}

} // namespace
