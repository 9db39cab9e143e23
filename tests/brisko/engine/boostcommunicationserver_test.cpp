// The engine in a thread of its own, as the communication service runs it,
// with the real consumers behind it, a stand-in vantel (lock server) and a
// stand-in meltra; PCs are raw TCP clients, ptys and sim/pcclient. The
// test's thread turns the event loop that services the stand-ins and the
// consumers' IPC clients.
#include "engine/boostcommunicationserver.h"
#include "engine/boostseriallinehandler.h"
#include "engine/boostsignalhandler.h"
#include "engine/boosttcphandler.h"
#include "engine/icallback.h"
#include "engine/paldoframing.h"
#include "engine/paldoprotocolfactory.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "nivra/common.h"
#include "paldo/paldoconsumer.h"
#include "paldo/paldoconsumerfactory.h"
#include "paldo/paldostructures.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"
#include "support/vantelstandin.h"
#include "system/unixsignalhandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace brisko::paldo_framing;

// Builds one 32-byte request record: the two magic bytes 0B BA, the type in little-endian order at
// bytes 2 and 3, and the fields from byte 8. Bytes 4 to 7 stay zero. Type 99, for example, gives
// 0b ba 63 00.
QByteArray request(uint16_t type, const QByteArray& fields = QByteArray())
{
    QByteArray bytes(32, '\0');
    bytes[0] = char(0x0B);
    bytes[1] = char(0xBA);
    bytes[2] = char(type & 0xFF);
    bytes[3] = char(type >> 8);
    // Replaces as many bytes as it inserts, so the record keeps its length. Fields of more than 24
    // bytes would make it grow, and left(32) then cuts the excess.
    bytes.replace(8, fields.size(), fields);
    return bytes.left(32);
}

