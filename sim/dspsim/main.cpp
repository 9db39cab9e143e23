// dspsim: stands for the DSP board at the far end of meltra's serial link.
//
//   dspsim [--port PATH] [--control PATH] [--tokens PATH] [--seed N]
//          [--live-ms N] [--silent] [--delay-ms N] [--wrong-txn]
//          [--bad-crc N] [--split] [--join] [--clock S:US]
//          [--mute-until-reset] [--reset-line PATH]
//
// It prints "request ID transaction T" for each request and "clock set S US"
// for each time the clock is set. It opens a pty, links its slave at PATH (default $NIVRA_ROOT/dev/ttyS2),
// answers every request, sends live-data events at the live interval of its
// configuration (or every --live-ms; 0 turns them off), sends trend and demand
// records at the intervals of its configuration, each period counted from
// the configuration's time stamp ("logging trend T demand D from S US" is
// printed when a configuration is set), and counts the FE ED /
// DE AD tokens that come back. The board's reset line is the value file of
// GPIO 48 in the fake sysfs tree (or --reset-line PATH): every write to it
// is a reset pulse or a hold for flashing, and the board counts as booted
// again once the line reads 1 after such a write. Faults can be switched at start or at run time
// through the control FIFO (default PATH.ctl), one command a line:
//   silent 0|1        stop answering requests
//   mute-until-reset 0|1  stop answering until the reset line was pulsed
//   clock S US        report S seconds (since 2000) and US microseconds,
//                     valid or not, until meltra sets the clock
//   delay MS          answer MS milliseconds late
//   wrong-txn 0|1     answer with a different transaction id
//   bad-crc N         corrupt the CRC of the next N frames
//   garbage N         write N bytes that cannot start a frame
//   split 0|1         write every frame in two parts, 50 ms apart
//   join 0|1          write frames two at a time in one write
//   hold 0|1          keep every frame back, in order, until hold 0 (a
//                     stalled line); "held trend" or "held demand" is
//                     printed for each record kept back
//   live MS           live-event interval (0: off)
//   send live|trend|demand|probe   one event now
//   event ID          an event frame of identifier ID with a zero payload
//   raw HEX           these bytes as they are
//   quit
// The token counts are rewritten to the tokens file (default PATH.tokens) as
// "ack N", "nack N", "requests N" lines whenever they change.

#include "dspsim/simanswers.h"
#include "dspsim/simlink.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace dspsim;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Faults
{
    bool silent = false;
    bool muteUntilReset = false;
    int delayMs = 0;
    bool wrongTransaction = false;
    int badCrc = 0;
    bool split = false;
    bool join = false;
    bool hold = false;
};

struct Pending
{
    int64_t due;
    Bytes bytes;
};

class Simulator
{
public:
    Simulator(int master, uint32_t seed, std::string tokensPath)
        : m_master(master), m_state(seed), m_tokensPath(std::move(tokensPath))
    {
        writeTokens();
    }

    Faults faults;
    int liveMs = -1; // -1: from the configuration

