// The run's first process and, forked by it, the process 1 of the run's PID
// namespace, as the instrument's init: scripts/run starts it through
// `unshare --pid --mount` (so that its first child is the namespace's
// process 1) and waits for it.
//
//   runinit PARENT_PID POWER_FD ROOT_SBIN start|reboot
//   runinit host-pid PID
//
// The first process lives in this computer's PID namespace: it dies with
// scripts/run (PARENT_PID) and passes a stop (SIGTERM, SIGINT, SIGHUP) on
// to process 1. Process 1 dies with the first process; it mounts the
// namespace's own /proc, shows the stand-ins of ROOT_SBIN over /sbin,
// runs runsvdir on $NIVRA_ROOT/etc/service, reaps the orphans and makes
// the reboots and power-offs asked for by a line "reboot CALL" or
// "poweroff CALL" on POWER_FD (the root's power FIFO, which scripts/run
// keeps open from one namespace to the next, so that nothing asked for
// between two is lost). Its end: the services' ordered stop
// (sim/runit/3), a line for each process of the run still running, then
// SIGTERM to every one, a grace, SIGKILL to every one, and the end of
// process 1, on which the kernel ends whatever is left, nested namespaces
// included. "reboot" as the last argument says that a reboot made this
// namespace: what was asked for before it started is that reboot.
//
// Exit status (the first process passes process 1's on): 0 after a
// power-off, 1 when runsvdir ended of itself, 99 for a reboot, 143 after
// a stop.
//
// `host-pid PID` prints this computer's pid of the run's process PID (its
// namespace's pid), for the stages' lines.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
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

