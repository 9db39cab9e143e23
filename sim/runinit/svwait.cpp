// The run's waits on runit, on events rather than naps: a waiting service
// forks nothing while its peer stays down, and the stop costs what runit's
// own does.
//
//   svwait ready [-t SECONDS] [-p PID] NAME PEER_FOLDER [DIR...]
//   svwait stop GRACE_S FOLDER... [-- FOLDER...]...
//
// `ready`: until the service in PEER_FOLDER runs as its runsv says
// (supervise/stat "run...") and its check script passes, which is run only
// when runsv says so, once per change in the peer's folder, its supervise/
// or a DIR (the folders of the files its check looks at). "run: NAME waits
// for PEER" after a second and every 30 s; exit status 1 once SECONDS have
// passed without, or once process PID has ended. It ends with the run script that started it.
//
// `stop`: stage 3's stop. Every FOLDER gets its `down` file (made anew by a
// rename over the name, never written through a link; a link there is
// named), then the groups are stopped one after the other, the services of
// a group at once: runsv is asked to take each down, and one still running
// GRACE_S seconds after its SIGTERM is killed, with a line. A runsv that
// does not act on its stop within a second (stopped, or caught) leaves its
// service to this, which signals the service's process itself, with a
// line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runclock.h"
#include "runprocesses.h"