    void onReadable()
    {
        char chunk[512];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof(chunk));
            if (n <= 0)
                break;
            m_reader.feed(chunk, size_t(n));
        }
        Request request;
        while (m_reader.next(request)) {
            ++m_requests;
            std::printf("request %u transaction %u\n", request.messageId, request.transactionId);
            uint32_t responseId = 0;
            Bytes payload;
            if (!faults.silent && !faults.muteUntilReset && m_state.answer(request, responseId, payload)) {
                const uint32_t transaction = faults.wrongTransaction ? request.transactionId + 1000u
                                                                     : request.transactionId;
                queueFrame(buildFrame(responseId, transaction, payload), faults.delayMs);
            }
        }
        writeTokens();
        std::fflush(stdout);
    }

    void pinClock(uint32_t seconds, uint32_t microseconds) { m_state.pinClock({seconds, microseconds}); }

    // A write to the reset line; `level` is what it reads now.
    void onResetLine(char level)
    {
        std::printf("reset line %c\n", level);
        if (level == '1' && faults.muteUntilReset) {
            faults.muteUntilReset = false;
            std::printf("booted after reset\n");
        }
        std::fflush(stdout);
    }

    void sendEvent(const std::string& which)
    {
        if (which == "live")
            queueFrame(buildFrame(1, 0, m_state.liveEvent(m_sample++)), 0);
        else if (which == "trend")
            queueFrame(buildFrame(4, 0, m_state.trendEvent(m_sample++)), 0);
        else if (which == "demand")
            queueFrame(buildFrame(5, 0, m_state.demandEvent(m_sample++)), 0);
        else if (which == "probe")
            queueFrame(buildFrame(7, 0, m_state.probeEvent()), 0);
    }

    void command(const std::string& line)
    {
        std::istringstream in(line);
        std::string word;
        in >> word;
        long value = 0;
        if (word == "silent" && in >> value)
            faults.silent = value != 0;
        else if (word == "mute-until-reset" && in >> value)
            faults.muteUntilReset = value != 0;
        else if (word == "clock" && in >> value) {
            long microseconds = 0;
            in >> microseconds;
            pinClock(uint32_t(value), uint32_t(microseconds));
        } else if (word == "delay" && in >> value)
            faults.delayMs = int(value);
        else if (word == "wrong-txn" && in >> value)
            faults.wrongTransaction = value != 0;
        else if (word == "bad-crc" && in >> value)
            faults.badCrc = int(value);
        else if (word == "split" && in >> value)
            faults.split = value != 0;
        else if (word == "join" && in >> value)
            faults.join = value != 0;
        else if (word == "hold" && in >> value)
            faults.hold = value != 0;
        else if (word == "live" && in >> value)
            liveMs = int(value);
        else if (word == "garbage" && in >> value)
            queueRaw(Bytes(size_t(value), '\x55'), 0);
        else if (word == "send" && in >> word)
            sendEvent(word);
        else if (word == "event" && in >> value)
            queueFrame(buildFrame(uint32_t(value), 0, Bytes(size_t(std::max(0, payloadSize(uint32_t(value)))), '\0')), 0);
        else if (word == "raw" && in >> word) {
            Bytes raw;
            for (size_t i = 0; i + 1 < word.size(); i += 2)
                raw += char(std::strtol(word.substr(i, 2).c_str(), nullptr, 16));
            queueRaw(raw, 0);
        } else if (word == "quit")
            g_stop = 1;
        else if (!word.empty())
            std::fprintf(stderr, "dspsim: unknown command: %s\n", line.c_str());
        std::printf("done %s\n", line.c_str());
        std::fflush(stdout);
    }

    // Milliseconds until the next thing to do.
    int tick()
    {
        const int64_t now = nowMs();
        const int interval = liveMs >= 0 ? liveMs : m_state.liveIntervalMs();
        if (interval > 0) {
            if (m_nextLive == 0)
                m_nextLive = now + interval;
            if (now >= m_nextLive) {
                sendEvent("live");
                m_nextLive = now + interval;
            }
        } else {
            m_nextLive = 0;
        }
        // Records of the logging configuration; a silent board logs no more.
        Bytes record;
        while (m_state.dueTrendRecord(record))
            if (!faults.silent && !faults.muteUntilReset)
                queueRecord(4, record, "trend");
        while (m_state.dueDemandRecord(record))
            if (!faults.silent && !faults.muteUntilReset)
                queueRecord(5, record, "demand");
        // A held frame of a join goes out alone when no partner comes.
        if (!m_held.empty() && now - m_heldSince > 200) {
            queueRaw(m_held, 0);
            m_held.clear();
        }
        int wait = 500;
        while (!faults.hold && !m_out.empty() && m_out.front().due <= now && writeAll(m_out.front().bytes))
            m_out.pop_front();
        if (!faults.hold && !m_out.empty())
            wait = std::min<int64_t>(wait, m_out.front().due - now);
        if (m_nextLive)
            wait = std::min<int64_t>(wait, m_nextLive - now);
        if (!m_held.empty())
            wait = std::min(wait, 50);
        const int64_t recordWait = m_state.msUntilNextRecord();
        if (recordWait >= 0)
            wait = int(std::min<int64_t>(wait, recordWait));
        return std::max(wait, 1);
    }

