// The run's first process and, forked by it, the process 1 of the run's PID
// namespace, the off-device run's own init: scripts/run starts it through
// `unshare --pid --mount` (so that its first child is the namespace's
// process 1) and waits for it.
//
//   runinit PARENT_PID POWER_FD ROOT_SBIN start|reboot
//   runinit host-pid PID
//   runinit relay
//
// The first process lives in this computer's PID namespace: it dies with
// scripts/run (PARENT_PID), takes the stop (SIGTERM, SIGINT, SIGHUP, which
// no process inside the run can send it) and passes it on to process 1 on
// a socket that only the two of them hold, and keeps the stop's limit.
// Process 1 dies with the first process; it mounts the namespace's own
// /proc, shows the stand-ins of ROOT_SBIN over /sbin, runs runsvdir on
// $NIVRA_ROOT/etc/service (again when it ends of itself, as runit starts
// its stage 2 again), reaps the orphans and makes the reboots and
// power-offs asked for by a line "reboot CALL" or "poweroff CALL" on
// POWER_FD (the root's power FIFO, which scripts/run keeps open from one
// namespace to the next, so that nothing asked for between two is lost).
// A signal to process 1, from inside the namespace or from outside, is
// named and ignored, as runit's process 1 ignores one from inside. Its
// end goes in runit's order: the services' ordered stop (sim/runit/3);
// what else of the run still runs named once and ended while runit's log
// services still read; runit's own told to exit; SIGTERM and SIGKILL to
// whatever is left, and the end of process 1, on which the kernel ends
// the rest, nested namespaces included. An end that has not come 60 s
// after it began is cut short there by the first process, which process 1
// tells of every end it begins. "reboot" as the last argument says that a
// reboot made this namespace: what was asked for before it started is
// that reboot.
//
// Exit status (the first process passes process 1's on): 0 after a
// power-off, 1 when runsvdir ended of itself too often, 99 for a reboot,
// 143 after a stop.
//
// `host-pid PID` prints this computer's pid of the run's process PID (its
// namespace's pid), for the stages' lines. `relay` copies a log service's
// pipe to the run's output when its log folder cannot be used.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "linebudget.h"
#include "recentends.h"
#include "requestlines.h"
#include "runprocesses.h"