// The four bytes in the host's own order, which agrees with the low-byte-first type in request()
// on a little-endian host.
QByteArray u32(uint32_t value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

// The status is the record's last four bytes, 28 to 31, so the reply must be a whole 32-byte
// record. memcpy reads them whatever their alignment.
int32_t statusOf(const QByteArray& reply)
{
    int32_t status = 0;
    std::memcpy(&status, reply.constData() + 28, 4);
    return status;
}

// Bytes 4 to 7 of a reply tell how much data follows the record; a test reads that many bytes next
// to get the table behind a refusal.
uint32_t lengthOf(const QByteArray& reply)
{
    uint32_t length = 0;
    std::memcpy(&length, reply.constData() + 4, 4);
    return length;
}

// Type 0x29 (41), length 0 and, from byte 8, the 16-bit values 3 and 0x77 (119), which pcclient
// prints as version=3.119. The padding makes the status at byte 28 zero.
const QByteArray HELLO_REPLY = QByteArray::fromHex("0bba290000000000030077").leftJustified(32, '\0');

// A PC on TCP; its reads turn the test thread's event loop while waiting.
class RawClient
{
public:
    // `receiveBuffer` > 0: a slow PC whose kernel holds little.
    explicit RawClient(unsigned short port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect(), as TCP settles its window scaling in the handshake. The buffer has
        // to be small from the start for a large download to back up into the engine.
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            // With -1 as the descriptor, later sends return false and the first pull() fails and
            // marks the connection as ended, so a test fails at its own check.
            m_fd = -1;
        }
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~RawClient() { close(); }

    // May be called again, as the destructor does after a test's own close(). Bytes already in
    // m_buffer stay readable.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // True only if the kernel took all the bytes in one call; a partial send counts as a failure.
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    bool send(const QByteArray& bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Returns up to `wanted` bytes, fewer if the time runs out or the connection ends first. What
    // is buffered beyond that stays for the next read, so replies sent back to back can be taken
    // one at a time.
    QByteArray read(int wanted, int timeoutMs = 10000)
    {
        nivra_test::waitFor(
            [&] {
                // Asks just for what is still missing; with enough in the buffer the limit is zero
                // or less and pull() returns without touching the socket.
                pull(wanted - m_buffer.size());
                return m_buffer.size() >= wanted || m_ended;
            },
            timeoutMs);
        const QByteArray out = m_buffer.left(wanted);
        m_buffer.remove(0, out.size());
        return out;
    }
    // True when the instrument closed the connection.
    bool waitForEnd(int timeoutMs = 10000)
    {
        return nivra_test::waitFor(
            [&] {
                // Without a limit, so that unread data does not hide the end behind it. The data
                // is kept in m_buffer and a later read() still returns it.
                pull();
                return m_ended;
            },
            timeoutMs);
    }
    // The port the engine sees as its peer's, and so the one that appears in this client's holder
    // name in the lock server.
    unsigned short localPort() const
    {
        sockaddr_in address{};
        socklen_t size = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }

private:
    // Takes at most `limit` bytes: the rest stays with the kernel, as with
    // a slow PC.
    void pull(int limit = 1 << 30)
    {
        char chunk[65536];
        while (limit > 0) {
            const ssize_t n = ::recv(m_fd, chunk, size_t(std::min<int>(limit, int(sizeof(chunk)))), 0);
            if (n > 0) {
                m_buffer.append(chunk, int(n));
                limit -= int(n);
                continue;
            }
            // Zero is an orderly end. EAGAIN just means nothing has arrived yet; other errors,
            // such as a reset by the engine, count as an end too.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_ended = true;
            return;
        }
    }

    int m_fd = -1;
    QByteArray m_buffer;
    bool m_ended = false;
};

// Counts the calls instead of setting a flag, so that a test can tell a second call for the same
// line from the first. Atomic because the engine runs in another thread than the test that reads
// it.
class Finished : public brisko::ICallback
{
public:
    void handlerFinished() override { ++count; }
    std::atomic<int> count{0};
};

// Counts for the whole process, so a connection within the test shows up twice, once for each end.
// QDir::System is needed to list the links to sockets and pipes. The descriptor that reads the
// directory may be counted too, but alike in each call, so differences hold.
int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        // Built from the bottom up, as each object takes a pointer to the one before: client,
        // time-out handler, lock client, consumer. The TCP connections and the serial line get
        // separate lock clients over the same handler.
        vantelClient = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        vantelHandler.reset(new ipc::IpcClientTimeoutHandler(vantelClient.get()));
        vantelHandler->setExtraWaits({{100, 100, 100}});
        tcpLockClient.reset(new ipc::DeviceLockClient(vantelHandler.get()));
        serialLockClient.reset(new ipc::DeviceLockClient(vantelHandler.get()));
        meltraClient = meltra.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        meltraHandler.reset(new ipc::IpcClientTimeoutHandler(meltraClient.get()));
        meltraHandler->setExtraWaits({{100, 100, 100}});
        consumerFactory.reset(new paldo::PALDOConsumerFactory(tcpLockClient.get(), meltraHandler.get(), true));
        serialConsumer.reset(new paldo::PALDOConsumer(serialLockClient.get(), meltraHandler.get(), true));
    }

    // Call it through ASSERT_NO_FATAL_FAILURE: a failing ASSERT in here leaves only this function,
    // and the test would go on without a running engine. A test that wants an idle time-out sets
    // idleTimeoutMs before the call.
    void startServer(const std::vector<int>& signalNumbers = {})
    {
        if (!signalNumbers.empty())
            server.enroll(new brisko::BoostSignalHandler(server, signalNumbers));
        // Port 0 lets the kernel choose a free port, which tests then read from tcp->port(). The
        // last argument is the number of connections served at once: with 3, a fourth is closed.
        tcp = new brisko::BoostTcpHandler(server, 0, new brisko::PALDOProtocolFactory(*consumerFactory), 3);
        ASSERT_NE(0, tcp->port());
        tcp->setIdleTimeout(idleTimeoutMs);
        server.enroll(tcp);
        // A QThread, as the service's: the IPC clients need one.
        engine.reset(QThread::create([this] {
            server.run();
            // Set once run() has returned. It gives the test something to poll with its event loop
            // turning, which QThread::wait() would not do.
            ended = true;
        }));
        engine->start();
    }

    void TearDown() override
    {
        server.stop();
        // The connections' end() unlocks through the stand-in: keep it served.
        if (engine) {
            // Comes before wait(), which blocks this thread: an unlock still under way would then
            // get no answer and the engine could not finish.
            EXPECT_TRUE(nivra_test::waitFor([&] { return ended.load(); }, 20000));
            engine->wait();
        }
    }

    // A screenshot of `size` bytes and the DOWNLOAD request for it.
    QByteArray screenshotDownload(int size)
    {
        // A download names its file by inode number. After 16 zero bytes of fields it lands at
        // bytes 24 to 27 of the record. An empty result means that the file could not be examined;
        // callers check for it.
        const QString name = nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-big.png");
        root.writeFile(name, QByteArray(size, 'p'));
        struct stat info;
        if (::stat(QFile::encodeName(root(name)).constData(), &info) != 0)
            return QByteArray();
        return request(REQUEST_DOWNLOAD, QByteArray(16, '\0') + u32(uint32_t(info.st_ino)));
    }

    // Enrols a serial-line handler on `line` beginning with `initial`.
    void enrollSerial(nivra_test::UsbGadgetLine& line, const QByteArray& initial)
    {
        // The factory gets a bare pointer, so the bytes are kept in a member that outlives this
        // call. The next call replaces them, and the test that enrols two lines waits for the
        // first to finish before it enrols the second.
        initialBytes = initial;
        server.enroll(new brisko::BoostSerialLineHandler(
            server, line.slave().toLatin1().constData(),
            new brisko::PALDOProtocolFactory(*serialConsumer, initialBytes.constData()), "USB Serial Line", &finished));
    }

    const bool applicationReady = (nivra_test::ensureApplication(), true);
    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    nivra_test::ServiceStandIn meltra{ipc::IPC_ORIGIN_SERVER_MELTRA};
    std::unique_ptr<ipc::IpcClient> vantelClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> vantelHandler;
    std::unique_ptr<ipc::DeviceLockClient> tcpLockClient;
    std::unique_ptr<ipc::DeviceLockClient> serialLockClient;
    std::unique_ptr<ipc::IpcClient> meltraClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> meltraHandler;
    std::unique_ptr<paldo::PALDOConsumerFactory> consumerFactory;
    std::unique_ptr<paldo::PALDOConsumer> serialConsumer;
    nivra_test::LogCapture log;
    // Declared after the consumers and lock clients, so it is destroyed before the objects its
    // connections work with.
    brisko::BoostCommunicationServer server;
    brisko::BoostTcpHandler* tcp = nullptr;
    int idleTimeoutMs = 0;
    std::unique_ptr<QThread> engine;
    std::atomic<bool> ended{false};
    QByteArray initialBytes;
    Finished finished;
};