private:
    void queueRecord(uint32_t id, const Bytes& record, const char* kind)
    {
        queueFrame(buildFrame(id, 0, record), 0);
        if (faults.hold) {
            std::printf("held %s\n", kind);
            std::fflush(stdout);
        }
    }

    void queueFrame(Bytes frame, int delayMs)
    {
        if (faults.badCrc > 0) {
            frame.back() = char(frame.back() ^ 0x5A);
            --faults.badCrc;
        }
        if (faults.join) {
            if (m_held.empty()) {
                m_held = frame;
                m_heldSince = nowMs();
                return;
            }
            frame = m_held + frame;
            m_held.clear();
        }
        if (faults.split && frame.size() > 1) {
            const size_t half = frame.size() / 2;
            queueRaw(frame.substr(0, half), delayMs);
            queueRaw(frame.substr(half), delayMs + 50);
            return;
        }
        queueRaw(frame, delayMs);
    }

    void queueRaw(const Bytes& bytes, int delayMs)
    {
        const int64_t due = nowMs() + delayMs;
        // Keep the line's order: nothing overtakes what is already queued.
        const int64_t last = m_out.empty() ? due : std::max(due, m_out.back().due);
        m_out.push_back({last, bytes});
    }

    // False when told to stop halfway: a line that nobody reads any more
    // (meltra stopped or gone) must not keep the simulator from ending.
    bool writeAll(const Bytes& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            if (g_stop)
                return false;
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p = {m_master, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                break;
            }
        }
        return true;
    }

    void writeTokens()
    {
        if (m_tokensPath.empty())
            return;
        const std::string temporary = m_tokensPath + ".tmp";
        if (FILE* f = std::fopen(temporary.c_str(), "w")) {
            std::fprintf(f, "ack %u\nnack %u\nrequests %u\n", m_reader.acks, m_reader.nacks, m_requests);
            std::fclose(f);
            std::rename(temporary.c_str(), m_tokensPath.c_str());
        }
    }

    int m_master;
    DspState m_state;
    LinkReader m_reader;
    std::string m_tokensPath;
    std::deque<Pending> m_out;
    Bytes m_held;
    int64_t m_heldSince = 0;
    int64_t m_nextLive = 0;
    uint32_t m_sample = 0;
    unsigned m_requests = 0;
};

void makeParents(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
}

} // namespace