namespace {

using namespace runprocesses;

void say(const std::string& line)
{
    writeLine(STDOUT_FILENO, line);
}

constexpr int EXIT_POWER_OFF = 0;
constexpr int EXIT_RUNSVDIR_ENDED = 1;
constexpr int EXIT_REBOOT = 99;
constexpr int EXIT_STOP = 143;
// What still runs after the services' stop has this long to end on its
// SIGTERM before it is killed.
constexpr long LEFTOVER_GRACE_MS = 2000;
constexpr size_t CALL_CHARS = 1000;
// A run that has not ended this long after its stop was asked for is
// killed whole.
constexpr long STOP_LIMIT_MS = 60000;
// A first process stopped (by this computer's user) at the stop's limit is
// killed by the kernel this long after it, and the run with it.
constexpr long STOP_BACKSTOP_MS = 5000;
// runit's own have this long to end once told to exit.
constexpr long RUNIT_GRACE_MS = 2000;
// runsvdir is started again when it ends of itself, up to this many times
// within this window.
constexpr size_t RUNSVDIR_STARTS = 5;
constexpr long RUNSVDIR_WINDOW_MS = 60000;
// A line on the power FIFO with no byte for this long after its last ends
// there, cut short.
constexpr long LINE_QUIET_MS = 1000;
// Of the power FIFO's lines that are no request, this many are named
// within a window, the rest counted.
constexpr size_t FIFO_LINES_NAMED = 5;
constexpr long FIFO_WINDOW_MS = 10000;
// Signals to process 1 are named for this many senders and kinds, each
// once; the rest are counted.
constexpr size_t SIGNAL_SENDERS_NAMED = 8;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A signal to the process of PIDFD, never to one that took its pid since.
void pidfdSignal(int pidfd, int signal)
{
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// This computer's pid of the namespace's process PID, PID itself where
// it cannot be told.
pid_t hostPid(pid_t pid, const std::string& hostProc)
{
    const int pidfd = pidfdOpen(pid);
    const pid_t host = runprocesses::hostPid(pid, pidfd, hostProc);
    if (pidfd >= 0)
        close(pidfd);
    return host;
}

struct Process {
    pid_t pid;
    pid_t parent;
    char state;
};

// The processes that /proc lists (the namespace's own, once mounted).
std::vector<Process> listed()
{
    std::vector<Process> processes;
    DIR* dir = opendir("/proc");
    if (!dir)
        return processes;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        const std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = '?';
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
            continue;
        processes.push_back({static_cast<pid_t>(pid), static_cast<pid_t>(parent), state});
    }
    closedir(dir);
    return processes;
}

long elapsedMs(const timespec& since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

long nowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// TIMER set to go off once, AFTER_MS from now; disarmed for a negative one.
void arm(int timer, long afterMs)
{
    itimerspec at{};
    if (afterMs >= 0) {
        at.it_value.tv_sec = afterMs / 1000;
        at.it_value.tv_nsec = (afterMs % 1000) * 1000000 + 1;
    }
    timerfd_settime(timer, 0, &at, nullptr);
}

// What has gone off of a timer read, so that it is not seen again.
void drainTimer(int timer)
{
    uint64_t expirations;
    while (read(timer, &expirations, sizeof expirations) > 0) {
    }
}

// When process PID started, in clock ticks since the boot: with its pid,
// which of the processes that had that pid it is. 0 once it has ended.
unsigned long long startTime(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    unsigned long long started = 0;
    if (close != std::string::npos)
        std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &started);
    return started;
}


// The service folders that runsvdir runs: every folder below SERVICES.
std::vector<std::string> serviceFolders(const std::string& services)
{
    std::vector<std::string> folders;
    DIR* dir = opendir(services.c_str());
    if (!dir)
        return folders;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            folders.push_back(services + "/" + entry->d_name);
    closedir(dir);
    return folders;
}

// The processes that hold a lock on one of FILES, by /proc/locks: a runsv
// holds its service's supervise/lock for as long as it runs, also after
// the runsvdir that started it has ended.
std::set<pid_t> lockHolders(const std::vector<std::string>& files)
{
    std::set<std::string> locked;
    for (const std::string& file : files) {
        struct stat status;
        if (stat(file.c_str(), &status) != 0)
            continue;
        char id[64];
        std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(status.st_dev), minor(status.st_dev),
                      static_cast<unsigned long>(status.st_ino));
        locked.insert(id);
    }
    std::set<pid_t> holders;
    const std::string locks = readFile("/proc/locks", 1 << 20);
    size_t at = 0;
    while (at < locks.size()) {
        size_t next = locks.find('\n', at);
        if (next == std::string::npos)
            next = locks.size();
        // "N: FLOCK ADVISORY WRITE PID MAJOR:MINOR:INODE START END"; a
        // waiter's line has "->" after the number.
        char kind[32], mode[32], access[32], id[64];
        long pid = 0;
        const std::string line = locks.substr(at, next - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.find("->") == std::string::npos &&
            std::sscanf(line.c_str() + colon + 1, "%31s %31s %31s %ld %63s", kind, mode, access, &pid, id) == 5 &&
            pid > 0 && locked.count(id))
            holders.insert(static_cast<pid_t>(pid));
        at = next + 1;
    }
    return holders;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Whether every one of PIDFDS has ended, waiting for that until LIMIT_MS
// have passed since SINCE (on the monotonic clock) at the latest.
bool allEnded(const std::vector<int>& pidfds, const timespec& since, long limitMs)
{
    for (;;) {
        std::vector<pollfd> running;
        for (const int pidfd : pidfds)
            if (!ended(pidfd))
                running.push_back({pidfd, POLLIN, 0});
        if (running.empty())
            return true;
        const long left = limitMs - elapsedMs(since);
        if (left <= 0)
            return false;
        poll(running.data(), running.size(), static_cast<int>(left));
    }
}

class ProcessOne {
public:
    ProcessOne(int powerFd, int first, std::string rootSbin, bool afterReboot)
        : powerFd(powerFd), first(first), rootSbin(std::move(rootSbin)), afterReboot(afterReboot)
    {
    }
    int run();

private:
    void mountOwnProc();
    void showStandIns();
    pid_t start(const std::vector<std::string>& command, bool ownSession);
    void startRunsvdir();
    void reap();
    void readRequests();
    void take(const RequestLines::Line& line);
    void request(const std::string& line);
    void notARequest(const std::string& what, const std::string& text, size_t bytes);
    void tellCounted(long atMs);
    bool fromFirst();
    void signalled(const signalfd_siginfo& info);
    void tellSignals();
    void end(int status);
    void tellFirst();
    std::set<pid_t> runitProcesses(const std::vector<Process>& processes) const;
    void endTheRest();
    void endLeftovers();
    void endRunit();

