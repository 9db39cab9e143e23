#include "firstprocess.h"

#include "processone.h"
#include "runclock.h"
#include "runprocesses.h"
#include "stopsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace runprocesses;
using namespace runclock;

namespace {

// Every signal at its default: what a process of the run starts with,
// whatever the shell that started scripts/run ignored (a background job of
// a shell ignores SIGINT and SIGQUIT).
void defaultSignals()
{
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr);
}

void inputFromNull()
{
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
}

bool writeFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// The stop as the limit's line names it.
std::string stopName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "Ctrl-C or SIGINT to scripts/run";
    case SIGTERM:
        return "SIGTERM to scripts/run";
    default:
        return "a hang-up (SIGHUP) of scripts/run";
    }
}

// An end that process 1 began, as the limit's line names it.
std::string endName(int status)
{
    switch (status) {
    case EXIT_REBOOT:
        return "a reboot asked for";
    case EXIT_POWER_OFF:
        return "a power-off asked for";
    case EXIT_RUNSVDIR_ENDED:
        return "runsvdir ending of itself too often";
    default:
        return "the stop";
    }
}

// Until the child PID has ended: its status as a shell gives it.
int statusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// A child that dies with this process (PARENT, a pidfd of it), in a PID
// namespace of its own when the run has them, with MORE namespaces, and,
// as another user than root, in a user namespace in which it is root:
// then the kernel ends whatever it starts when it ends. 0 in the child, -1
// when none could be made.
pid_t cloneChild(int parent, bool inNamespace, unsigned long more = 0)
{
    unsigned long flags = SIGCHLD;
    if (inNamespace && env("RUN_NAMESPACE") == "pid")
        flags |= CLONE_NEWPID | more | (geteuid() != 0 ? CLONE_NEWUSER : 0);
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const pid_t pid = static_cast<pid_t>(syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr));
    if (pid != 0)
        return pid;
    // Set before the look at the parent, so that no moment is left in which
    // it could end unseen.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (ended(parent))
        _exit(1);
    if (flags & CLONE_NEWUSER) {
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return 0;
}

} // namespace

sigset_t FirstProcess::stopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, signal);
    return stops;
}

FirstProcess::FirstProcess(std::string rootSbin, std::string guiAt)
    : rootSbin(std::move(rootSbin)), guiAt(std::move(guiAt)), root(env("NIVRA_ROOT")),
      services(root + "/etc/service")
{
}

// A child of the run's with every signal at its default, none blocked, no
// input, in a process group of its own, dying with this process: a Ctrl-C
// at the terminal reaches this process alone, which ends the child in its
// turn. ERRORS, when given, is its standard error; STEPS, when given, its
// fd 3, and then it runs in a PID namespace of its own.
pid_t FirstProcess::startChild(const std::vector<std::string>& command, int errors, int steps)
{
    const pid_t pid = cloneChild(self, steps >= 0);
    if (pid != 0)
        return pid;
    defaultSignals();
    setpgid(0, 0);
    inputFromNull();
    if (errors >= 0)
        dup2(errors, STDERR_FILENO);
    if (steps >= 0)
        dup2(steps, 3);
    execUnblocked(command);
}

