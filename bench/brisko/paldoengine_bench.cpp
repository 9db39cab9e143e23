// The PC data transfer's throughput through the engine with the real
// consumer (the lock server of a stand-in vantel, a stand-in meltra for the
// serial number): a 64 MiB screenshot and a stored session of 1,000,000
// trend records (--records=N) downloaded over loopback TCP and over the
// serial line on a pseudo-terminal. The baseline of each row, measured in
// the same run, is the same bytes sent over a plain loopback socket or
// written plainly to a pseudo-terminal in 65535-byte writes. Prints the
// ratios and, for every engine row, how far the process's peak memory grew
// during the downloads against the size of the file.
#include "engine/boostcommunicationserver.h"
#include "engine/boostseriallinehandler.h"
#include "engine/boosttcphandler.h"
#include "engine/paldoframing.h"
#include "engine/paldoprotocolfactory.h"
#include "ipc/devicelockclient.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "nivra/common.h"
#include "paldo/paldoconsumer.h"
#include "paldo/paldoconsumerfactory.h"
#include "paldo/paldostructures.h"
#include "session/filedatastorage.h"
#include "session/sessionstructures.h"
#include "support/largesession.h"
#include "support/servicestandin.h"
#include "support/storagetestsupport.h"
#include "support/usbgadgetline.h"
#include "support/vantelstandin.h"

#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 SCREENSHOT_SIZE = 64ll * 1024 * 1024;
constexpr int PLAIN_CHUNK = 65535;
// A download that brings nothing for this long has failed.
constexpr int STALL_MS = 60000;
const QString SESSION_NAME = QStringLiteral("BENCH");
const QString SCREENSHOT_NAME = QStringLiteral("screenshot-bench.png");

qint64 g_records = 1000000;

// Counts the trend tables alone, so for a download it is a lower bound: the rows accept any stream
// at least this long. It depends on g_records and is therefore only meaningful once main has read
// the arguments.
qint64 sessionBytes()
{
    return g_records * qint64(sizeof(session::TREND_TABLE));
}

// ---------------------------------------------------------------------------
// Memory.

long statusKiB(const char* field)
{
    // Finds the line that begins with the field name and takes the first word after it: "VmRSS:
    // 51200 kB" gives 51200. Callers pass the colon too, so that a longer name with the same
    // beginning does not match. An unreadable file or an absent field gives 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// The peak counts from here on (VmHWM starts again at the present size);
// returns that size.
long restartPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    // QFile buffers the write, so closing is what hands it to the kernel; that has to happen
    // before the row starts its downloads.
    clear.close();
    return statusKiB("VmRSS:");
}

struct Growth
{
    // The peak resident size minus the resident size at the row's start, not the peak itself.
    long peakKiB;
    qint64 fileKiB;
};
// Keyed by row name. The library may call a row several times while it looks for an iteration
// count; each call overwrites the entry, so the last one is what main prints.
std::map<std::string, Growth> g_growth;

// ---------------------------------------------------------------------------
// The root: below /dev/shm when it has room, as the session would otherwise
// go to the disk on every run.