    const int powerFd;
    // The socket to the first process: a byte from it is the stop, its end
    // the first process's; a byte to it, the status of an end begun.
    const int first;
    const std::string rootSbin;
    bool afterReboot;
    const std::string root = env("NIVRA_ROOT");
    const std::string services = root + "/etc/service";
    const bool inNamespace = env("RUN_NAMESPACE") == "pid" && getpid() == 1;
    bool ownProc = false;
    std::string hostProc;
    int signals = -1;
    RequestLines lines;
    // Goes off when a line under way on the power FIFO has had no byte for
    // LINE_QUIET_MS.
    int quiet = -1;
    LineBudget fifoLines{FIFO_LINES_NAMED, FIFO_WINDOW_MS};
    // Goes off when the window with lines counted unnamed ends.
    int fifoWindow = -1;
    // The signals to process 1 by kind and sender (its pid and its start,
    // 0 for one that had ended): its name, and how many came.
    std::map<std::tuple<int, pid_t, unsigned long long>, std::pair<std::string, size_t>> signalsSent;
    size_t signalsUnnamed = 0;
    pid_t runsvdir = 0;
    bool runsvdirStarted = false;
    RecentEnds runsvdirEnds{RUNSVDIR_WINDOW_MS};
    pid_t stage3 = 0;
    bool ending = false;
    bool stage3Done = false;
    int status = EXIT_STOP;
};

void ProcessOne::mountOwnProc()
{
    // This computer's /proc stays in reach below the root, for the pids the
    // run prints: a process's own pid there is this computer's.
    const std::string keep = root + "/var/lib/nivra-sim/host-proc";
    mkdir(keep.c_str(), 0700);
    const int dir = open(keep.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    const std::string target = "/proc/self/fd/" + std::to_string(dir);
    if (dir >= 0 && mount("/proc", target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0)
        hostProc = keep;
    else
        say("run: this computer's /proc could not be kept at " + keep + " (" + std::strerror(errno) +
            "): the run names its processes by its namespace's pids");
    if (dir >= 0)
        close(dir);
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0) {
        ownProc = true;
        if (!hostProc.empty())
            setenv("NIVRA_HOST_PROC", hostProc.c_str(), 1);
    } else {
        say(std::string("run: the run's namespace could not have a /proc of its own (") + std::strerror(errno) +
            "): it shows this computer's, and the stop names nothing left");
        hostProc.clear();
        unsetenv("NIVRA_HOST_PROC");
    }
}

void ProcessOne::showStandIns()
{
    // The tools by the instrument's full paths, as a package script calls
    // them.
    char hostSbin[PATH_MAX];
    if (!realpath("/sbin", hostSbin))
        std::strcpy(hostSbin, "/sbin");
    const std::string options = "lowerdir=" + rootSbin + ":" + hostSbin;
    if (mount("nivra-run", hostSbin, "overlay", 0, options.c_str()) != 0)
        say("run: /sbin could not show the stand-ins: a package script that calls /sbin/shutdown,"
            " /sbin/reboot or /sbin/sv by that path reaches this computer's own tool");
}

// Started with every signal at its default and none blocked.
pid_t ProcessOne::start(const std::vector<std::string>& command, bool ownSession)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ownSession)
        setsid();
    dup2(STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "run: %s could not be started: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

void ProcessOne::startRunsvdir()
{
    runsvdir = start({"runsvdir", "-P", services}, true);
    runsvdirStarted = true;
}

void ProcessOne::reap()
{
    int waitStatus;
    pid_t pid;
    while ((pid = waitpid(-1, &waitStatus, WNOHANG)) > 0) {
        if (pid == stage3)
            stage3Done = true;
        if (pid != runsvdir)
            continue;
        runsvdir = 0;
        if (ending)
            continue;
        // As runit starts its stage 2 again: the runsv processes of the
        // runsvdir that ended go on supervising their services.
        const std::string how = WIFEXITED(waitStatus) ? "exit status " + std::to_string(WEXITSTATUS(waitStatus))
                                                      : "signal " + std::to_string(WTERMSIG(waitStatus));
        if (runsvdirEnds.add(nowMs()) >= RUNSVDIR_STARTS) {
            say("run: runsvdir ended of itself (" + how + "), " + std::to_string(RUNSVDIR_STARTS) + " times within " +
                std::to_string(RUNSVDIR_WINDOW_MS / 1000) + " s: stopping the run");
            end(EXIT_RUNSVDIR_ENDED);
            continue;
        }
        startRunsvdir();
        say("run: runsvdir ended of itself (" + how + "): started again (runsvdir pid " +
            std::to_string(hostPid(runsvdir, hostProc)) + ")");
    }
}

// A line of the FIFO that is no request, named with its whole length while
// the window's budget lasts, counted after.
void ProcessOne::notARequest(const std::string& what, const std::string& text, size_t bytes)
{
    const long now = nowMs();
    tellCounted(now);
    if (!fifoLines.take(now, bytes)) {
        arm(fifoWindow, fifoLines.countedUntil() - now);
        return;
    }
    say("run: " + what + " on the power FIFO, dropped: \"" + printable(text, COMMAND_CHARS) + "\" (" +
        std::to_string(bytes) + " bytes)");
}

// The lines of the power FIFO counted unnamed, once their window has ended
// at AT_MS.
void ProcessOne::tellCounted(long atMs)
{
    size_t bytes = 0;
    const size_t lines = fifoLines.close(atMs, &bytes);
    if (lines > 0)
        say("run: " + std::to_string(lines) + " more lines on the power FIFO that were no request, dropped unnamed (" +
            std::to_string(bytes) + " bytes)");
}

void ProcessOne::request(const std::string& line)
{
    if (line.empty())
        return;
    if (line.rfind("reboot ", 0) == 0) {
        // One reboot for all asked for while one is pending or under way.
        if (ending || afterReboot)
            return;
        say("run: reboot asked for by " + printable(line.substr(7), CALL_CHARS) +
            ": stopping the services and starting them again");
        end(EXIT_REBOOT);
    } else if (line.rfind("poweroff ", 0) == 0) {
        if (ending && status != EXIT_REBOOT)
            return;
        say("run: power-off asked for by " + printable(line.substr(9), CALL_CHARS) + ": stopping");
        end(EXIT_POWER_OFF);
    } else {
        notARequest("a line that is no request", line, line.size());
    }
}

void ProcessOne::take(const RequestLines::Line& line)
{
    switch (line.kind) {
    case RequestLines::Line::Whole:
        request(line.text);
        break;
    case RequestLines::Line::TooLong:
        notARequest("a line too long to be a request", line.text, line.bytes);
        break;
    case RequestLines::Line::CutShort:
        notARequest("a line cut short", line.text, line.bytes);
        break;
    }
}

// The stand-ins write each request as one line in one write, with a
// newline before it: a line cut short before it, or one that is no
// request, ends there and never changes it. A line still under way when
// the FIFO is empty ends cut short if nothing more of it comes within
// LINE_QUIET_MS.
void ProcessOne::readRequests()
{
    char buffer[4096];
    ssize_t n;
    bool read = false;
    while ((n = ::read(powerFd, buffer, sizeof buffer)) > 0) {
        read = true;
        for (const RequestLines::Line& line : lines.feed(buffer, static_cast<size_t>(n)))
            take(line);
    }
    if (read)
        arm(quiet, lines.underWay() ? LINE_QUIET_MS : -1);
}

// What the first process says: whether it is still there.
bool ProcessOne::fromFirst()
{
    for (;;) {
        char byte;
        const ssize_t n = recv(first, &byte, 1, MSG_DONTWAIT);
        if (n > 0) {
            // The stop, from outside: Ctrl-C, SIGTERM or a hang-up of
            // scripts/run.
            end(EXIT_STOP);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// A signal to process 1 is never the stop (that comes from the first
// process), wherever it comes from: it is named once per kind and sender,
// by this computer's pid, and further ones are counted.
void ProcessOne::signalled(const signalfd_siginfo& info)
{
    const int signal = static_cast<int>(info.ssi_signo);
    const pid_t sender = static_cast<pid_t>(info.ssi_pid);
    // Without a /proc of its own, the namespace's pids are not to be
    // looked up in this computer's.
    const bool known = ownProc || !inNamespace;
    const int pidfd = sender != 0 && known ? pidfdOpen(sender) : -1;
    unsigned long long started = pidfd >= 0 ? startTime(sender) : 0;
    const auto seen = signalsSent.find(std::make_tuple(signal, sender, started));
    if (seen != signalsSent.end() || signalsSent.size() >= SIGNAL_SENDERS_NAMED) {
        if (pidfd >= 0)
            close(pidfd);
        if (seen != signalsSent.end())
            ++seen->second.second;
        else if (signalsUnnamed++ == 0)
            say("run: signals to the run's process 1 from more than " + std::to_string(SIGNAL_SENDERS_NAMED) +
                " senders and kinds: the rest are counted, not named");
        return;
    }
    std::string name;
    if (sender == 0) {
        name = "a sender with no pid in the run (outside the run, or inside it with a forged pid of 0)";
    } else {
        if (pidfd >= 0) {
            name = named(sender, pidfd, hostProc);
            close(pidfd);
        }
        const std::string pid = (inNamespace ? "the run's pid " : "pid ") + std::to_string(sender);
        if (name.empty()) {
            // It ended before it could be named (or as it was).
            name = known ? pid + ", which has ended" : pid;
            started = 0;
            const auto ended = signalsSent.find(std::make_tuple(signal, sender, started));
            if (ended != signalsSent.end()) {
                ++ended->second.second;
                return;
            }
        }
    }
    const auto key = std::make_tuple(signal, sender, started);
    signalsSent[key] = {name, 1};
    const std::string where = sender == 0 ? "" : inNamespace ? ", inside the run" : "";
    say(std::string("run: ") + signalName(signal) + " to the run's process 1 from " + name + where +
        ": ignored, as runit's process 1 does (the run stops from outside: Ctrl-C or SIGTERM to scripts/run,"
        " or a power-off); more of them from it are counted");
}

// How many of the signals named came in all, once, as the run ends.
void ProcessOne::tellSignals()
{
    for (const auto& [key, sent] : signalsSent)
        if (sent.second > 1)
            say(std::string("run: ") + signalName(std::get<0>(key)) + " to the run's process 1 from " + sent.first +
                ": " + std::to_string(sent.second) + " times in all, each ignored");
    if (signalsUnnamed > 0)
        say("run: " + std::to_string(signalsUnnamed) + " more signals to the run's process 1, ignored unnamed");
}

// The end STATUS: a reboot's becomes a stop's or a power-off's when one of
// those is asked for during it, never the other way round.
void ProcessOne::end(int endStatus)
{
    if (ending) {
        if (status == EXIT_REBOOT && endStatus != EXIT_REBOOT) {
            status = endStatus;
            tellFirst();
        }
        return;
    }
    ending = true;
    status = endStatus;
    tellFirst();
    if (runsvdirStarted)
        stage3 = start({"/bin/sh", env("RUN_TREE") + "/sim/runit/3"}, false);
}

// The first process keeps the stop's limit, for an end that process 1
// began too, and passes the end's status on should it cut the end short.
void ProcessOne::tellFirst()
{
    const char byte = static_cast<char>(status);
    send(first, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// runit's own: runsvdir, the runsv processes (by the service folders'
// locks they hold, also those of a runsvdir that ended) and what they run
// (the log services' svlogd), by what they are, not by their names.
std::set<pid_t> ProcessOne::runitProcesses(const std::vector<Process>& processes) const
{
    std::vector<std::string> locks;
    for (const std::string& folder : serviceFolders(services)) {
        locks.push_back(folder + "/supervise/lock");
        locks.push_back(folder + "/log/supervise/lock");
    }
    std::set<pid_t> runit = lockHolders(locks);
    if (runsvdir)
        runit.insert(runsvdir);
    for (int depth = 0; depth < 2; ++depth)
        for (const Process& process : processes)
            if (runit.count(process.parent))
                runit.insert(process.pid);
    return runit;
}

// What is still in the namespace once the services are down, named once
// each and ended while runit's log services still read (a leftover that
// writes to its service's log pipe is not ended by a SIGPIPE instead of
// its SIGTERM, and what it says is kept): SIGTERM and SIGCONT to each, a
// grace, SIGKILL to what is left of them.
void ProcessOne::endLeftovers()
{
    std::map<pid_t, int> leftovers;
    std::vector<Process> processes = listed();
    std::set<pid_t> runit = runitProcesses(processes);
    for (const Process& process : processes) {
        if (process.pid == 1 || process.state == 'Z' || runit.count(process.pid))
            continue;
        const int pidfd = pidfdOpen(process.pid);
        const std::string name = pidfd >= 0 ? named(process.pid, pidfd, hostProc) : "";
        if (name.empty()) {
            if (pidfd >= 0)
                close(pidfd);
            continue;
        }
        say("run: " + name + " still running after its service stopped: ended");
        leftovers[process.pid] = pidfd;
        // A stopped one takes its SIGTERM only once it is continued.
        pidfdSignal(pidfd, SIGTERM);
        pidfdSignal(pidfd, SIGCONT);
    }
    std::vector<int> pidfds;
    for (const auto& [pid, pidfd] : leftovers)
        pidfds.push_back(pidfd);
    timespec since;
    clock_gettime(CLOCK_MONOTONIC, &since);
    allEnded(pidfds, since, LEFTOVER_GRACE_MS);
    for (const auto& [pid, pidfd] : leftovers) {
        const std::string name = named(pid, pidfd, hostProc);
        if (!name.empty()) {
            say("run: " + name + " did not end on its SIGTERM: killed");
            pidfdSignal(pidfd, SIGKILL);
        }
        close(pidfd);
    }
    // What they started meanwhile, unnamed: it was no process of the
    // run's when the stop looked.
    processes = listed();
    runit = runitProcesses(processes);
    for (const Process& process : processes)
        if (process.pid != 1 && process.state != 'Z' && !runit.count(process.pid))
            kill(process.pid, SIGKILL);
    reap();
}

// runit's own, last, as runit's stage 3 ends them: every runsv told to
// exit (each ends once its service is down, its log service having read
// all), runsvdir ended.
void ProcessOne::endRunit()
{
    const std::vector<Process> processes = listed();
    std::vector<int> pidfds;
    for (const pid_t pid : runitProcesses(processes)) {
        const int pidfd = pidfdOpen(pid);
        if (pidfd >= 0)
            pidfds.push_back(pidfd);
    }
    for (const std::string& folder : serviceFolders(services)) {
        const int control = open((folder + "/supervise/control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (control < 0)
            continue;
        if (write(control, "x", 1) != 1)
            say("run: runsv of " + folder + " could not be told to exit: " + std::strerror(errno));
        close(control);
    }
    if (runsvdir)
        kill(runsvdir, SIGTERM);
    timespec since;
    clock_gettime(CLOCK_MONOTONIC, &since);
    allEnded(pidfds, since, RUNIT_GRACE_MS);
    reap();
    for (const int pidfd : pidfds)
        close(pidfd);
}

// Once the services are down: what the run left, then runit's own, then
// whatever is still there, as the kernel ends a machine's last processes.
void ProcessOne::endTheRest()
{
    if (!ownProc) {
        // Nothing names what is left: every process of the namespace has
        // its SIGTERM, a grace, and its SIGKILL.
        kill(-1, SIGTERM);
        kill(-1, SIGCONT);
        timespec since;
        clock_gettime(CLOCK_MONOTONIC, &since);
        while ((waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD) && elapsedMs(since) < LEFTOVER_GRACE_MS) {
            pollfd child{signals, POLLIN, 0};
            if (poll(&child, 1, 100) > 0) {
                signalfd_siginfo info;
                while (read(signals, &info, sizeof info) == sizeof info) {
                }
            }
        }
        kill(-1, SIGKILL);
        return;
    }
    endLeftovers();
    endRunit();
    std::vector<int> pidfds;
    for (const Process& process : listed()) {
        if (process.pid == 1 || process.state == 'Z')
            continue;
        const int pidfd = pidfdOpen(process.pid);
        if (pidfd >= 0)
            pidfds.push_back(pidfd);
    }
    if (!pidfds.empty()) {
        kill(-1, SIGTERM);
        kill(-1, SIGCONT);
        timespec since;
        clock_gettime(CLOCK_MONOTONIC, &since);
        allEnded(pidfds, since, RUNIT_GRACE_MS);
    }
    for (const int pidfd : pidfds)
        close(pidfd);
    kill(-1, SIGKILL);
    reap();
}

int ProcessOne::run()
{
    if (inNamespace) {
        mountOwnProc();
        showStandIns();
    } else {
        // Without a PID namespace of its own, nothing tells the run's
        // processes from this computer's: the orphans come here all the
        // same, and the end signals none but runit.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&handled, signal);
    signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    quiet = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    fifoWindow = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    fcntl(powerFd, F_SETFD, FD_CLOEXEC);
    fcntl(powerFd, F_SETFL, fcntl(powerFd, F_GETFL) | O_NONBLOCK);
    // What was asked for before this namespace started is the reboot that
    // started it, or a power-off that ends it.
    readRequests();
    afterReboot = false;
    if (!ending) {
        startRunsvdir();
        say("run: runit supervises the services in " + services + " (runsvdir pid " +
            std::to_string(hostPid(runsvdir, hostProc)) + "): " + root + "/sbin/sv status " + services +
            "/*, " + root + "/sbin/sv restart meltra");
    }
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {signals, powerFd, first, quiet, fifoWindow}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
    while (!(ending && (stage3Done || stage3 <= 0))) {
        epoll_event events[5];
        const int n = epoll_wait(poller, events, 5, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == powerFd) {
                readRequests();
            } else if (fd == first) {
                if (!fromFirst()) {
                    // The first process is gone: the kernel ends the rest
                    // with process 1.
                    if (!inNamespace && runsvdir)
                        kill(runsvdir, SIGKILL);
                    return status;
                }
            } else if (fd == quiet) {
                drainTimer(quiet);
                for (const RequestLines::Line& line : lines.quiet())
                    take(line);
            } else if (fd == fifoWindow) {
                drainTimer(fifoWindow);
                tellCounted(nowMs());
            } else {
                signalfd_siginfo info;
                while (read(signals, &info, sizeof info) == sizeof info)
                    if (info.ssi_signo != SIGCHLD)
                        signalled(info);
                reap();
            }
        }
    }
    // The requests of the stop are read: those that change it too.
    readRequests();
    tellCounted(std::numeric_limits<long>::max());
    tellSignals();
    if (inNamespace) {
        endTheRest();
    } else if (runsvdir) {
        // runsvdir passes a hang-up on to its runsv processes as SIGTERM;
        // each ends with its svlogd once its service is down.
        kill(runsvdir, SIGHUP);
    }
    return status;
}

// The first process's wait for the end of process 1 (ONE, which holds the
// other end of the socket FIRST), in this computer's PID namespace, where
// no process of the run can signal it: a SIGTERM, SIGINT or SIGHUP (as
// scripts/run passes its stop on) is the stop, passed on to process 1 as
// a byte on FIRST. From the stop, or from the first end that process 1
// says it began (a reboot, a power-off), the run has STOP_LIMIT_MS to end,
// whatever state process 1 and the rest are in: then process 1 is killed,
// and the kernel ends the rest with it.
int awaitProcessOne(pid_t one, int first, const sigset_t& handled)
{
    const int signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    const int limit = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // Should this process be stopped when the limit comes, the kernel's
    // own timer kills it a little later, and process 1 dies with it.
    timer_t backstop;
    sigevent killed{};
    killed.sigev_notify = SIGEV_SIGNAL;
    killed.sigev_signo = SIGKILL;
    const bool backstopMade = timer_create(CLOCK_MONOTONIC, &killed, &backstop) == 0;
    bool limitArmed = false;
    bool stopAsked = false;
    bool limitReached = false;
    // The end's status that process 1 last told, -1 before it told one.
    int told = -1;
    const auto armLimit = [&] {
        if (limitArmed)
            return;
        limitArmed = true;
        arm(limit, STOP_LIMIT_MS);
        if (backstopMade) {
            const itimerspec at{{0, 0}, {(STOP_LIMIT_MS + STOP_BACKSTOP_MS) / 1000, 0}};
            timer_settime(backstop, 0, &at, nullptr);
        }
    };
    bool firstOpen = true;
    for (;;) {
        pollfd waits[] = {{signals, POLLIN, 0}, {limit, POLLIN, 0}, {firstOpen ? first : -1, POLLIN, 0}};
        if (poll(waits, 3, -1) < 0)
            continue;
        if (waits[2].revents) {
            unsigned char byte;
            ssize_t n;
            while ((n = recv(first, &byte, 1, MSG_DONTWAIT)) > 0) {
                told = byte;
                armLimit();
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                firstOpen = false;
        }
        if (waits[1].revents) {
            drainTimer(limit);
            if (!limitReached) {
                say("run: the run did not stop within " + std::to_string(STOP_LIMIT_MS / 1000) +
                    " s of its stop: killed");
                kill(one, SIGKILL);
                limitReached = true;
            }
        }
        signalfd_siginfo info;
        while (read(signals, &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGCHLD || stopAsked)
                continue;
            stopAsked = true;
            const char stop = 's';
            send(first, &stop, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            armLimit();
        }
        int waitStatus;
        if (waitpid(one, &waitStatus, WNOHANG) == one) {
            if (limitReached)
                // What process 1 was ending for, a stop's taking the place
                // of a reboot's.
                return told < 0 || (stopAsked && told == EXIT_REBOOT) ? EXIT_STOP : told;
            return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
        }
    }
}

// scripts/run's child, in this computer's PID namespace: it forks process
// 1 and waits for it.
int firstProcess(pid_t parent, int powerFd, const std::string& rootSbin, bool afterReboot)
{
    // Set before the look at the parent, so that no moment is left in
    // which the parent could end unseen.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return 1;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&handled, signal);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    // The stop reaches process 1 on a socket that only these two hold: a
    // process of the run can neither send on it nor take from it what was
    // sent (a socket, unlike a pipe, cannot be opened again through
    // /proc/PID/fd), and its end tells process 1 that this process ended:
    // its parent is outside its namespace, where getppid() does not reach.
    int link[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0)
        return 1;
    const pid_t one = fork();
    if (one < 0)
        return 1;
    if (one == 0) {
        close(link[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        pollfd gone{link[1], POLLRDHUP, 0};
        if (poll(&gone, 1, 0) > 0 && (gone.revents & (POLLHUP | POLLRDHUP)))
            _exit(1);
        _exit(ProcessOne(powerFd, link[1], rootSbin, afterReboot).run());
    }
    close(link[1]);
    return awaitProcessOne(one, link[0], handled);
}

// What a log service runs when its folder cannot be used: its service's
// console output, whole, on the run's output. runsv hands it the pipe in
// non-blocking mode, so it waits for the pipe to be readable.
int relay()
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return 1;
            pollfd readable{STDIN_FILENO, POLLIN, 0};
            poll(&readable, 1, -1);
            continue;
        }
        size_t done = 0;
        while (done < static_cast<size_t>(n)) {
            const ssize_t written = write(STDERR_FILENO, buffer + done, static_cast<size_t>(n) - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN) {
                pollfd writable{STDERR_FILENO, POLLOUT, 0};
                poll(&writable, 1, -1);
                continue;
            }
            if (written <= 0)
                return 1;
            done += static_cast<size_t>(written);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "relay") == 0)
        return relay();
    if (argc == 3 && std::strcmp(argv[1], "host-pid") == 0) {
        std::printf("%d\n", static_cast<int>(hostPid(std::atoi(argv[2]), env("NIVRA_HOST_PROC"))));
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: runinit PARENT_PID POWER_FD ROOT_SBIN start|reboot | runinit host-pid PID"
                             " | runinit relay\n");
        return 2;
    }
    return firstProcess(std::atoi(argv[1]), std::atoi(argv[2]), argv[3], std::strcmp(argv[4], "reboot") == 0);
}
