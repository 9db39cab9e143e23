// A remote session on a pty, as the line switch starts it.
#include "brisko/remote/remotemanager.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

using nivra_test::waitFor;

namespace {

// The PC's end of the line.
class Line
{
public:
    Line()
    {
        // Raw mode stops the terminal from echoing requests back and from turning the CR that ends
        // a line into a newline. The master does not block, which lets read() poll it between
        // turns of the event loop.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_slave = QString::fromLatin1(::ptsname(m_master));
        termios t;
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~Line() { close(); }
    void close()
    {
        if (m_master >= 0)
            ::close(m_master);
        // Tests hang up by hand and the destructor closes again; by then the number may belong to
        // another file, so it is forgotten here.
        m_master = -1;
    }
    void write(const QByteArray& bytes)
    {
        // A fatal assertion only returns from this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well. A short write counts as a failure.
        ASSERT_EQ(::write(m_master, bytes.constData(), bytes.size()), bytes.size());
    }
    // What the instrument sent, once `wanted` bytes are there or the time
    // is up; the event loop turns meanwhile.
    QByteArray read(int wanted)
    {
        waitFor([&] {
            char chunk[256];
            const ssize_t n = ::read(m_master, chunk, sizeof(chunk));
            if (n > 0)
                m_received.append(chunk, int(n));
            return m_received.size() >= wanted;
        }, 10000);
        // Bytes beyond `wanted` stay in the buffer for the next call. After a timeout the result
        // is shorter, so the caller's comparison fails instead of the test hanging.
        const QByteArray out = m_received.left(wanted);
        m_received.remove(0, out.size());
        return out;
    }
    const QString& slave() const { return m_slave; }

private:
    int m_master = -1;
    QString m_slave;
    QByteArray m_received;
};

class RemoteManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { nivra_test::ensureApplication(); }

    void start(const QByteArray& replayed)
    {
        manager.reset(new brisko::RemoteManager);
        // The spy is connected before the session starts, so an end reported during the start is
        // counted too.
        finished.reset(new QSignalSpy(manager.get(), &brisko::RemoteManager::remoteProtocolFinished));
        manager->connectIpcClients();
        QByteArray bytes = replayed;
        manager->startRemoteManager(line.slave(), bytes);
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture capture;
    // Members go in reverse order: the spy and the manager are destroyed before the line, so
    // teardown does not hang up on a running manager.
    Line line;
    std::unique_ptr<brisko::RemoteManager> manager;
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(RemoteManagerTest, ReplayedLineIsAnsweredFirstThenTheLine)
{
    start("ECHO hi\r");
    EXPECT_EQ(line.read(5), "0\rhi\r");
    // Two requests in one write must give two replies in order. The first is just "2\r", hence the
    // 2 added to the length of the help text.
    ASSERT_NO_FATAL_FAILURE(line.write("QDT\rHC ECHO\r"));
    const QByteArray help = "0\rECHO     Echo string argument.\n\n"
                            "Command has one string argument that is echoed in response.\r";
    EXPECT_EQ(line.read(2 + help.size()), "2\r" + help);
    // A reply longer than one write goes out whole.
    const QByteArray text(130, 'x');
    ASSERT_NO_FATAL_FAILURE(line.write("ECHO " + text + "\r"));
    EXPECT_EQ(line.read(134), "0\r" + text + "\r");
    EXPECT_EQ(finished->count(), 0);
}

TEST_F(RemoteManagerTest, ExitIsAnsweredThenEndsTheSessionOnce)
{
    start("");
    ASSERT_NO_FATAL_FAILURE(line.write("EXIT 40000\r"));
    const QByteArray error = "1\rSyntax error: Invalid value in argument #0: \"40000\".\r";
    EXPECT_EQ(line.read(error.size()), error);
    EXPECT_EQ(finished->count(), 0);
    ASSERT_NO_FATAL_FAILURE(line.write("EXIT 0\r"));
    EXPECT_EQ(line.read(2), "0\r");
    ASSERT_TRUE(waitFor([&] { return finished->count() > 0; }));
    EXPECT_EQ(capture.count("brisko_logger", "INFO", "Request to exit Remote protocol with code : 0"), 1)
        << capture.dump();
    // The PC unplugs before the line switch took the line back.
    line.close();
    // The result is not checked: the wait only gives a second end signal time to arrive before the
    // count.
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
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    start("");
    ::setenv("TZ", "XYZ-3", 1);
    // setenv alone does not touch ::timezone, which changes when tzset runs, so it must still be 0
    // here.
    EXPECT_EQ(::timezone, 0);
    // Publishes until the subscription has reached the server.
    ASSERT_TRUE(waitFor([&] {
        meltra.publishEvent(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, config);
        // POSIX counts west of UTC as positive, so XYZ-3 is three hours east and ::timezone
        // becomes -10800.
        return ::timezone == -3 * 3600;
    }, 10000));
}

} // namespace