TEST_F(EngineTest, TcpClientsLockCountAndFraming)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    RawClient first(tcp->port());
    ASSERT_TRUE(first.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY.toHex(), first.read(32).toHex());
    ASSERT_TRUE(first.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, statusOf(first.read(32)));

    // The second is refused with the first's id.
    RawClient second(tcp->port());
    ASSERT_TRUE(second.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    const QByteArray refused = second.read(32);
    EXPECT_EQ(paldo::ALDO_STATUS_LOCKED_BY_OTHER, statusOf(refused));
    const QByteArray table = second.read(int(lengthOf(refused)));
    // The holder's name starts at byte 20 of the table that follows the refusal.
    const QByteArray holder = table.mid(20);
    EXPECT_TRUE(holder.startsWith("TCP 127.0.0.1:" + QByteArray::number(first.localPort()) + " #"))
        << holder.constData();
    EXPECT_LE(holder.size(), 63);

    // A third is served, a fourth closed at once. Its refusal may be only
    // counted in the log, after the refusals of the tests before.
    RawClient third(tcp->port());
    ASSERT_TRUE(third.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, third.read(32));
    RawClient fourth(tcp->port());
    EXPECT_TRUE(fourth.waitForEnd());

    // A wrong magic closes that connection only; unknown types are skipped.
    ASSERT_TRUE(third.send(QByteArray(32, 'x')));
    EXPECT_TRUE(third.waitForEnd());
    // Both records go out in one send. The 32 bytes of the unknown one must be consumed whole for
    // the HELLO behind it to be recognised, and the next reply must already be the HELLO's.
    ASSERT_TRUE(first.send(request(99) + request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, first.read(32));
    EXPECT_EQ(1, log.count("paldo_engine_logger", "WARN", "sent a message of unknown type 99; skipped."));

    // The first goes: its lock goes with it, the second may take it.
    first.close();
    // The unlock happens in the engine after it notices the close, so it has to be waited for; a
    // lock request sent at once could still be refused.
    EXPECT_TRUE(nivra_test::waitFor([&] { return !vantel.lockServer().isLocked(); }, 10000));
    ASSERT_TRUE(second.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, statusOf(second.read(32)));
}

TEST_F(EngineTest, ConnectionsLeaveNoDescriptorBehind)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // The warm-up makes the round trips to the lock server that every
    // connection's end makes, so that what they open for good is open.
    int withWarmUp = 0;
    {
        RawClient warmUp(tcp->port());
        ASSERT_TRUE(warmUp.send(request(REQUEST_HELLO) + request(REQUEST_LOCK, QByteArray("\x01", 1))));
        ASSERT_EQ(64, warmUp.read(64).size());
        withWarmUp = openDescriptorCount();
    }
    // Both its ends have gone, the test's and the engine's. The log cannot
    // tell: a close may be only counted there, after the tests before.
    ASSERT_TRUE(nivra_test::waitFor([&] { return openDescriptorCount() <= withWarmUp - 2; }))
        << openDescriptorCount() << " against " << withWarmUp;
    const int before = openDescriptorCount();
    // One descriptor lost per connection would leave the count 50 above `before`, far too many to
    // be mistaken for something opened in passing.
    for (int i = 0; i < 50; ++i) {
        RawClient client(tcp->port());
        ASSERT_TRUE(client.send(request(REQUEST_HELLO)));
        ASSERT_EQ(HELLO_REPLY, client.read(32)) << i;
    }
    // A burst of closes is logged as a count, not line by line: the
    // descriptors alone tell that every connection has gone.
    EXPECT_TRUE(nivra_test::waitFor([&] { return openDescriptorCount() <= before; }, 10000))
        << openDescriptorCount() << " against " << before;
}