class BenchRoot
{
public:
    // The old value of NIVRA_ROOT is saved in the initialiser, before the body replaces it, so
    // that the destructor can put it back.
    explicit BenchRoot(qint64 bytes) : m_before(qgetenv("NIVRA_ROOT"))
    {
        struct statvfs shm;
        // Asks for more than twice the expected bytes: for files of 500 MiB, /dev/shm needs over
        // 1000 MiB available. When statvfs fails, the && stops before the unfilled structure is
        // read.
        const bool roomy = ::statvfs("/dev/shm", &shm) == 0 && qint64(shm.f_bavail) * qint64(shm.f_frsize) > 2 * bytes;
        QByteArray templ = roomy ? "/dev/shm/nvb.XXXXXX" : "/tmp/nvb.XXXXXX";
        // mkdtemp replaces the six X in place, so from here on templ holds the real path and not
        // the pattern.
        if (!::mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_path = QString::fromLatin1(templ);
        ::setenv("NIVRA_ROOT", templ.constData(), 1);
        QDir().mkpath(m_path + QStringLiteral("/tmp"));
    }
    ~BenchRoot()
    {
        // Everything below the root goes, so whatever still uses the files must be gone by now;
        // main keeps the engine in an inner scope for that. A null m_before means the variable was
        // not set at all, which is different from set but empty.
        QDir(m_path).removeRecursively();
        if (m_before.isNull())
            ::unsetenv("NIVRA_ROOT");
        else
            ::setenv("NIVRA_ROOT", m_before.constData(), 1);
    }
    // Plain concatenation: devicePath has to begin with a slash, as the root has none at its end.
    QString operator()(const QString& devicePath) const { return m_path + devicePath; }

private:
    QByteArray m_before;
    QString m_path;
};

// ---------------------------------------------------------------------------
// The files.

uint32_t inodeOf(const QString& path)
{
    // The inode number serves as the download handle. It is cut to the 32 bits the request
    // carries, and 0 stands for failure, which Engine checks.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? uint32_t(info.st_ino) : 0;
}

// Written in pieces: the peak memory must not hold the file already.
uint32_t writeScreenshot(const BenchRoot& root)
{
    const QString path = root(nivra::Common::SCREENSHOT_DIR + SCREENSHOT_NAME);
    QDir().mkpath(root(nivra::Common::SCREENSHOT_DIR));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    // Pieces of 1 MiB, so 64 writes make the 64 MiB. SCREENSHOT_SIZE has to stay a multiple of the
    // piece, or the last write would overshoot it.
    const QByteArray piece(1 << 20, 'p');
    for (qint64 written = 0; written < SCREENSHOT_SIZE; written += piece.size())
        if (file.write(piece) != piece.size())
            return 0;
    file.close();
    return inodeOf(path);
}

uint32_t writeSession()
{
    // Trend records are generated by index while they are written, so no full list of them is held
    // here. The storage is given only a name, which is why main creates the root first. Returns 0
    // on failure, like writeScreenshot.
    storage_test::SessionSetup setup;
    if (!storage_test::writeLargeSession(SESSION_NAME, setup.config, setup.dsp, setup.probes, setup.instrument,
                                         g_records, [](qint64 i) { return storage_test::trendRecord(int(i)); }))
        return 0;
    return session::FileDataStorage().getSessionInode(SESSION_NAME);
}

// ---------------------------------------------------------------------------
// The PC's end of a connection or of the line.

QByteArray request(uint16_t type, const QByteArray& fields = QByteArray())
{
    // Builds one fixed-size record: two magic bytes, the type with its low byte first (0x0102
    // becomes 02 01), four bytes left zero, then the fields from offset 8. Fields that are too
    // long make the array grow, and the final left() cuts it back to the record size.
    QByteArray bytes(int(brisko::paldo_framing::RECORD_SIZE), '\0');
    bytes[0] = char(brisko::paldo_framing::MAGIC_FIRST);
    bytes[1] = char(brisko::paldo_framing::MAGIC_SECOND);
    bytes[2] = char(type & 0xFF);
    bytes[3] = char(type >> 8);
    bytes.replace(8, fields.size(), fields);
    return bytes.left(int(brisko::paldo_framing::RECORD_SIZE));
}

QByteArray downloadRequest(uint32_t handle)
{
    // Sixteen zero bytes come before the handle, which therefore lies at bytes 24 to 27 of the
    // record, in the byte order of this machine.
    return request(brisko::paldo_framing::REQUEST_DOWNLOAD,
                   QByteArray(16, '\0') + QByteArray(reinterpret_cast<const char*>(&handle), sizeof(handle)));
}

// Reads without blocking and turns the event loop while nothing comes: the
// stand-ins answer the engine's lock and serial-number requests on it.
class PcEnd
{
public:
    // Borrows the descriptor and never closes it, so the caller does that. `socket` chooses
    // between the socket calls and plain read and write; the buffer is 1 MiB of scratch space.
    PcEnd(int fd, bool socket) : m_fd(fd), m_socket(socket), m_buffer(1 << 20) { }