int main(int argc, char** argv)
{
    const char* root = std::getenv("NIVRA_ROOT");
    std::string port = std::string(root ? root : "") + "/dev/ttyS2";
    std::string control, tokens;
    uint32_t seed = 1;
    Faults faults;
    int liveMs = -1;
    std::string resetLine = std::string(root ? root : "") + "/sys/class/gpio/gpio48/value";
    bool pinClock = false;
    uint32_t pinnedSeconds = 0, pinnedMicroseconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--port") port = value();
        else if (arg == "--control") control = value();
        else if (arg == "--tokens") tokens = value();
        else if (arg == "--seed") seed = uint32_t(std::strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--live-ms") liveMs = std::atoi(value().c_str());
        else if (arg == "--silent") faults.silent = true;
        else if (arg == "--mute-until-reset") faults.muteUntilReset = true;
        else if (arg == "--reset-line") resetLine = value();
        else if (arg == "--clock") {
            const std::string text = value();
            pinClock = true;
            pinnedSeconds = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
            const size_t colon = text.find(':');
            pinnedMicroseconds = colon == std::string::npos ? 0u : uint32_t(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
        }
        else if (arg == "--delay-ms") faults.delayMs = std::atoi(value().c_str());
        else if (arg == "--wrong-txn") faults.wrongTransaction = true;
        else if (arg == "--bad-crc") faults.badCrc = std::atoi(value().c_str());
        else if (arg == "--split") faults.split = true;
        else if (arg == "--join") faults.join = true;
        else {
            std::fprintf(stderr, "dspsim: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (control.empty())
        control = port + ".ctl";
    if (tokens.empty())
        tokens = port + ".tokens";

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("dspsim: pty");
        return 1;
    }
    const std::string slave = ::ptsname(master);
    // Hold the slave open ourselves, raw: without it the master reports a
    // hang-up until meltra opens the line, and echo would loop our frames back.
    const int slaveHold = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios raw;
    ::tcgetattr(slaveHold, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slaveHold, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    makeParents(port);
    ::unlink(port.c_str());
    if (::symlink(slave.c_str(), port.c_str()) != 0) {
        std::perror("dspsim: symlink");
        return 1;
    }
    ::unlink(control.c_str());
    if (::mkfifo(control.c_str(), 0600) != 0) {
        std::perror("dspsim: control fifo");
        return 1;
    }
    // Read-write, so the FIFO never reports end of file between writers.
    const int controlFd = ::open(control.c_str(), O_RDWR | O_NONBLOCK);

    // Without SA_RESTART: a write blocked on a full standard output gives up
    // on the signal instead of holding the simulator past it.
    struct sigaction stop = {};
    stop.sa_handler = onSignal;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The reset line is watched when it exists; without it a board that waits
    // for a reset stays mute.
    const int resetWatch = ::inotify_init1(IN_NONBLOCK);
    if (resetWatch >= 0 && ::inotify_add_watch(resetWatch, resetLine.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0)
        std::fprintf(stderr, "dspsim: reset line %s not watched: %s\n", resetLine.c_str(), std::strerror(errno));

    Simulator sim(master, seed, tokens);
    sim.faults = faults;
    sim.liveMs = liveMs;
    if (pinClock)
        sim.pinClock(pinnedSeconds, pinnedMicroseconds);
    std::printf("dspsim ready %s -> %s\n", port.c_str(), slave.c_str());
    std::fflush(stdout);

    std::string controlLine;
    while (!g_stop) {
        const int wait = sim.tick();
        pollfd fds[3] = {{master, POLLIN, 0}, {controlFd, POLLIN, 0}, {resetWatch, POLLIN, 0}};
        if (::poll(fds, 3, wait) < 0 && errno != EINTR)
            break;
        if (fds[2].revents & POLLIN) {
            // Several writes may arrive as one notification: what counts is
            // the level the line holds now.
            char events[4096];
            while (::read(resetWatch, events, sizeof(events)) > 0) {
            }
            char level = '?';
            if (FILE* f = std::fopen(resetLine.c_str(), "r")) {
                level = char(std::fgetc(f));
                std::fclose(f);
            }
            sim.onResetLine(level);
        }
        if (fds[0].revents & POLLIN)
            sim.onReadable();
        if (fds[1].revents & POLLIN) {
            char chunk[256];
            const ssize_t n = ::read(controlFd, chunk, sizeof(chunk));
            if (n > 0)
                controlLine.append(chunk, size_t(n));
            for (size_t nl; (nl = controlLine.find('\n')) != std::string::npos;) {
                sim.command(controlLine.substr(0, nl));
                controlLine.erase(0, nl + 1);
            }
        }
    }
    ::unlink(port.c_str());
    ::unlink(control.c_str());
    ::close(controlFd);
    if (resetWatch >= 0)
        ::close(resetWatch);
    ::close(slaveHold);
    ::close(master);
    return 0;
}