namespace {

using namespace runclock;
using namespace runprocesses;

// This computer's /proc, kept aside by the run's process 1, which gives the
// pids the lines print.
std::string hostProc()
{
    const char* kept = std::getenv("NIVRA_HOST_PROC");
    return kept ? kept : "";
}

constexpr long NAMED_AFTER_MS = 1000;
constexpr long NAMED_EVERY_MS = 30000;
// A wait that cannot watch looks this often.
constexpr long LOOK_EVERY_MS = 1000;
// A runsv that has not taken its stop in this long is not listening.
constexpr long DEAF_AFTER_MS = 1000;
// After the kill, what still runs is left to the run's process 1.
constexpr long KILLED_WAIT_MS = 2000;
// runsv's control FIFO exists only once runsv listens on it.
constexpr long LISTENING_WAIT_MS = 3000;
constexpr uint32_t CHANGES = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE |
                             IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What runsv says of the service: "run...", "down...", "finish...".
std::string stateOf(const std::string& folder)
{
    return readFile(folder + "/supervise/stat", 256);
}

// The watches of one wait: a folder that is not there yet is watched from
// the nearest one above it that is, and taken up itself once it is made.
class Changes
{
public:
    Changes() : fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
    ~Changes()
    {
        if (fd >= 0)
            close(fd);
    }
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
    bool isValid() const { return fd >= 0; }
    int descriptor() const { return fd; }
    void watch(const std::string& folder)
    {
        folders.push_back(folder);
        add(folder);
    }
    // The changes so far read and dropped; the folders made meanwhile
    // watched.
    void drain()
    {
        alignas(inotify_event) char buffer[8192];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        for (const std::string& folder : folders)
            add(folder);
    }

private:
    void add(std::string folder)
    {
        // Watching a folder again is the same watch.
        while (inotify_add_watch(fd, folder.c_str(), CHANGES) < 0 && (errno == ENOENT || errno == ENOTDIR)) {
            const size_t slash = folder.find_last_of('/');
            if (slash == std::string::npos || slash == 0)
                return;
            folder.resize(slash);
        }
    }
    int fd;
    std::vector<std::string> folders;
};

// Until `fd` (or `also`, when there is one) is readable or `deadline` (ms
// on the monotonic clock) has come; whether one is.
bool awaitReadable(int fd, long deadline, int also = -1)
{
    for (;;) {
        const long left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd ready[] = {{fd, POLLIN, 0}, {also, POLLIN, 0}};
        const int n = poll(ready, also >= 0 ? 2 : 1, int(left));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// The peer's check script passes; standard output and errors dropped.
bool checkPasses(const std::string& folder)
{
    const std::string check = folder + "/check";
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execl(check.c_str(), check.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool peerReady(const std::string& folder)
{
    return stateOf(folder).compare(0, 3, "run") == 0 && checkPasses(folder);
}

int ready(int argc, char** argv)
{
    long limitMs = -1;
    // The process whose end ends the wait, as a pidfd: a wait for a run
    // that has ended would last to its limit.
    int whileAlive = -1;
    int at = 0;
    while (argc - at >= 2 && (std::strcmp(argv[at], "-t") == 0 || std::strcmp(argv[at], "-p") == 0)) {
        if (argv[at][1] == 't') {
            limitMs = std::strtol(argv[at + 1], nullptr, 10) * 1000;
        } else {
            whileAlive = pidfdOpen(pid_t(std::strtol(argv[at + 1], nullptr, 10)));
            if (whileAlive < 0 || ended(whileAlive))
                return 1;
        }
        at += 2;
    }
    if (argc - at < 2) {
        std::fprintf(stderr, "usage: svwait ready [-t SECONDS] [-p PID] NAME PEER_FOLDER [DIR...]\n");
        return 2;
    }
    const std::string name = argv[at];
    const std::string peer = argv[at + 1];
    // Waiting for the run script that started it, which runsv may end.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 1;
    // With no watch to be had (this user's inotify instances used up), the
    // wait looks again every second rather than give up: a service never
    // starts without its peer.
    Changes changes;
    const bool watching = changes.isValid();
    if (!watching)
        writeLine(STDERR_FILENO, "run: " + name + " cannot watch " + peer + " (" + std::strerror(errno) +
                                     "): it looks again every second");
    changes.watch(peer);
    changes.watch(peer + "/supervise");
    for (int i = at + 2; i < argc; ++i)
        changes.watch(argv[i]);
    const long start = nowMs();
    long nameAt = start + NAMED_AFTER_MS;
    while (!peerReady(peer)) {
        // Every change since the look above wakes the wait below.
        const long lookAt = watching ? LONG_MAX : nowMs() + LOOK_EVERY_MS;
        for (;;) {
            const long limitAt = limitMs >= 0 ? start + limitMs : LONG_MAX;
            if (nowMs() >= limitAt)
                return 1;
            if (awaitReadable(changes.descriptor(), std::min({nameAt, limitAt, lookAt}), whileAlive)) {
                if (whileAlive >= 0 && ended(whileAlive))
                    return 1;
                break;
            }
            if (nowMs() >= lookAt)
                break;
            if (nowMs() >= nameAt && nowMs() < limitAt) {
                writeLine(STDERR_FILENO, "run: " + name + " waits for " + baseName(peer));
                nameAt += NAMED_EVERY_MS;
            }
        }
        changes.drain();
    }
    return 0;
}

// The stop's services ------------------------------------------------------

// A command to the service's runsv, as sv gives it: false when no runsv
// listens.
bool tell(const std::string& folder, char command)
{
    const int fd = open((folder + "/supervise/control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool told = ::write(fd, &command, 1) == 1;
    close(fd);
    return told;
}

// Made anew by a rename over whatever is at the name, so never written
// through a link; a link there is named, as it may have kept a service
// down unasked.
void makeDown(const std::string& folder)
{
    const std::string down = folder + "/down";
    char target[PATH_MAX] = {};
    const ssize_t length = readlink(down.c_str(), target, sizeof target - 1);
    if (length >= 0)
        writeLine(STDOUT_FILENO, "run: " + down + " is a link to " + std::string(target, size_t(length)) +
                                 ": replaced by a file");
    std::string made = down + ".XXXXXX";
    const int fd = mkstemp(&made[0]);
    if (fd >= 0)
        close(fd);
    if (fd < 0 || rename(made.c_str(), down.c_str()) != 0) {
        if (fd >= 0)
            unlink(made.c_str());
        writeLine(STDOUT_FILENO, "run: " + down + " could not be made");
    }
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool listening(const std::string& folder)
{
    struct stat status;
    return lstat((folder + "/supervise/ok").c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

struct Service
{
    std::string folder;
    // The service's process as the stop found it, watched itself: runsv's
    // records of its end come only once runsv has run again, which after a
    // stall of the machine may be long after the end.
    pid_t pid = 0;
    int pidfd = -1;
    bool up() const
    {
        if (pidfd >= 0)
            return !ended(pidfd);
        const std::string state = stateOf(folder);
        return !state.empty() && state.compare(0, 4, "down") != 0;
    }
};

// Until none of `services` is up or `deadline` has come; whether none is.
bool awaitDown(std::vector<Service>& services, Changes& changes, long deadline)
{
    for (;;) {
        changes.drain();
        std::vector<pollfd> waits{{changes.descriptor(), POLLIN, 0}};
        bool anyUp = false;
        for (const Service& service : services)
            if (service.up()) {
                anyUp = true;
                if (service.pidfd >= 0)
                    waits.push_back({service.pidfd, POLLIN, 0});
            }
        if (!anyUp)
            return true;
        const long left = deadline - nowMs();
        if (left <= 0)
            return false;
        if (poll(waits.data(), waits.size(), int(left)) < 0 && errno != EINTR)
            return false;
    }
}

void stopGroup(const std::vector<std::string>& folders, long graceMs)
{
    std::vector<Service> services;
    Changes changes;
    for (const std::string& folder : folders)
        if (isDirectory(folder + "/supervise")) {
            const pid_t pid = pid_t(std::strtol(readFile(folder + "/supervise/pid", 64).c_str(), nullptr, 10));
            services.push_back({folder, pid, pid > 0 ? pidfdOpen(pid) : -1});
            changes.watch(folder + "/supervise");
        }
    if (services.empty())
        return;
    // runsv sends SIGTERM (and SIGCONT, for one that was stopped).
    for (const Service& service : services)
        tell(service.folder, 'd');
    const long start = nowMs();
    if (!awaitDown(services, changes, start + std::min(DEAF_AFTER_MS, graceMs))) {
        for (Service& service : services) {
            if (service.pidfd < 0 || !service.up() ||
                stateOf(service.folder).find("want down") != std::string::npos)
                continue;
            const std::string command = named(service.pid, service.pidfd, hostProc());
            if (command.empty())
                continue;
            pidfdSignal(service.pidfd, SIGTERM);
            pidfdSignal(service.pidfd, SIGCONT);
            const std::string name = baseName(service.folder);
            writeLine(STDOUT_FILENO, "run: the runsv of " + name + " did not act on its stop within 1 s: sent SIGTERM to " +
                                     name + " itself, " + command);
        }
    }
    if (!awaitDown(services, changes, start + graceMs)) {
        for (const Service& service : services) {
            if (!service.up())
                continue;
            if (service.pidfd >= 0)
                pidfdSignal(service.pidfd, SIGKILL);
            else
                // runsv kills the service's process and counts it down.
                tell(service.folder, 'k');
            writeLine(STDOUT_FILENO, "run: " + baseName(service.folder) + " did not end within " +
                                     std::to_string(graceMs / 1000) + " s of its SIGTERM: killed");
        }
        awaitDown(services, changes, nowMs() + KILLED_WAIT_MS);
    }
    for (const Service& service : services)
        if (service.pidfd >= 0)
            close(service.pidfd);
}

int stop(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: svwait stop GRACE_S FOLDER... [-- FOLDER...]...\n");
        return 2;
    }
    const long graceMs = std::strtol(argv[0], nullptr, 10) * 1000;
    std::vector<std::vector<std::string>> groups(1);
    std::vector<std::string> laidOut;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            groups.emplace_back();
        } else if (isDirectory(argv[i])) {
            groups.back().push_back(argv[i]);
            laidOut.push_back(argv[i]);
        }
    }
    // A runsv that starts from now on leaves its service down; one that
    // started already is told so below, once it listens. The next
    // namespace (after a reboot) takes them away again.
    for (const std::string& folder : laidOut)
        makeDown(folder);
    Changes changes;
    for (const std::string& folder : laidOut) {
        changes.watch(folder);
        changes.watch(folder + "/supervise");
    }
    const long listenLimit = nowMs() + LISTENING_WAIT_MS;
    for (;;) {
        changes.drain();
        bool all = true;
        for (const std::string& folder : laidOut)
            all = all && listening(folder);
        if (all || !awaitReadable(changes.descriptor(), listenLimit))
            break;
    }
    for (const std::vector<std::string>& group : groups)
        stopGroup(group, graceMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "ready") == 0)
        return ready(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "stop") == 0)
        return stop(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: svwait ready [-t SECONDS] [-p PID] NAME PEER_FOLDER [DIR...]"
                         " | svwait stop GRACE_S FOLDER... [-- FOLDER...]...\n");
    return 2;
}