    bool send(const QByteArray& bytes)
    {
        // One call without a retry: a partial write counts as failure, which suits the short
        // request records sent here. MSG_NOSIGNAL turns a closed peer into an error instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = m_socket ? ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL)
                                   : ::write(m_fd, bytes.constData(), size_t(bytes.size()));
        return n == bytes.size();
    }

    // `count` bytes into `out`, or dropped when `out` is null.
    bool read(char* out, qint64 count)
    {
        // A count of 0 succeeds at once, which lock() relies on when a refusal has no body. Data
        // to be dropped passes through m_buffer, hence the cap at its size.
        while (count > 0) {
            const ssize_t n =
                readSome(out ? out : m_buffer.data(), size_t(std::min<qint64>(count, qint64(m_buffer.size()))));
            if (n <= 0)
                return false;
            count -= n;
            if (out)
                out += n;
        }
        return true;
    }

    // Takes the device lock, or gives it back. A connection that has just
    // closed may still hold it until the engine has seen its end: asked
    // again until it is free.
    bool lock(bool on)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            paldo::ALDO_MSG_HEADER reply;
            if (!send(request(brisko::paldo_framing::REQUEST_LOCK, QByteArray(1, on ? '\1' : '\0'))) ||
                !read(reinterpret_cast<char*>(&reply), sizeof(reply)))
                return false;
            if (reply.status == paldo::ALDO_STATUS_DONE)
                return true;
            // The rest of a refusal has to be read away, or the next round would take its bytes
            // for a reply header.
            if (!read(nullptr, reply.length))
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(5);
        } while (waited.elapsed() < STALL_MS);
        return false;
    }

    // One download's stream: the positive reply, then everything up to the
    // closing table, whose total must count every byte since the reply.
    // Returns those bytes; -1 when the download failed.
    qint64 download()
    {
        paldo::ALDO_MSG_HEADER reply;
        if (!read(reinterpret_cast<char*>(&reply), sizeof(reply)) || reply.type != paldo::ALDO_MSG_TYPE_DOWNLOAD ||
            reply.status != paldo::ALDO_STATUS_DONE)
            return -1;
        // Counting starts after the reply header and includes the closing table itself, as the
        // comparison with fin.total requires.
        qint64 received = 0;
        std::string tail;
        for (;;) {
            const ssize_t n = readSome(m_buffer.data(), m_buffer.size());
            if (n <= 0)
                return -1;
            received += n;
            // Reads end at arbitrary places, so the closing table may arrive split. The tail keeps
            // the last bytes of the stream across reads: if a table of 40 bytes comes as 30 and
            // then 10, the second read makes the tail 50 long, and dropping the first 10 leaves
            // exactly the table.
            const size_t kept = std::min(size_t(n), sizeof(paldo::ALDO_TBL_FIN));
            tail.append(m_buffer.data() + n - kept, kept);
            if (tail.size() > sizeof(paldo::ALDO_TBL_FIN))
                tail.erase(0, tail.size() - sizeof(paldo::ALDO_TBL_FIN));
            if (tail.size() < sizeof(paldo::ALDO_TBL_FIN))
                continue;
            paldo::ALDO_TBL_FIN fin;
            std::memcpy(&fin, tail.data(), sizeof(fin));
            // Data can look like a closing table by chance; the total has to match as well before
            // the stream counts as ended. The check looks only at the end of what has arrived, so
            // it needs the sender to stay silent after the table until the next request.
            if (fin.header.type == paldo::ALDO_TBL_TYPE_FIN && fin.header.length == sizeof(fin) &&
                qint64(fin.total) == received)
                return received;
        }
    }