// The start's steps, each named on a pipe as it begins. A stop ends them
// at once, the step under way named: each is made again whole at the next
// start. Whether the start goes on.
bool FirstProcess::boot(bool afterReboot)
{
    int names[2] = {-1, -1};
    pid_t pid = -1;
    if (pipe2(names, O_CLOEXEC | O_NONBLOCK) == 0) {
        pid = startChild({"/bin/sh", env("RUN_TREE") + "/sim/runinit/boot", afterReboot ? "reboot" : "start"}, -1,
                         names[1]);
        close(names[1]);
    }
    const int pidfd = pid > 0 ? pidfdOpen(pid) : -1;
    if (pidfd < 0) {
        say(std::string("run: the start's steps (sim/runinit/boot) could not be started (") + std::strerror(errno) +
            "): nothing started");
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (names[0] >= 0)
            close(names[0]);
        return false;
    }
    std::string named;
    std::string step = "the start's steps (sim/runinit/boot)";
    bool namesOpen = true;
    bool done = false;
    while (!done) {
        pollfd waits[] = {{signals, POLLIN, 0}, {pidfd, POLLIN, 0}, {namesOpen ? names[0] : -1, POLLIN, 0}};
        poll(waits, 3, -1);
        char buffer[512];
        ssize_t n;
        while ((n = read(names[0], buffer, sizeof buffer)) > 0)
            named.append(buffer, static_cast<size_t>(n));
        namesOpen = namesOpen && n != 0;
        for (size_t end; (end = named.find('\n')) != std::string::npos; named.erase(0, end + 1))
            step = named.substr(0, end);
        done = waits[1].revents != 0;
        const bool stopped = stopSignal != 0;
        takeSignals(-1);
        if (stopSignal && !stopped && !done) {
            // The shell, should it not lead its group yet, and its group; in
            // its namespace, all it started with it.
            pidfdSignal(pidfd, SIGKILL);
            kill(-pid, SIGKILL);
            say("run: the stop ended the start's step under way: " + printable(step, COMMAND_CHARS));
        }
    }
    close(pidfd);
    close(names[0]);
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (stopSignal)
        return false;
    if (statusOf(waitStatus) != 0) {
        say("run: the start's steps (sim/runinit/boot) ended with status " + std::to_string(statusOf(waitStatus)) +
            ": nothing started");
        return false;
    }
    return true;
}

