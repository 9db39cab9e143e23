// The run's first process and, forked by it, the process 1 of the run's PID
// namespace, the off-device run's own init: scripts/run starts it through
// `unshare --pid --mount` (so that its first child is the namespace's
// process 1) and waits for it.
//
//   runinit PARENT_PID POWER_FD ROOT_SBIN start|reboot
//   runinit host-pid PID
//   runinit clock PARENT_PID SECONDS
//   runinit relay
//
// The first process lives in this computer's PID namespace: it dies with
// scripts/run (PARENT_PID) and passes a stop (SIGTERM, SIGINT, SIGHUP) on
// to process 1. Process 1 dies with the first process; it mounts the
// namespace's own /proc, shows the stand-ins of ROOT_SBIN over /sbin,
// runs runsvdir on $NIVRA_ROOT/etc/service (again when it ends of itself,
// as runit starts its stage 2 again), reaps the orphans and makes the
// reboots and power-offs asked for by a line "reboot CALL" or "poweroff
// CALL" on POWER_FD (the root's power FIFO, which scripts/run keeps open
// from one namespace to the next, so that nothing asked for between two
// is lost). A signal from inside the namespace is named and ignored, as
// runit's process 1 ignores it. Its end goes in runit's order: the
// services' ordered stop (sim/runit/3); what else of the run still runs
// named once and ended while runit's log services still read; runit's own
// told to exit; SIGTERM and SIGKILL to whatever is left, and the end of
// process 1, on which the kernel ends the rest, nested namespaces
// included. An end that has not come 60 s after it began is cut short
// there. "reboot" as the last argument says that a reboot made this
// namespace: what was asked for before it started is that reboot.
//
// Exit status (the first process passes process 1's on): 0 after a
// power-off, 1 when runsvdir ended of itself too often, 99 for a reboot,
// 143 after a stop.
//
// `host-pid PID` prints this computer's pid of the run's process PID (its
// namespace's pid), for the stages' lines. `clock` is scripts/run's clock
// for its stop's limit; `relay` copies a log service's pipe to the run's
// output when its log folder cannot be used.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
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
#include <map>
#include <set>
#include <string>
#include <vector>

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
// runit's own have this long to end once told to exit.
constexpr long RUNIT_GRACE_MS = 2000;
// runsvdir is started again when it ends of itself, up to this many times
// within this window.
constexpr size_t RUNSVDIR_STARTS = 5;
constexpr long RUNSVDIR_WINDOW_MS = 60000;
// No request is longer (the stand-ins write one in a single write, which a
// FIFO keeps whole up to PIPE_BUF).
constexpr size_t REQUEST_BYTES = 4096;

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
    ProcessOne(int powerFd, std::string rootSbin, bool afterReboot)
        : powerFd(powerFd), rootSbin(std::move(rootSbin)), afterReboot(afterReboot)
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
    void request(const std::string& line);
    void notARequest(const std::string& what, const std::string& text);
    void signalled(const signalfd_siginfo& info);
    void end(int status);
    std::set<pid_t> runitProcesses(const std::vector<Process>& processes) const;
    void endTheRest();
    void endLeftovers();
    void endRunit();

    const int powerFd;
    const std::string rootSbin;
    bool afterReboot;
    const std::string root = env("NIVRA_ROOT");
    const std::string services = root + "/etc/service";
    const bool inNamespace = env("RUN_NAMESPACE") == "pid" && getpid() == 1;
    bool ownProc = false;
    std::string hostProc;
    int signals = -1;
    // The stop's limit, armed when the run's end begins.
    int limit = -1;
    std::string pending;
    // A line too long to be a request, or cut short, is dropped up to its
    // end.
    bool skipping = false;
    pid_t runsvdir = 0;
    bool runsvdirStarted = false;
    std::vector<timespec> runsvdirEnds;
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
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::vector<timespec> recent;
        for (const timespec& at : runsvdirEnds)
            if (elapsedMs(at) < RUNSVDIR_WINDOW_MS)
                recent.push_back(at);
        recent.push_back(now);
        runsvdirEnds = recent;
        if (runsvdirEnds.size() >= RUNSVDIR_STARTS) {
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

void ProcessOne::notARequest(const std::string& what, const std::string& text)
{
    say("run: " + what + " on the power FIFO, dropped: \"" + printable(text, COMMAND_CHARS) + "\" (" +
        std::to_string(text.size()) + " bytes)");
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
        notARequest("a line that is no request", line);
    }
}