TEST_F(EngineTest, SerialLineBeginsWithItsInitialBytesAndEndsWithTheLine)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        nivra_test::UsbGadgetLine line;
        // Enrolled while the server runs, as after a selection.
        enrollSerial(line, request(REQUEST_HELLO));
        // Nothing has been written to the line yet: the answer shows that the initial bytes are
        // handled as if they had been received on it.
        EXPECT_EQ(HELLO_REPLY.toHex(), line.read(32).toHex());
        ASSERT_TRUE(line.write(request(REQUEST_LOCK, QByteArray("\x01", 1))));
        EXPECT_EQ(paldo::ALDO_STATUS_DONE, statusOf(line.read(32)));
        EXPECT_TRUE(vantel.lockServer().getHolder().startsWith(QStringLiteral("USB Serial Line #")));

        line.close();
        EXPECT_TRUE(nivra_test::waitFor([&] { return !vantel.lockServer().isLocked(); }, 10000));
        EXPECT_TRUE(nivra_test::waitFor([&] { return finished.count == round + 1; }, 10000));
    }
    // The condition never holds, so this just turns the event loop for 300 ms and gives a surplus
    // handlerFinished() the time to show up.
    nivra_test::waitFor([] { return false; }, 300);
    EXPECT_EQ(2, finished.count.load()) << "once per line";
}