// The power FIFO that the start's steps made, held open from the first
// start to the end, so that what is asked for between one namespace and
// the next waits in it.
bool FirstProcess::openPowerFifo()
{
    const std::string fifo = root + "/var/lib/nivra-sim/power";
    powerFd = open(fifo.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat status;
    if (powerFd >= 0 && fstat(powerFd, &status) == 0 && S_ISFIFO(status.st_mode))
        return true;
    say("run: the power FIFO " + fifo + " could not be opened (" + std::strerror(errno) + "): nothing started");
    if (powerFd >= 0)
        close(powerFd);
    powerFd = -1;
    return false;
}

// Process 1 of a PID namespace and a mount namespace of its own (and, as
// another user than root, a user namespace in which it is root), in a
// session of its own: the kernel ends every process in the namespace when
// it ends, none can leave it, and neither a Ctrl-C nor a hang-up of the
// terminal reaches it but as the stop that this process passes on.
pid_t FirstProcess::startProcessOne(const int link[2], bool afterReboot)
{
    const pid_t one = cloneChild(self, true, CLONE_NEWNS);
    if (one != 0)
        return one;
    close(link[0]);
    if (env("RUN_NAMESPACE") == "pid")
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    setsid();
    defaultSignals();
    sigset_t handled = stopSignals();
    sigaddset(&handled, SIGCHLD);
    sigprocmask(SIG_SETMASK, &handled, nullptr);
    inputFromNull();
    close(signals);
    close(limit);
    close(self);
    if (usbWaitFd >= 0)
        close(usbWaitFd);
    _exit(ProcessOne(powerFd, link[1], rootSbin, afterReboot).run());
}

// What the stop's limit is armed for; armed once per namespace. Should this
// process be stopped when the limit comes, the kernel's own timer kills it
// a little later, and process 1 dies with it.
void FirstProcess::armLimit(const std::string& what)
{
    if (limitArmed) {
        if (what != limitFor && limitFor.find(what) == std::string::npos)
            limitFor += ", then " + what;
        return;
    }
    limitArmed = true;
    limitFor = what;
    arm(limit, STOP_LIMIT_MS);
    if (backstopMade) {
        const itimerspec at{{0, 0}, {(STOP_LIMIT_MS + STOP_BACKSTOP_MS) / 1000, 0}};
        timer_settime(backstop, 0, &at, nullptr);
    }
}

// The stops that came: the first is the run's, passed on to process 1 on
// SOCKET when one runs (-1: none does); more of them are the same stop.
void FirstProcess::takeSignals(int socket)
{
    signalfd_siginfo info;
    while (read(signals, &info, sizeof info) == sizeof info) {
        if (stopSignal)
            continue;
        stopSignal = static_cast<int>(info.ssi_signo);
        if (socket >= 0)
            send(socket, &STOP_BYTE, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        armLimit(stopName(stopSignal));
    }
}

void FirstProcess::sayHints() const
{
    const std::string build = env("BUILD_DIR");
    const std::string brisko = env("BRISKO_TCP_PORT");
    say("run: logs are in " + env("LOG_DIR") + " (meltra.log; each service's console output in NAME/current)");
    say("run: root " + root + "; web page on http://localhost:" + env("WEBRIN_HTTP_PORT") + "/, " + guiAt);
    say("run: PC data transfer on TCP port " + brisko + " (" + build + "/sim/pcclient/pcclient --tcp 127.0.0.1:" +
        brisko + " hello)");
    struct stat status;
    if (stat((services + "/hostapd").c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        say("run: the WLAN daemon stand-in is steered through " + root + "/dev/hostapd.in");
}

// Named at every start, once this start's stand-in has made the line: a PC
// program opened on it before would reach nothing, or, on what a killed
// run left, another program's terminal. Waited for on runit's records,
// without its "waits for" lines; the end of process 1 ends the wait.
void FirstProcess::startUsbWait(pid_t one)
{
    struct stat status;
    if (stat((services + "/usb-line").c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        stat((services + "/brisko").c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    usbWait = startChild({env("RUN_BUILD") + "/sim/runinit/svwait", "ready", "-t", "60", "-p", std::to_string(one),
                          "scripts/run", services + "/usb-line", root + "/dev"},
                         null, -1);
    if (null >= 0)
        close(null);
    usbWaitFd = usbWait > 0 ? pidfdOpen(usbWait) : -1;
    if (usbWait > 0 && usbWaitFd < 0)
        endUsbWait();
}

void FirstProcess::endUsbWait()
{
    if (usbWait <= 0)
        return;
    if (usbWaitFd >= 0) {
        pidfdSignal(usbWaitFd, SIGTERM);
        close(usbWaitFd);
    }
    while (waitpid(usbWait, nullptr, 0) < 0 && errno == EINTR) {
    }
    usbWait = 0;
    usbWaitFd = -1;
}

// Until process 1 (ONE, which holds the other end of SOCKET) has ended.
// From the stop, or from the first end that process 1 says it began (a
// reboot, a power-off), the run has STOP_LIMIT_MS to end, whatever state
// process 1 and the rest are in: then process 1 is killed, and the kernel
// ends the rest with it. Process 1's status, or at the limit what it was
// ending for.
int FirstProcess::awaitProcessOne(pid_t one, int socket)
{
    const int onePidfd = pidfdOpen(one);
    if (onePidfd < 0) {
        say(std::string("run: the run's process 1 could not be watched (") + std::strerror(errno) + "): ended");
        kill(one, SIGKILL);
        waitpid(one, nullptr, 0);
        return 1;
    }
    bool limitReached = false;
    bool socketOpen = true;
    // The end's status that process 1 last told, -1 before it told one.
    int told = -1;
    for (;;) {
        pollfd waits[] = {{signals, POLLIN, 0},
                          {limit, POLLIN, 0},
                          {socketOpen ? socket : -1, POLLIN, 0},
                          {onePidfd, POLLIN, 0},
                          {usbWaitFd, POLLIN, 0}};
        if (poll(waits, 5, -1) < 0)
            continue;
        if (waits[2].revents) {
            unsigned char byte;
            ssize_t n;
            while ((n = recv(socket, &byte, 1, MSG_DONTWAIT)) > 0) {
                if (isEndStatus(byte)) {
                    told = byte;
                    armLimit(endName(byte));
                } else if (strangeBytes++ == 0) {
                    say("run: a byte on the stop's socket that is no end's status (" + std::to_string(byte) +
                        "): ignored; more of them are counted");
                }
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                socketOpen = false;
        }
        takeSignals(socketOpen ? socket : -1);
        if (usbWaitFd >= 0 && ended(usbWaitFd)) {
            int waitStatus = 0;
            waitpid(usbWait, &waitStatus, 0);
            close(usbWaitFd);
            usbWaitFd = -1;
            usbWait = 0;
            if (statusOf(waitStatus) == 0 && !stopSignal) {
                const std::string pc = root + "/dev/ttyGS0-pc";
                say("run: USB serial line: the PC's end is " + pc + " (picocom -b 115200 --imap crcrlf,lfcrlf --echo " +
                    pc + ", or " + env("BUILD_DIR") + "/sim/pcclient/pcclient --tty " + pc + " hello lock dir)");
            }
        }
        // Process 1's end before the limit's look: an end and the limit in
        // one round is an end within the limit.
        if (ended(onePidfd)) {
            int waitStatus = 0;
            while (waitpid(one, &waitStatus, 0) < 0 && errno == EINTR) {
            }
            close(onePidfd);
            arm(limit, -1);
            drainTimer(limit);
            if (backstopMade) {
                const itimerspec never{};
                timer_settime(backstop, 0, &never, nullptr);
            }
            // The next namespace's stop has a limit of its own.
            limitArmed = false;
            limitFor.clear();
            if (strangeBytes > 1)
                say("run: " + std::to_string(strangeBytes) + " bytes on the stop's socket that were no end's status, "
                    "each ignored");
            strangeBytes = 0;
            // What process 1 was ending for; a stop that came meanwhile is
            // the run's end all the same (the loop of starts looks at it).
            if (limitReached)
                return told < 0 ? EXIT_STOP : told;
            return statusOf(waitStatus);
        }
        if (waits[1].revents) {
            drainTimer(limit);
            if (!limitReached) {
                say("run: the run did not stop within " + std::to_string(STOP_LIMIT_MS / 1000) + " s of its stop (" +
                    limitFor + "): killed");
                pidfdSignal(onePidfd, SIGKILL);
                limitReached = true;
            }
        }
    }
}

int FirstProcess::run()
{
    // Its lines to an output that is gone are lost, not its stop.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_DFL);
    const sigset_t stops = stopSignals();
    signals = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    limit = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    sigevent killed{};
    killed.sigev_notify = SIGEV_SIGNAL;
    killed.sigev_signo = SIGKILL;
    backstopMade = timer_create(CLOCK_MONOTONIC, &killed, &backstop) == 0;
    if (signals < 0 || limit < 0) {
        say(std::string("run: the run's first process could not take the stop (") + std::strerror(errno) +
            "): nothing started");
        return 1;
    }
    // Its children watch it through this, and it watches them through
    // theirs: without pidfds it could pass no stop on.
    self = pidfdOpen(getpid());
    if (self < 0) {
        say(std::string("run: this computer gives the run no pidfd (pidfd_open: ") + std::strerror(errno) +
            "), which it needs to watch its processes: nothing started");
        return 1;
    }
    int status = 1;
    bool afterReboot = false;
    for (;;) {
        // A stop between two namespaces of a reboot ends the run there.
        takeSignals(-1);
        if (stopSignal || !boot(afterReboot))
            break;
        if (!afterReboot && !openPowerFifo())
            break;
        // The stop reaches process 1 on a socket that only these two hold:
        // a process of the run can neither send on it nor take from it what
        // was sent (a socket, unlike a pipe, cannot be opened again through
        // /proc/PID/fd), and its end tells process 1 that this process
        // ended: its parent is outside its namespace, where getppid() does
        // not reach.
        int link[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0) {
            say(std::string("run: the stop's socket could not be made (") + std::strerror(errno) + "): nothing started");
            break;
        }
        const pid_t one = startProcessOne(link, afterReboot);
        close(link[1]);
        if (one < 0) {
            say(std::string("run: the run's process 1 could not be started (") + std::strerror(errno) + ")");
            close(link[0]);
            break;
        }
        if (!afterReboot)
            sayHints();
        startUsbWait(one);
        status = awaitProcessOne(one, link[0]);
        endUsbWait();
        close(link[0]);
        if (status != EXIT_REBOOT)
            break;
        afterReboot = true;
    }
    if (powerFd >= 0)
        close(powerFd);
    // Made by the start's steps also when a stop came during them.
    const std::string fifo = root + "/var/lib/nivra-sim/power";
    struct stat made;
    if (lstat(fifo.c_str(), &made) == 0 && S_ISFIFO(made.st_mode))
        unlink(fifo.c_str());
    say("run: stopped; logs are in " + env("LOG_DIR"));
    return stopSignal ? 128 + stopSignal : status;
}