private:
    // Returns the bytes read, 0 at the end of the stream and -1 on an error or a stall. The clock
    // starts anew with each call, so STALL_MS limits the silence between two pieces and not the
    // length of a download.
    ssize_t readSome(char* into, size_t size)
    {
        QElapsedTimer idle;
        idle.start();
        for (;;) {
            const ssize_t n = m_socket ? ::recv(m_fd, into, size, 0) : ::read(m_fd, into, size);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            // Only "nothing there yet" is worth waiting for; any other error ends the read at
            // once.
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || idle.elapsed() > STALL_MS)
                return -1;
            pollfd waiting = {m_fd, POLLIN, 0};
            ::poll(&waiting, 1, 1);
            QCoreApplication::processEvents();
        }
    }

    int m_fd;
    bool m_socket;
    std::vector<char> m_buffer;
};

int connectTo(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects while the socket still blocks, so the result is final here; it becomes non-blocking
    // only afterwards, as readSome needs it. Returns -1 on failure, otherwise a descriptor the
    // caller must close.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// ---------------------------------------------------------------------------
// The engine as the service runs it, in this process: a TCP handler with a
// consumer per connection and a serial-line handler on a pty with its one
// consumer, which begins with a HELLO as its initial bytes.

struct Engine
{
    explicit Engine(const BenchRoot& root)
    {
        // Both files must exist before any row runs, as their inode numbers are the handles the
        // rows ask for.
        screenshotHandle = writeScreenshot(root);
        sessionHandle = writeSession();
        if (!screenshotHandle || !sessionHandle) {
            std::fprintf(stderr, "could not write the files to download\n");
            std::exit(1);
        }
        kova::KOVA_RES_GET_DEVICE_INFO info{};
        info.serialNumber = 12345678;
        meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, info);
        vantelClient = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        vantelHandler.reset(new ipc::IpcClientTimeoutHandler(vantelClient.get()));
        meltraClient = meltra.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        meltraHandler.reset(new ipc::IpcClientTimeoutHandler(meltraClient.get()));
        tcpLockClient.reset(new ipc::DeviceLockClient(vantelHandler.get()));
        serialLockClient.reset(new ipc::DeviceLockClient(vantelHandler.get()));
        factory.reset(new paldo::PALDOConsumerFactory(tcpLockClient.get(), meltraHandler.get(), true));
        serialConsumer.reset(new paldo::PALDOConsumer(serialLockClient.get(), meltraHandler.get(), true));
        // Port 0 lets the system pick a free port, which engineOverTcp reads back through
        // tcp->port().
        tcp = new brisko::BoostTcpHandler(server, 0, new brisko::PALDOProtocolFactory(*factory), 3);
        server.enroll(tcp);
        // Kept as a member because the protocol factory below receives only a pointer to its
        // bytes.
        hello = request(brisko::paldo_framing::REQUEST_HELLO);
        server.enroll(new brisko::BoostSerialLineHandler(
            server, line.slave().toLatin1().constData(),
            new brisko::PALDOProtocolFactory(*serialConsumer, hello.constData()), "USB Serial Line", nullptr));
        thread.reset(QThread::create([this] { server.run(); }));
        thread->start();
        paldo::ALDO_MSG_HEADER reply;
        // Takes the header that answers the HELLO off the line; otherwise the first lock() in
        // engineOverPty would read it as its own reply. It also shows that the serial line works
        // before anything is measured.
        if (!PcEnd(line.master(), false).read(reinterpret_cast<char*>(&reply), sizeof(reply))) {
            std::fprintf(stderr, "the serial line did not answer its HELLO\n");
            std::exit(1);
        }
    }
    ~Engine()
    {
        server.stop();
        while (!thread->wait(20))
            QCoreApplication::processEvents();
    }

    nivra_test::VantelStandIn vantel;
    nivra_test::ServiceStandIn meltra{ipc::IPC_ORIGIN_SERVER_MELTRA};
    nivra_test::UsbGadgetLine line;
    std::unique_ptr<ipc::IpcClient> vantelClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> vantelHandler;
    std::unique_ptr<ipc::IpcClient> meltraClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> meltraHandler;
    std::unique_ptr<ipc::DeviceLockClient> tcpLockClient;
    std::unique_ptr<ipc::DeviceLockClient> serialLockClient;
    std::unique_ptr<paldo::PALDOConsumerFactory> factory;
    std::unique_ptr<paldo::PALDOConsumer> serialConsumer;
    QByteArray hello;
    brisko::BoostCommunicationServer server;
    brisko::BoostTcpHandler* tcp = nullptr;
    std::unique_ptr<QThread> thread;
    uint32_t screenshotHandle = 0;
    uint32_t sessionHandle = 0;
};