TEST_F(EngineTest, DownloadsEndWithTheirClientAndCanBeCancelled)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString path = root(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-big.png"));
    root.writeFile(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-big.png"),
                   QByteArray(10 * 1024 * 1024, 'p'));
    struct stat info;
    ASSERT_EQ(0, ::stat(QFile::encodeName(path).constData(), &info));
    const QByteArray download = request(REQUEST_DOWNLOAD, QByteArray(16, '\0') + u32(uint32_t(info.st_ino)));

    // A cancel sent with the request stops the download after its reply.
    {
        RawClient client(tcp->port());
        ASSERT_TRUE(client.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
        ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(client.read(32)));
        // Sent in one piece so that the cancel is already waiting when the download begins, and
        // the HELLO behind it marks where the download's output ends.
        ASSERT_TRUE(client.send(download + request(REQUEST_CANCEL, u32(5)) + request(REQUEST_HELLO)));
        const QByteArray reply = client.read(32);
        EXPECT_EQ(paldo::ALDO_LENGTH_UNKNOWN, lengthOf(reply));
        // Any data tables written before the cancel was read, then the
        // cancel table and record, then the HELLO that waited.
        QByteArray stream;
        // Collects in steps of 100 ms until the HELLO reply closes the stream. The file holds
        // nothing but 'p', so its data cannot look like that reply.
        nivra_test::waitFor([&] {
            stream += client.read(1 << 20, 100);
            return stream.endsWith(HELLO_REPLY);
        });
        ASSERT_TRUE(stream.endsWith(HELLO_REPLY));
        // The last 76 bytes: a 12-byte cancel table (type 0x11, length 0x0c), the 32-byte record
        // with the status, and the 32-byte HELLO reply.
        const QByteArray closing = stream.right(32 + 32 + 12);
        EXPECT_EQ(QByteArray::fromHex("1100 0c00"), closing.left(4));
        EXPECT_EQ(paldo::ALDO_STATUS_DOWNLOAD_CANCELED, statusOf(closing.mid(12, 32)));
        // Less than 4 of the file's 10 MiB: the cancel took effect during the transfer and not
        // after it.
        EXPECT_LT(stream.size(), 4 * 1024 * 1024);
    }

    // A client that goes in the middle: the download fails, others go on.
    {
        // With so small a receive buffer the kernel cannot take in the 10 MiB, so the download is
        // still under way when the client is destroyed at the end of this block.
        RawClient client(tcp->port(), 4096);
        ASSERT_TRUE(client.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
        ASSERT_TRUE(nivra_test::waitFor([&] { return vantel.lockServer().isLocked(); }));
        ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(client.read(32)));
        ASSERT_TRUE(client.send(download));
        EXPECT_EQ(paldo::ALDO_LENGTH_UNKNOWN, lengthOf(client.read(32)));
    }
    // Exactly one: the cancelled download above must not be logged as a failed transfer.
    EXPECT_TRUE(
        nivra_test::waitFor([&] { return log.count("PALDO_logger", "ERROR", "Transfer failed.") == 1; }, 20000));
    RawClient next(tcp->port());
    ASSERT_TRUE(next.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, next.read(32));
}

TEST_F(EngineTest, TracesMaskTheHelloPassword)
{
    {
        // The variable is set just while the server starts, so the trace setting has to be picked
        // up by then.
        const nivra_test::ScopedEnv trace("TCP_HEX_DUMP_TRACE", "1");
        ASSERT_NO_FATAL_FAILURE(startServer());
    }
    RawClient client(tcp->port());
    ASSERT_TRUE(client.send(request(REQUEST_HELLO, "s3cret")));
    EXPECT_EQ(HELLO_REPLY, client.read(32));
    // The client can have the reply before the engine's thread has logged it, hence the wait.
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains(" sent 32 bytes: 0b ba 29 00"); }));
    // The 8 header bytes stay readable, type 0x28 among them; the masking starts at byte 8, where
    // the password was put.
    EXPECT_TRUE(log.contains(" received 32 bytes: 0b ba 28 00 00 00 00 00 ** ** ")) << log.dump();
    EXPECT_FALSE(log.contains("73 33 63 72 65 74")) << "s3cret";
}