// The stand-ins write each request as one line in one write, with a
// newline before it: a line cut short before it, or one that is no
// request, ends there and never changes it.
void ProcessOne::readRequests()
{
    char buffer[4096];
    ssize_t n;
    while ((n = read(powerFd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            if (skipping)
                skipping = false;
            else
                request(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
        if (pending.size() > REQUEST_BYTES) {
            if (!skipping)
                notARequest("a line too long to be a request", pending);
            skipping = true;
            pending.clear();
        }
    }
    // Nothing more to read: what is left is a line cut short, as no
    // stand-in's request takes more than one write. What comes of it later
    // is the same line's, up to its end.
    if (!pending.empty()) {
        if (!skipping)
            notARequest("a line cut short", pending);
        skipping = true;
        pending.clear();
    }
}

void ProcessOne::signalled(const signalfd_siginfo& info)
{
    const int signal = static_cast<int>(info.ssi_signo);
    // From outside the namespace (the run's first process, passing on the
    // stop of scripts/run) the sender has no pid here. runit's process 1
    // ignores a SIGTERM or a hang-up from inside, and so does this one.
    if (!inNamespace || info.ssi_pid == 0) {
        end(EXIT_STOP);
        return;
    }
    const pid_t sender = static_cast<pid_t>(info.ssi_pid);
    const int pidfd = ownProc ? pidfdOpen(sender) : -1;
    std::string name = pidfd >= 0 ? named(sender, pidfd, hostProc) : "";
    if (pidfd >= 0)
        close(pidfd);
    if (name.empty())
        name = "pid " + std::to_string(sender);
    say(std::string("run: ") + signalName(signal) + " to the run's process 1 from " + name +
        ", inside the run: ignored, as runit's process 1 does (the run stops from outside: Ctrl-C or SIGTERM"
        " to scripts/run, or a power-off)");
}

// The end STATUS: a reboot's becomes a stop's or a power-off's when one of
// those is asked for during it, never the other way round.
void ProcessOne::end(int endStatus)
{
    if (ending) {
        if (status == EXIT_REBOOT)
            status = endStatus;
        return;
    }
    ending = true;
    status = endStatus;
    // The stop's limit holds whatever asked for it.
    const itimerspec at{{0, 0}, {STOP_LIMIT_MS / 1000, 0}};
    timerfd_settime(limit, 0, &at, nullptr);
    if (runsvdirStarted)
        stage3 = start({"/bin/sh", env("RUN_TREE") + "/sim/runit/3"}, false);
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
    limit = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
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
    for (const int fd : {signals, powerFd, limit}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
    while (!(ending && (stage3Done || stage3 <= 0))) {
        epoll_event events[3];
        const int n = epoll_wait(poller, events, 3, -1);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == powerFd) {
                readRequests();
            } else if (events[i].data.fd == limit) {
                say("run: the run did not stop within " + std::to_string(STOP_LIMIT_MS / 1000) +
                    " s of its stop: killed");
                // The kernel ends the rest with process 1.
                if (!inNamespace && runsvdir)
                    kill(runsvdir, SIGKILL);
                return status;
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
    if (inNamespace) {
        endTheRest();
    } else if (runsvdir) {
        // runsvdir passes a hang-up on to its runsv processes as SIGTERM;
        // each ends with its svlogd once its service is down.
        kill(runsvdir, SIGHUP);
    }
    return status;
}

// scripts/run's child, in this computer's PID namespace: it passes a stop
// on to process 1. The stop's limit is kept by process 1 and by
// scripts/run, which hold whatever state this one is in.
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
    // Process 1 learns that this process ended by the end of a pipe whose
    // other end only this one holds: its parent is outside its namespace,
    // where getppid() does not reach.
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        return 1;
    const pid_t one = fork();
    if (one < 0)
        return 1;
    if (one == 0) {
        close(alive[1]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        pollfd gone{alive[0], POLLIN, 0};
        if (poll(&gone, 1, 0) != 0)
            _exit(1);
        close(alive[0]);
        _exit(ProcessOne(powerFd, rootSbin, afterReboot).run());
    }
    close(alive[0]);
    for (;;) {
        siginfo_t info;
        const int signal = sigwaitinfo(&handled, &info);
        if (signal < 0)
            continue;
        if (signal != SIGCHLD) {
            kill(one, SIGTERM);
            continue;
        }
        int waitStatus;
        if (waitpid(one, &waitStatus, WNOHANG) == one)
            return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
}

// scripts/run's clock for its stop's limit: ends SECONDS from now and then
// tells its parent PARENT with a SIGUSR1, unless the parent ended first.
// It dies with its parent, so that it never signals a process that took
// the parent's pid.
int stopClock(pid_t parent, long seconds)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return 1;
    timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += seconds;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    if (getppid() != parent)
        return 1;
    kill(parent, SIGUSR1);
    return 0;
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
    if (argc == 4 && std::strcmp(argv[1], "clock") == 0)
        return stopClock(std::atoi(argv[2]), std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "host-pid") == 0) {
        std::printf("%d\n", static_cast<int>(hostPid(std::atoi(argv[2]), env("NIVRA_HOST_PROC"))));
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: runinit PARENT_PID POWER_FD ROOT_SBIN start|reboot | runinit host-pid PID"
                             " | runinit clock PARENT_PID SECONDS | runinit relay\n");
        return 2;
    }
    return firstProcess(std::atoi(argv[1]), std::atoi(argv[2]), argv[3], std::strcmp(argv[4], "reboot") == 0);
}