// Set by main while the engine lives. The registered rows read it when they run, not when they are
// registered.
Engine* g_engine = nullptr;

void noteGrowth(const std::string& row, long startKiB, qint64 fileBytes)
{
    g_growth[row] = Growth{statusKiB("VmHWM:") - startKiB, fileBytes / 1024};
}

// ---------------------------------------------------------------------------
// The rows.

// A connection per download: LOCK, DOWNLOAD, the whole stream, close.
void engineOverTcp(benchmark::State& state, const std::string& row, uint32_t handle, qint64 fileBytes)
{
    // Taken once before the loop, so the growth covers all downloads of this call and not just
    // one.
    const long start = restartPeak();
    for (auto _ : state) {
        const int fd = connectTo(g_engine->tcp->port());
        PcEnd pc(fd, true);
        // Each step runs only if the one before succeeded, so a failed connection never reaches
        // the PcEnd's calls. The stream carries more than the file's own bytes, hence >=; a failed
        // download returns -1 and falls below any size.
        const bool done = fd >= 0 && pc.lock(true) && pc.send(downloadRequest(handle)) && pc.download() >= fileBytes;
        if (fd >= 0)
            ::close(fd);
        if (!done) {
            state.SkipWithError("download failed");
            break;
        }
    }
    noteGrowth(row, start, fileBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
}

// The line stays open: locked for the row, a DOWNLOAD per iteration.
void engineOverPty(benchmark::State& state, const std::string& row, uint32_t handle, qint64 fileBytes)
{
    PcEnd pc(g_engine->line.master(), false);
    // The lock is taken outside the timed loop, unlike in engineOverTcp. An error reported before
    // the loop makes it run no iterations.
    if (!pc.lock(true))
        state.SkipWithError("the serial line got no lock");
    const long start = restartPeak();
    for (auto _ : state) {
        if (!pc.send(downloadRequest(handle)) || pc.download() < fileBytes) {
            state.SkipWithError("download failed");
            break;
        }
    }
    noteGrowth(row, start, fileBytes);
    // No connection closes here that would end the lock, so it has to be given back for the next
    // row on this line or over TCP.
    pc.lock(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
}

// Sends `bytes` bytes of filler and returns silently on an error; the reading side notices through
// the missing bytes. chunkSize must not exceed PLAIN_CHUNK, the size of the shared filler.
void writeAll(int fd, qint64 bytes, bool socket, int chunkSize = PLAIN_CHUNK)
{
    static const QByteArray chunk(PLAIN_CHUNK, 'p');
    for (qint64 left = bytes; left > 0;) {
        // If each write is taken whole, 64 MiB makes 1024 writes of 65535 bytes and a last one of
        // 1024. A short write only lowers `left` by what was taken.
        const size_t size = size_t(std::min<qint64>(left, chunkSize));
        const ssize_t n =
            socket ? ::send(fd, chunk.constData(), size, MSG_NOSIGNAL) : ::write(fd, chunk.constData(), size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        left -= n;
    }
}

void plainSocketSend(benchmark::State& state, qint64 bytes, int chunkSize = PLAIN_CHUNK)
{
    // The address keeps port 0, so bind picks a free port and getsockname below fetches it for
    // connectTo. One listener serves all iterations, while each iteration makes its own
    // connection, as the engine's TCP rows do.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener, 4);
    socklen_t size = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    for (auto _ : state) {
        std::thread sender([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            writeAll(fd, bytes, true, chunkSize);
            ::close(fd);
        });
        const int fd = connectTo(ntohs(address.sin_port));
        const bool done = fd >= 0 && PcEnd(fd, true).read(nullptr, bytes);
        ::close(fd);
        // The socket is closed before the join: if the read gave up early, the sender's next send
        // fails and its thread ends instead of blocking on a full buffer.
        sender.join();
        if (!done) {
            state.SkipWithError("send failed");
            break;
        }
    }
    ::close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void plainPtyWrite(benchmark::State& state, qint64 bytes)
{
    nivra_test::UsbGadgetLine line;
    // The slave side plays the device. Raw mode, set below, keeps the terminal from translating or
    // echoing bytes, so the reader's count matches what was written; O_NOCTTY keeps it from
    // becoming the process's controlling terminal.
    const int slave = ::open(line.slave().toLatin1().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw;
    if (slave < 0 || ::tcgetattr(slave, &raw) != 0) {
        state.SkipWithError("no pty");
        return;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    for (auto _ : state) {
        // Needs its own thread: a pseudo-terminal buffers far less than the file, so the writer
        // blocks until the master side is read.
        std::thread writer([&] { writeAll(slave, bytes, false); });
        const bool done = PcEnd(line.master(), false).read(nullptr, bytes);
        if (!done)
            line.close(); // the writer's next write fails
        writer.join();
        if (!done) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(slave);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// Fixed rounds where one takes seconds; the pty moves some 70 MB/s.
constexpr int SESSION_ROUNDS = 2;
// Three rounds are 192 MiB, about three seconds at that rate.
constexpr int PTY_SCREENSHOT_ROUNDS = 3;
constexpr int PTY_SESSION_ROUNDS = 1;

// These names join three places: the registration, the keys of g_growth and the lookup of the
// ratios in main. A row and its baseline need the same round count, as main builds one suffix for
// both.
const char* const ENGINE_SCREENSHOT_TCP = "BM_EngineScreenshotDownload";
const char* const PLAIN_SCREENSHOT_TCP = "BM_PlainSocketSend";
const char* const ENGINE_SESSION_TCP = "BM_EngineSessionDownload";
const char* const PLAIN_SESSION_TCP = "BM_PlainSocketSendSession";
const char* const PLAIN_SESSION_TABLES_TCP = "BM_PlainSocketSendSessionTables";
const char* const ENGINE_SCREENSHOT_PTY = "BM_SerialScreenshotDownload";
const char* const PLAIN_SCREENSHOT_PTY = "BM_PlainPtyWrite";
const char* const ENGINE_SESSION_PTY = "BM_SerialSessionDownload";
const char* const PLAIN_SESSION_PTY = "BM_PlainPtyWriteSession";

void registerRows()
{
    // Captured by value below, because the library keeps the lambdas and runs them after this
    // function has returned.
    const qint64 session = sessionBytes();
    // Real time is used because much of the work happens on other threads, which the calling
    // thread's CPU time would miss. The registration is returned so that a fixed iteration count
    // can be chained to it.
    auto add = [](const char* name, auto row) {
        return benchmark::RegisterBenchmark(name, row)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add(ENGINE_SCREENSHOT_TCP, [](benchmark::State& state) {
        engineOverTcp(state, ENGINE_SCREENSHOT_TCP, g_engine->screenshotHandle, SCREENSHOT_SIZE);
    });
    add(PLAIN_SCREENSHOT_TCP, [](benchmark::State& state) { plainSocketSend(state, SCREENSHOT_SIZE); });
    add(ENGINE_SESSION_TCP, [session](benchmark::State& state) {
        engineOverTcp(state, ENGINE_SESSION_TCP, g_engine->sessionHandle, session);
    })->Iterations(SESSION_ROUNDS);
    add(PLAIN_SESSION_TCP, [session](benchmark::State& state) {
        plainSocketSend(state, session);
    })->Iterations(SESSION_ROUNDS);
    // The storage hands the sink one table at a time: the least the engine
    // can do is a send per table.
    add(PLAIN_SESSION_TABLES_TCP, [session](benchmark::State& state) {
        plainSocketSend(state, session, int(sizeof(session::TREND_TABLE)));
    })->Iterations(SESSION_ROUNDS);
    add(ENGINE_SCREENSHOT_PTY, [](benchmark::State& state) {
        engineOverPty(state, ENGINE_SCREENSHOT_PTY, g_engine->screenshotHandle, SCREENSHOT_SIZE);
    })->Iterations(PTY_SCREENSHOT_ROUNDS);
    add(PLAIN_SCREENSHOT_PTY, [](benchmark::State& state) {
        plainPtyWrite(state, SCREENSHOT_SIZE);
    })->Iterations(PTY_SCREENSHOT_ROUNDS);
    add(ENGINE_SESSION_PTY, [session](benchmark::State& state) {
        engineOverPty(state, ENGINE_SESSION_PTY, g_engine->sessionHandle, session);
    })->Iterations(PTY_SESSION_ROUNDS);
    add(PLAIN_SESSION_PTY, [session](benchmark::State& state) {
        plainPtyWrite(state, session);
    })->Iterations(PTY_SESSION_ROUNDS);
}

} // namespace

int main(int argc, char** argv)
{
    // Collects the arguments meant for the benchmark library, which would not know --records.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Matches only at the start of the argument; the number follows the 10 characters of the
        // prefix. --records=250000 gives 250000, while --records=50 or a value that is no number
        // gives the minimum of 1000.
        if (arg.rfind("--records=", 0) == 0)
            g_records = std::max<qint64>(1000, std::atoll(arg.c_str() + 10));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    // QCoreApplication keeps a reference to this count, so it must live as long as the
    // application. With 1 it sees only the program's name.
    int appArgc = 1;
    ::setenv("LOG4CPLUS_APPENDER", "NONE", 0);
    ::setenv("NIVRA_DATA_FREE_BYTES", "1099511627776", 1);
    QCoreApplication app(appArgc, argv);
    benchmark::Initialize(&restCount, rest.data());

    BenchRoot root(SCREENSHOT_SIZE + sessionBytes());
    std::printf("screenshot of %lld KiB; session of %lld trend records (%lld KiB)\n", SCREENSHOT_SIZE / 1024,
                static_cast<long long>(g_records), static_cast<long long>(sessionBytes() / 1024));
    {
        // The inner scope ends the engine before the root is removed and its files with it.
        Engine engine(root);
        g_engine = &engine;
        registerRows();
        nivra_bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // `rounds`: the row's fixed iterations, 0 when the library chose.
        auto ratio = [&reporter](const char* ours, const char* baseline, int rounds, const char* what) {
            // Must reproduce the names the library reports: 2 rounds give
            // "BM_EngineSessionDownload/iterations:2/real_time", and 0 gives
            // "BM_EngineScreenshotDownload/real_time".
            const std::string suffix =
                (rounds ? "/iterations:" + std::to_string(rounds) : std::string()) + "/real_time";
            reporter.printRatio(ours + suffix, baseline + suffix, what);
        };
        ratio(ENGINE_SCREENSHOT_TCP, PLAIN_SCREENSHOT_TCP, 0,
              "64 MiB screenshot through the engine / plain socket send");
        ratio(ENGINE_SESSION_TCP, PLAIN_SESSION_TCP, SESSION_ROUNDS, "Session through the engine / plain socket send");
        ratio(ENGINE_SESSION_TCP, PLAIN_SESSION_TABLES_TCP, SESSION_ROUNDS,
              "Session through the engine / plain socket send of a table at a time");
        ratio(ENGINE_SCREENSHOT_PTY, PLAIN_SCREENSHOT_PTY, PTY_SCREENSHOT_ROUNDS,
              "64 MiB screenshot through the serial line / plain pty writes");
        ratio(ENGINE_SESSION_PTY, PLAIN_SESSION_PTY, PTY_SESSION_ROUNDS,
              "Session through the serial line / plain pty writes");
        for (const auto& growth : g_growth)
            std::printf("%s: peak memory grew %ld KiB for a %lld KiB file\n", growth.first.c_str(),
                        growth.second.peakKiB, static_cast<long long>(growth.second.fileKiB));
        // Cleared before the engine is destroyed at the end of this scope, so that the pointer
        // never dangles.
        g_engine = nullptr;
    }
    benchmark::Shutdown();
    return nivra_bench::Goals::exitStatus();
}