TEST_F(EngineTest, ItsSignalsStopTheServerAndEndTheConnections)
{
    ASSERT_NO_FATAL_FAILURE(startServer({SIGINT, SIGTERM}));
    RawClient client(tcp->port());
    ASSERT_TRUE(client.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(client.read(32)));
    nivra_system::UnixSignalHandler::deliver(SIGTERM);
    EXPECT_TRUE(nivra_test::waitFor([&] { return ended.load(); }, 20000));
    // Checked without waiting: run() may return only after the connection's end has given the lock
    // back.
    EXPECT_FALSE(vantel.lockServer().isLocked());
    EXPECT_TRUE(client.waitForEnd());
}

TEST_F(EngineTest, PcClientProgramSpeaksEveryRequest)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    root.writeFile(nivra::Common::SCREENSHOT_DIR + QStringLiteral("screenshot-1.png"), QByteArray(70000, 'p'));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(tcp->port());
    nivra_test::ChildProcess pc;
    ASSERT_TRUE(pc.start(QStringLiteral("sim/pcclient/pcclient"),
                         {QStringLiteral("--tcp"), where, QStringLiteral("hello"), QStringLiteral("lock"),
                          QStringLiteral("dir"), QStringLiteral("time"), QStringLiteral("cancel:7")}));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !pc.isRunning(); }, 30000));
    pc.waitForExit();
    const QByteArray out = pc.output();
    EXPECT_EQ(0, pc.exitCode()) << out.constData() << pc.errors().constData();
    EXPECT_TRUE(out.contains("reply type=41 length=0 status=0 version=3.119\n")) << out.constData();
    EXPECT_TRUE(out.contains("reply type=2 length=0 status=0 lock=1\n"));
    EXPECT_TRUE(out.contains("reply type=43 length=488 status=0"));
    EXPECT_TRUE(out.contains("state=10 study=0 size=70000 name=\"\" text=\"screenshot-1.png\""));
    EXPECT_TRUE(out.contains("reply type=4 length=0 status=0\n"));
    // The directory's first handle, taken as the digits between "handle=" (7 characters) and the
    // next space. The second run needs it for the download and the erase.
    const int handle = out.mid(out.indexOf("handle=") + 7).split(' ').first().toInt();

    // A new process means a new connection, and the first one's lock went with it, so this run has
    // to lock again.
    ASSERT_TRUE(pc.start(QStringLiteral("sim/pcclient/pcclient"),
                         {QStringLiteral("--tcp"), where, QStringLiteral("lock"),
                          QStringLiteral("download:%1").arg(handle), QStringLiteral("erase:%1").arg(handle)}));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !pc.isRunning(); }, 30000));
    pc.waitForExit();
    // The three tables add up to the total: 65535 + 4497 + 64 = 70096, which is 96 bytes more than
    // the file's 70000.
    EXPECT_TRUE(pc.output().contains("table type=68 length=65535\ntable type=68 length=4497\ntable type=49 length=64 "
                                     "total=70096"))
        << pc.output().constData();
    EXPECT_TRUE(pc.output().contains("reply type=22 length=0 status=0\n"));
}

} // namespace

namespace {

TEST_F(EngineTest, SilentClientsGiveTheirSlotsBackUnlessTheyHoldTheLock)
{
    idleTimeoutMs = 1000;
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        // Takes all three slots. In C++17 the elements are built in place; a real copy would leave
        // two objects closing the same descriptor.
        RawClient silent[3] = {RawClient(tcp->port()), RawClient(tcp->port()), RawClient(tcp->port())};
        RawClient refused(tcp->port());
        EXPECT_TRUE(refused.waitForEnd());
        for (RawClient& client : silent)
            EXPECT_TRUE(client.waitForEnd());
    }
    RawClient holder(tcp->port());
    ASSERT_TRUE(holder.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, holder.read(32));
    ASSERT_TRUE(holder.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(holder.read(32)));

