#include "processone.h"

#include "runclock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace runprocesses;
using namespace runclock;

namespace {

// The processes that /proc lists (the namespace's own, once mounted).
std::vector<ProcessOne::Process> listed()
{
    std::vector<ProcessOne::Process> processes;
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


} // namespace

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
    if (ownSession)
        setsid();
    dup2(STDOUT_FILENO, STDERR_FILENO);
    execUnblocked(command);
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
        unsigned char byte;
        const ssize_t n = recv(first, &byte, 1, MSG_DONTWAIT);
        if (n > 0 && byte == static_cast<unsigned char>(STOP_BYTE)) {
            // The stop, from outside: Ctrl-C, SIGTERM or a hang-up of
            // scripts/run.
            end(EXIT_STOP);
            continue;
        }
        if (n > 0) {
            // Only what holds this socket, by tracing this process, can
            // send anything else.
            if (strangeBytes++ == 0)
                say("run: a byte on the stop's socket that is no stop (" + std::to_string(byte) +
                    "): ignored; more of them are counted");
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// A signal to process 1 is never the stop (that comes from the first
// process), wherever it comes from: it is named once per kind and sender,
// by this computer's pid, and further ones are counted. A sender is named
// by its pid only where the kernel gave that pid (kill, tkill); a queued
// signal (sigqueue, rt_sigqueueinfo) carries a pid of its sender's
// choosing, which is said to be claimed and looked up nowhere.
void ProcessOne::signalled(const signalfd_siginfo& info)
{
    const int signal = static_cast<int>(info.ssi_signo);
    const int code = info.ssi_code;
    const bool vouched = code == SI_USER || code == SI_TKILL;
    const pid_t sender = static_cast<pid_t>(info.ssi_pid);
    // Without a /proc of its own, the namespace's pids are not to be
    // looked up in this computer's.
    const bool known = ownProc || !inNamespace;
    const int pidfd = vouched && sender != 0 && known ? pidfdOpen(sender) : -1;
    // A claim, or the kernel's own, is told apart from every sender by a
    // start that no process has.
    unsigned long long started =
        !vouched ? (code > 0 ? CLAIMED_START - 1 : CLAIMED_START) : pidfd >= 0 ? startTime(sender) : 0;
    const pid_t keyPid = !vouched && code > 0 ? 0 : sender;
    const auto seen = signalsSent.find(std::make_tuple(signal, keyPid, started));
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
    std::string where;
    if (!vouched && code > 0) {
        name = "the kernel";
    } else if (!vouched) {
        name = "a sender that queued it with a claimed pid of " + std::to_string(sender) +
               " (a queued signal's pid is its sender's word, not the kernel's)";
    } else if (sender == 0) {
        name = "a sender outside the run (it has no pid in the run)";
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
        where = inNamespace ? ", inside the run" : "";
    }
    const auto key = std::make_tuple(signal, keyPid, started);
    signalsSent[key] = {name, 1};
    say(std::string("run: ") + signalName(signal) + " to the run's process 1 from " + name + where +
        ": ignored, as runit's process 1 does (the run stops from outside: Ctrl-C or SIGTERM to scripts/run,"
        " or a power-off); more of them from it are counted");
}

// How many of the signals named came in all, once, as the run ends.
void ProcessOne::tellSignals()
{
    if (strangeBytes > 1)
        say("run: " + std::to_string(strangeBytes) + " bytes on the stop's socket that were no stop, each ignored");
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
    // started it, or a power-off that ends it; a stop passed on by now ends
    // it before runit starts anything.
    readRequests();
    fromFirst();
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
                // The first process has ended: its parent-death signal
                // (SIGKILL) ends this process, and with it the kernel the
                // rest of the namespace. Its end is watched no longer, so
                // that it does not wake the loop again.
                if (!fromFirst())
                    epoll_ctl(poller, EPOLL_CTL_DEL, first, nullptr);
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
