#pragma once

// What the run's first process and its process 1 (runinit) and its waits on
// runit (svwait) share: whole lines written, small files read, and a
// process of the run named in one line by its command line and this
// computer's pid.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace runprocesses {

// A caller's or a leftover's command line is named in at most this many
// characters.
constexpr size_t COMMAND_CHARS = 120;

// LINE and a newline, whole, to FD.
inline void writeLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// A line of the run's own on its output.
inline void say(const std::string& line)
{
    writeLine(STDOUT_FILENO, line);
}

inline std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline std::string readFile(const std::string& path, size_t limit = 4096)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    while (text.size() < limit && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text.substr(0, limit);
}

// TEXT as one line of printable text of at most LIMIT characters, a cut
// one marked with "...": a command line may hold anything, a newline or a
// terminal's escape included.
inline std::string printable(const std::string& text, size_t limit)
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

inline int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// A signal to the process of PIDFD, never to one that took its pid since.
inline void pidfdSignal(int pidfd, int signal)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

inline bool ended(int pidfd)
{
    pollfd ready{pidfd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

// This computer's pid of the namespace's process PID behind PIDFD: the
// "Pid" that this computer's /proc (HOST_PROC, kept aside by process 1
// before the namespace's own covered it) gives the pidfd. PID itself where
// there is none.
inline pid_t hostPid(pid_t pid, int pidfd, const std::string& hostProc)
{
    if (hostProc.empty() || pidfd < 0)
        return pid;
    const std::string info = readFile(hostProc + "/self/fdinfo/" + std::to_string(pidfd));
    const size_t at = info.find("\nPid:\t");
    const long host = at == std::string::npos ? 0 : std::strtol(info.c_str() + at + 6, nullptr, 10);
    return host > 0 ? static_cast<pid_t>(host) : pid;
}

// This computer's pid of the namespace's process PID, PID itself where it
// cannot be told.
inline pid_t hostPid(pid_t pid, const std::string& hostProc)
{
    const int pidfd = pidfdOpen(pid);
    const pid_t host = hostPid(pid, pidfd, hostProc);
    if (pidfd >= 0)
        ::close(pidfd);
    return host;
}

// In a child just forked: COMMAND, by PATH, with no signal blocked; a line
// and exit status 127 when it cannot be run.
[[noreturn]] inline void execUnblocked(const std::vector<std::string>& command)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "run: %s could not be started: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

// "COMMAND LINE (pid HOST)" of the run's process PID behind PIDFD, the
// program's name in brackets for one that cleared its command line; empty
// once it has ended.
inline std::string named(pid_t pid, int pidfd, const std::string& hostProc)
{
    const std::string base = "/proc/" + std::to_string(pid);
    std::string command = printable(readFile(base + "/cmdline", 8192), COMMAND_CHARS);
    if (command.empty()) {
        std::string name = readFile(base + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        if (!name.empty())
            command = "[" + printable(name, COMMAND_CHARS) + "]";
    }
    if (command.empty() || (pidfd >= 0 && ended(pidfd)))
        return "";
    return command + " (pid " + std::to_string(hostPid(pid, pidfd, hostProc)) + ")";
}

} // namespace runprocesses