    // One that came later is closed: the holder has been silent as long.
    RawClient later(tcp->port());
    EXPECT_TRUE(later.waitForEnd());
    // The holder outlived the idle time-out because it has the lock, and its connection still
    // answers.
    ASSERT_TRUE(holder.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, holder.read(32));
    EXPECT_TRUE(log.contains("sent no request for 1000 ms; closing it."));
}

TEST_F(EngineTest, HalfSentRecordIsDroppedAfterTheIdleTimeout)
{
    idleTimeoutMs = 1000;
    ASSERT_NO_FATAL_FAILURE(startServer());
    RawClient client(tcp->port());
    ASSERT_TRUE(client.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(client.read(32)));
    // Half a record. The client took the lock first, so that the idle time-out drops the half and
    // leaves the connection open.
    ASSERT_TRUE(client.send(request(REQUEST_WHOAMI).left(16)));
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains("left a record incomplete for 1000 ms; dropped it."); }));
    // The next record stands on its own, not glued to the stale half.
    ASSERT_TRUE(client.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, client.read(32));
}

TEST_F(EngineTest, PeerThatStopsReadingHoldsUpOnlyItself)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QByteArray download = screenshotDownload(10 * 1024 * 1024);
    ASSERT_FALSE(download.isEmpty());
    RawClient stalled(tcp->port(), 4096);
    ASSERT_TRUE(stalled.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(stalled.read(32)));
    ASSERT_TRUE(stalled.send(download));
    // Takes the reply and nothing more. The table data stays in the kernel until the buffers are
    // full and the engine can write no further.
    EXPECT_EQ(paldo::ALDO_LENGTH_UNKNOWN, lengthOf(stalled.read(32)));

    // Well within the write stall time-out: the others are served meanwhile,
    // a new one is accepted too.
    RawClient other(tcp->port());
    ASSERT_TRUE(other.send(request(REQUEST_HELLO)));
    EXPECT_EQ(HELLO_REPLY, other.read(32));
    RawClient newcomer(tcp->port());
    // This refusal takes a round trip to the lock server, so that path is free as well while the
    // download is stuck.
    ASSERT_TRUE(newcomer.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    EXPECT_EQ(paldo::ALDO_STATUS_LOCKED_BY_OTHER, statusOf(newcomer.read(32)));
    // The stalled client has not been given up yet, so the others were served beside it and not
    // after its removal.
    EXPECT_EQ(0, log.count("took nothing for"));
}

TEST_F(EngineTest, StoppingTheServerEndsARunningDownload)
{
    ASSERT_NO_FATAL_FAILURE(startServer({SIGINT, SIGTERM}));
    const int size = 10 * 1024 * 1024;
    const QByteArray download = screenshotDownload(size);
    ASSERT_FALSE(download.isEmpty());
    RawClient slow(tcp->port(), 4096);
    ASSERT_TRUE(slow.send(request(REQUEST_LOCK, QByteArray("\x01", 1))));
    ASSERT_EQ(paldo::ALDO_STATUS_DONE, statusOf(slow.read(32)));
    ASSERT_TRUE(slow.send(download));
    int received = 0;
    // A PC that keeps reading, slowly.
    const auto readSome = [&] { received += slow.read(4096, 0).size(); };
    ASSERT_TRUE(nivra_test::waitFor([&] {
        readSome();
        return received >= 256 * 1024;
    }));

    nivra_system::UnixSignalHandler::deliver(SIGTERM);
    // Goes on reading while it waits, so that the download ends because of the stop and not
    // because its peer takes nothing.
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            readSome();
            return ended.load();
        },
        20000));
    EXPECT_TRUE(slow.waitForEnd());
    // waitForEnd() has moved the remaining bytes into the buffer. Asking for twice the file's size
    // takes them all, and the ended connection keeps the read from waiting for more.
    received += slow.read(size * 2, 0).size();
    EXPECT_LT(received, size) << "the download ended before its last table";
    EXPECT_FALSE(vantel.lockServer().isLocked());
}

} // namespace