namespace {

constexpr int EXIT_POWER_OFF = 0;
constexpr int EXIT_RUNSVDIR_ENDED = 1;
constexpr int EXIT_REBOOT = 99;
constexpr int EXIT_STOP = 143;
// What still runs after the services' stop has this long to end on its
// SIGTERM before it is killed.
constexpr long LEFTOVER_GRACE_MS = 2000;
// A caller's or a leftover's command line is named in at most this many
// characters.
constexpr size_t COMMAND_CHARS = 120;
constexpr size_t CALL_CHARS = 1000;
// A run that has not ended this long after its stop was asked for is
// killed whole.
constexpr long STOP_LIMIT_MS = 60000;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void say(const std::string& line)
{
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// TEXT as one line of printable text of at most LIMIT characters, a cut
// one marked with "...": a command line may hold anything, a newline or a
// terminal's escape included.
std::string printable(const std::string& text, size_t limit)
{
    std::string line;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        line += (c == '\0' || c == '\n') ? ' ' : (u < 0x20 || u >= 0x7f) ? '?' : c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.size() > limit)
        line = line.substr(0, limit) + "...";
    return line;
}

std::string readFile(const std::string& path, size_t limit = 4096)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    while (text.size() < limit && (n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text.substr(0, limit);
}

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// This computer's pid of the namespace's process PID: the "Pid" that this
// computer's /proc (HOST_PROC, kept by process 1 before the namespace's
// own covered it) gives a pidfd of it. PID itself where there is none.
pid_t hostPid(pid_t pid, const std::string& hostProc)
{
    if (hostProc.empty())
        return pid;
    const int fd = pidfdOpen(pid);
    if (fd < 0)
        return pid;
    const std::string info = readFile(hostProc + "/self/fdinfo/" + std::to_string(fd));
    close(fd);
    const size_t at = info.find("\nPid:\t");
    if (at == std::string::npos)
        return pid;
    const long host = std::strtol(info.c_str() + at + 6, nullptr, 10);
    return host > 0 ? static_cast<pid_t>(host) : pid;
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

// "COMMAND LINE (pid HOST)", the program's name in brackets for one that
// cleared its command line.
std::string named(pid_t pid, const std::string& hostProc)
{
    const std::string base = "/proc/" + std::to_string(pid);
    std::string command = printable(readFile(base + "/cmdline", 8192), COMMAND_CHARS);
    if (command.empty()) {
        std::string name = readFile(base + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        command = "[" + printable(name, COMMAND_CHARS) + "]";
    }
    return command + " (pid " + std::to_string(hostPid(pid, hostProc)) + ")";
}

long elapsedMs(const timespec& since)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

bool ended(int pidfd)
{
    pollfd ready{pidfd, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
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
    void reap();
    void readRequests();
    void request(const std::string& line);
    void end(int status);
    void endTheRest();

    const int powerFd;
    const std::string rootSbin;
    bool afterReboot;
    const std::string root = env("NIVRA_ROOT");
    const bool inNamespace = env("RUN_NAMESPACE") == "pid" && getpid() == 1;
    bool ownProc = false;
    std::string hostProc;
    int signals = -1;
    std::string pending;
    pid_t runsvdir = 0;
    bool runsvdirStarted = false;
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
        if (!ending) {
            say("run: runsvdir ended of itself");
            end(EXIT_RUNSVDIR_ENDED);
        }
    }
}

void ProcessOne::request(const std::string& line)
{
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
    }
}

void ProcessOne::readRequests()
{
    char buffer[4096];
    ssize_t n;
    while ((n = read(powerFd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            request(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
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
    if (runsvdirStarted)
        stage3 = start({"/bin/sh", env("RUN_TREE") + "/sim/runit/3"}, false);
}

// What is still in the namespace once the services are down: named once
// each, then SIGTERM to all, a grace, SIGKILL to all.
void ProcessOne::endTheRest()
{
    std::map<pid_t, int> leftovers;
    if (ownProc) {
        const std::vector<Process> processes = listed();
        // runit's own: runsvdir, its runsv processes and what they run (the
        // log services' svlogd), by their parents, not by their names.
        std::set<pid_t> runit;
        if (runsvdir)
            runit.insert(runsvdir);
        for (int depth = 0; depth < 2; ++depth)
            for (const Process& process : processes)
                if (runit.count(process.parent))
                    runit.insert(process.pid);
        for (const Process& process : processes) {
            if (process.pid == 1 || process.state == 'Z' || runit.count(process.pid))
                continue;
            const int pidfd = pidfdOpen(process.pid);
            const std::string name = named(process.pid, hostProc);
            if (pidfd < 0 || ended(pidfd)) {
                if (pidfd >= 0)
                    close(pidfd);
                continue;
            }
            say("run: " + name + " still running after its service stopped: ended");
            leftovers[process.pid] = pidfd;
        }
    }
    kill(-1, SIGTERM);
    kill(-1, SIGCONT);
    timespec since;
    clock_gettime(CLOCK_MONOTONIC, &since);
    for (;;) {
        reap();
        bool running = false;
        if (ownProc) {
            for (const Process& process : listed())
                running = running || (process.pid != 1 && process.state != 'Z');
        } else {
            running = waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD;
        }
        if (!running || elapsedMs(since) >= LEFTOVER_GRACE_MS)
            break;
        pollfd child{signals, POLLIN, 0};
        if (poll(&child, 1, 10) > 0) {
            signalfd_siginfo info;
            while (read(signals, &info, sizeof info) == sizeof info) {
            }
        }
    }
    for (const auto& [pid, pidfd] : leftovers) {
        if (!ended(pidfd))
            say("run: " + named(pid, hostProc) + " did not end on its SIGTERM: killed");
        close(pidfd);
    }
    kill(-1, SIGKILL);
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
    fcntl(powerFd, F_SETFD, FD_CLOEXEC);
    fcntl(powerFd, F_SETFL, fcntl(powerFd, F_GETFL) | O_NONBLOCK);
    readRequests();
    afterReboot = false;
    if (!ending) {
        const std::string services = root + "/etc/service";
        runsvdir = start({"runsvdir", "-P", services}, true);
        runsvdirStarted = true;
        say("run: runit supervises the services in " + services + " (runsvdir pid " +
            std::to_string(hostPid(runsvdir, hostProc)) + "): sv status " + services + "/*, sv restart " +
            services + "/meltra");
    }
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {signals, powerFd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
    while (!(ending && (stage3Done || stage3 <= 0))) {
        epoll_event events[2];
        const int n = epoll_wait(poller, events, 2, -1);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == powerFd) {
                readRequests();
                continue;
            }
            signalfd_siginfo info;
            while (read(signals, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo != SIGCHLD)
                    end(EXIT_STOP);
            }
            reap();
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

// scripts/run's child, in this computer's PID namespace.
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
    // The stop's limit is kept here, by process 1's parent: a pid that only
    // this process can reap cannot have been given to another process by
    // the time the limit is up, as a clock of scripts/run's that outlived
    // it could find.
    bool stopAsked = false;
    bool killed = false;
    timespec stopSince{};
    for (;;) {
        siginfo_t info;
        int signal;
        if (stopAsked && !killed) {
            const long left = STOP_LIMIT_MS - elapsedMs(stopSince);
            if (left <= 0) {
                say("run: the run did not stop within " + std::to_string(STOP_LIMIT_MS / 1000) +
                    " s of its stop: killed");
                kill(one, SIGKILL);
                killed = true;
                continue;
            }
            const timespec wait{left / 1000, (left % 1000) * 1000000};
            signal = sigtimedwait(&handled, &info, &wait);
        } else {
            signal = sigwaitinfo(&handled, &info);
        }
        if (signal < 0)
            continue;
        if (signal != SIGCHLD) {
            kill(one, SIGTERM);
            if (!stopAsked) {
                stopAsked = true;
                clock_gettime(CLOCK_MONOTONIC, &stopSince);
            }
            continue;
        }
        int waitStatus;
        if (waitpid(one, &waitStatus, WNOHANG) == one)
            return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "host-pid") == 0) {
        std::printf("%d\n", static_cast<int>(hostPid(std::atoi(argv[2]), env("NIVRA_HOST_PROC"))));
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: runinit PARENT_PID POWER_FD ROOT_SBIN start|reboot | runinit host-pid PID\n");
        return 2;
    }
    return firstProcess(std::atoi(argv[1]), std::atoi(argv[2]), argv[3], std::strcmp(argv[4], "reboot") == 0);
}
