#include "stovik/commandrunner.h"

#include "nivra/atomicfile.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace stovik {

namespace {

// Unpacking the largest image from a slow stick onto the flash takes a few
// minutes at most, and the discovery, the check and the preparation around
// it far less: an update job still running after this never ends. The
// limit holds for the whole job, so that no number of commands, each within
// it, holds the stick service longer.
std::chrono::milliseconds jobTimeLimit = std::chrono::minutes(10);

using Clock = std::chrono::steady_clock;

struct JobTime
{
    Clock::time_point deadline;
    std::chrono::milliseconds limit;
};

// The time of the update job of this thread, set as it starts; a command
// outside any job has the limit to itself.
thread_local std::optional<JobTime> currentJob;

// `command` as exec takes it; the words stay `command`'s.
std::vector<char*> argumentVector(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The shell that runs a file the kernel cannot execute, as the C library's
// shell does with a script that has no "#!" line.
const char* const SHELL = "/bin/sh";

// `argv` for the shell that runs such a file: the shell, a place for the
// file's path (filled in the child), then the command's arguments as they
// are, each a word of its own.
std::vector<char*> shellArgumentVector(const std::vector<char*>& argv)
{
    std::vector<char*> shellArgv{const_cast<char*>(SHELL), nullptr};
    shellArgv.insert(shellArgv.end(), argv.begin() + 1, argv.end());
    return shellArgv;
}

// The places that execvp would try for `name`, in its order: worked out
// before the fork, as the child of a threaded service may only make
// async-signal-safe calls.
std::vector<std::string> executableCandidates(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return {name};
    const char* path = std::getenv("PATH");
    const std::string directories = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t start = 0;
    for (;;) {
        const size_t colon = directories.find(':', start);
        const std::string directory = directories.substr(start, colon - start);
        candidates.push_back(directory.empty() ? name : directory + "/" + name);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return candidates;
}

// The command that runs now, for a stop of the service to kill: the
// service ends within a second and leaves nothing it started behind. The
// lock is held from before the fork until the process is recorded and
// while it is reaped, so a stop never misses a command nor hits a process
// id that the system gave away again.
std::mutex commandLock;
pid_t runningCommand = 0;
// The running command is to outlive the service: a stop leaves it alone.
bool runningCommandRunsOn = false;
bool commandsStopped = false;

// waitpid without waiting; an ended command is no longer the running one.
pid_t reapCommand(pid_t pid, int* status)
{
    std::lock_guard<std::mutex> guard(commandLock);
    const pid_t ended = ::waitpid(pid, status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR))
        runningCommand = 0;
    return ended;
}

// Milliseconds left until `deadline`, for poll.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, std::numeric_limits<int>::max()));
}

// Writes `count` bytes to this service's descriptor `fd`; what cannot be
// written is dropped, the command goes on.
void passOn(int fd, const char* data, size_t count)
{
    for (size_t written = 0; written < count;) {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += size_t(n);
    }
}

// A pipe the command writes to: of what comes through, the first
// `keepBytes` are kept, and all of it goes on to this service's `passTo`
// unless that is -1. With `endsWhenKept` nothing more is read from the
// command once that much is kept.
struct CommandStream
{
    int fd;
    size_t keepBytes;
    bool endsWhenKept;
    int passTo;
    std::string kept;
};

// Reads what the command writes to `streams` (those with a descriptor)
// until it closes them all or one that ends when kept has all it keeps.
// False when the deadline came first.
bool readCommandOutput(std::vector<CommandStream>& streams, Clock::time_point deadline)
{
    std::vector<CommandStream*> open;
    for (CommandStream& stream : streams) {
        if (stream.fd >= 0)
            open.push_back(&stream);
    }
    char buffer[4096];
    while (!open.empty()) {
        std::vector<pollfd> ready;
        for (const CommandStream* stream : open)
            ready.push_back({stream->fd, POLLIN, 0});
        const int polled = ::poll(ready.data(), ready.size(), millisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            return false;
        for (size_t n = ready.size(); n-- > 0;) {
            if (polled > 0 && ready[n].revents == 0)
                continue;
            CommandStream& stream = *open[n];
            const size_t left = stream.keepBytes - stream.kept.size();
            const size_t room = stream.endsWhenKept ? std::min(sizeof(buffer), left) : sizeof(buffer);
            const ssize_t count = polled < 0 ? -1 : ::read(stream.fd, buffer, room);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                open.erase(open.begin() + std::ptrdiff_t(n));
                continue;
            }
            stream.kept.append(buffer, std::min(left, size_t(count)));
            if (stream.passTo >= 0)
                passOn(stream.passTo, buffer, size_t(count));
            if (stream.endsWhenKept && stream.kept.size() == stream.keepBytes)
                return true;
        }
    }
    return true;
}

// Waits until the command of `pid` ends or the deadline comes: its exit
// status, 128 plus the signal that killed it, NO_PROCESS when it cannot be
// waited for, TIMED_OUT when the deadline came first. With `leftAtStop` a
// stop of the service ends the wait as well (LEFT_RUNNING), the command
// running on.
int waitForCommand(pid_t pid, Clock::time_point deadline, bool leftAtStop = false)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t ended = reapCommand(pid, &status);
        if (ended < 0 && errno == EINTR)
            continue;
        if (ended < 0)
            return CommandRunner::NO_PROCESS;
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (leftAtStop && CommandRunner::stopping())
            return CommandRunner::LEFT_RUNNING;
        if (Clock::now() >= deadline)
            return CommandRunner::TIMED_OUT;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// The record of the command that outlives this service (an update's
// preparation), kept below the data directory while it runs: a later run
// of the service learns from it that the command still works on the unpack
// directory and on the restart into the update. It holds the process's id,
// its start in clock ticks after the boot and the boot's id: a process id
// alone may have been given to another process since, or come from before
// a restart of the instrument.
const char* const OUTLIVING_COMMAND_RECORD = "/var/lib/nivra/prepare.pid";

// "PID START BOOT" of the process `pid` while it runs; empty once it has
// ended (a zombie too) or when it cannot be read.
std::string processIdentity(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return {};
    // "pid (name) state ppid ...": the name may hold anything, the start
    // is the 22nd field.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return {};
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string state;
    std::string start;
    fields >> state;
    for (int field = 4; field <= 22; ++field)
        fields >> start;
    std::ifstream bootFile("/proc/sys/kernel/random/boot_id");
    std::string boot;
    bootFile >> boot;
    if (!fields || boot.empty() || state == "Z" || state == "X")
        return {};
    return std::to_string(pid) + " " + start + " " + boot;
}

// Runs in the service before the record is written; see
// CommandRunner::setBeforeRecordStep.
std::function<void()> beforeRecordStep;

void recordOutlivingCommand(pid_t pid, const std::vector<std::string>& command)
{
    if (beforeRecordStep)
        beforeRecordStep();
    const std::string identity = processIdentity(pid);
    if (identity.empty())
        return;
    const QString record = QString::fromStdString(nivra::sysPath(OUTLIVING_COMMAND_RECORD));
    if (!nivra::writeFileAtomically(record, QByteArray::fromStdString(identity + "\n")))
        NLOG_WARN(nivra::loggers::USB_UPDATE, "Failed to write "
                                                  << record << ": a later run of the service cannot tell that \""
                                                  << CommandRunner::commandLine(command) << "\" still runs");
}

void forgetOutlivingCommand()
{
    std::remove(nivra::sysPath(OUTLIVING_COMMAND_RECORD).c_str());
}

} // namespace

pid_t CommandRunner::outlivingCommandStillRunning()
{
    std::ifstream record(nivra::sysPath(OUTLIVING_COMMAND_RECORD));
    std::string recorded;
    if (!std::getline(record, recorded))
        return 0;
    const long long pid = std::atoll(recorded.c_str());
    if (pid > 0 && pid <= std::numeric_limits<pid_t>::max() && processIdentity(pid_t(pid)) == recorded)
        return pid_t(pid);
    forgetOutlivingCommand();
    return 0;
}

std::string CommandRunner::commandLine(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty())
            line += ' ';
        line += word;
    }
    return line;
}

int CommandRunner::run(const std::vector<std::string>& command, std::string* output, size_t outputBytes,
                       uint64_t fileSizeLimit, std::string* errors, int* startError, AtServiceEnd atEnd)
{
    std::vector<char*> argv = argumentVector(command);
    std::vector<char*> shellArgv = shellArgumentVector(argv);
    const std::vector<std::string> candidates = executableCandidates(command.front());
    const bool limited = fileSizeLimit != NO_FILE_SIZE_LIMIT;
    const rlim_t bytes = fileSizeLimit < RLIM_INFINITY ? static_cast<rlim_t>(fileSizeLimit) : RLIM_INFINITY - 1;
    const rlimit limit{bytes, bytes};
    const bool piped = output != nullptr || limited;
    const pid_t service = ::getpid();
    const bool runsOn = atEnd == AtServiceEnd::RUNS_ON;

    std::unique_lock<std::mutex> registration(commandLock);
    if (commandsStopped)
        return STOPPED;
    int pipeFds[2] = {-1, -1};
    int errorFds[2] = {-1, -1};
    // Closed by a successful exec; a child that cannot start the command
    // writes the reason there.
    int startFds[2] = {-1, -1};
    // A command that outlives the service waits here until its record is
    // written: it never runs unrecorded, not even for a moment, and it does
    // not run at all when the service ends before that.
    int goFds[2] = {-1, -1};
    auto closeFd = [](int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    };
    auto closePipes = [&] {
        for (int* fd :
             {&pipeFds[0], &pipeFds[1], &errorFds[0], &errorFds[1], &startFds[0], &startFds[1], &goFds[0], &goFds[1]})
            closeFd(*fd);
    };
    if ((piped && ::pipe2(pipeFds, O_CLOEXEC) != 0) || (errors != nullptr && ::pipe2(errorFds, O_CLOEXEC) != 0) ||
        (startError != nullptr && ::pipe2(startFds, O_CLOEXEC) != 0) || (runsOn && ::pipe2(goFds, O_CLOEXEC) != 0)) {
        closePipes();
        return NO_PROCESS;
    }
    const JobTime job = currentJob.value_or(JobTime{Clock::now() + jobTimeLimit, jobTimeLimit});
    const Clock::time_point deadline = job.deadline;
    const long long limitSeconds = std::chrono::duration_cast<std::chrono::seconds>(job.limit).count();
    if (Clock::now() >= deadline) {
        closePipes();
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "\"" << commandLine(command) << "\" was not started: the update job's "
                                                    << limitSeconds << " s are over");
        return TIMED_OUT;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        closePipes();
        return NO_PROCESS;
    }
    if (pid == 0) {
        auto notStarted = [&](int error) {
            if (startFds[1] >= 0) {
                ssize_t ignored = ::write(startFds[1], &error, sizeof(error));
                (void)ignored;
            }
            ::_exit(NOT_STARTED);
        };
        ::setsid();
        // The death signal follows the forking thread, which waits for the
        // command; a service that died before it took hold is seen here.
        if (!runsOn && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            notStarted(errno);
        if (!runsOn && ::getppid() != service)
            notStarted(ESRCH);
        // Without its limit the command does not run at all.
        if (limited) {
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                notStarted(errno);
            struct sigaction action = {};
            action.sa_handler = SIG_DFL;
            ::sigaction(SIGXFSZ, &action, nullptr);
        }
        const int input = ::open("/dev/null", O_RDONLY);
        if (input > 0) {
            ::dup2(input, 0);
            ::close(input);
        }
        // dup2 leaves the copies open across the exec.
        if (piped && ::dup2(pipeFds[1], 1) < 0)
            notStarted(errno);
        if (errors != nullptr ? ::dup2(errorFds[1], 2) < 0 : limited && output == nullptr && ::dup2(pipeFds[1], 2) < 0)
            notStarted(errno);
        if (runsOn) {
            ::close(goFds[1]);
            char go = 0;
            ssize_t count = 0;
            do {
                count = ::read(goFds[0], &go, 1);
            } while (count < 0 && errno == EINTR);
            if (count != 1)
                notStarted(ESRCH);
        }
        // A package's script may lack its "#!" line: the shell runs it then.
        // As execvp: a file found that did not run says more than a place
        // where none was.
        int reason = ENOENT;
        for (const std::string& candidate : candidates) {
            ::execve(candidate.c_str(), argv.data(), environ);
            int error = errno;
            if (error == ENOEXEC) {
                shellArgv[1] = const_cast<char*>(candidate.c_str());
                ::execve(SHELL, shellArgv.data(), environ);
                error = errno;
            }
            if (error != ENOENT && error != ENOTDIR)
                reason = error;
        }
        notStarted(reason);
    }
    runningCommand = pid;
    runningCommandRunsOn = runsOn;
    registration.unlock();
    if (runsOn) {
        recordOutlivingCommand(pid, command);
        // Should the byte not go, the command sees the pipe's end and is not
        // started, which its caller reports.
        const char go = 1;
        ssize_t ignored = ::write(goFds[1], &go, 1);
        (void)ignored;
        closeFd(goFds[0]);
        closeFd(goFds[1]);
    }

    closeFd(pipeFds[1]);
    closeFd(errorFds[1]);
    closeFd(startFds[1]);
    if (startError != nullptr) {
        // The child makes no call that blocks before its exec.
        int reason = 0;
        ssize_t count = 0;
        do {
            count = ::read(startFds[0], &reason, sizeof(reason));
        } while (count < 0 && errno == EINTR);
        *startError = count == ssize_t(sizeof(reason)) ? reason : 0;
        closeFd(startFds[0]);
    }
    std::vector<CommandStream> streams{{pipeFds[0],
                                        output != nullptr ? outputBytes : 0,
                                        output != nullptr,
                                        output != nullptr ? -1 : STDOUT_FILENO,
                                        {}},
                                       {errorFds[0], ERROR_WORDS_BYTES, false, STDERR_FILENO, {}}};
    const bool inTime = readCommandOutput(streams, deadline);
    closePipes();
    if (output != nullptr)
        *output = streams[0].kept;
    if (errors != nullptr)
        *errors = streams[1].kept;
    const int status = inTime ? waitForCommand(pid, deadline, runsOn) : TIMED_OUT;
    if (status == LEFT_RUNNING)
        return LEFT_RUNNING;
    if (status == TIMED_OUT) {
        ::kill(-pid, SIGKILL);
        waitForCommand(pid, Clock::time_point::max());
    }
    if (runsOn)
        forgetOutlivingCommand();
    // What a command ended with as the service stops is no verdict on it:
    // the stop may have cut it off.
    if (status != TIMED_OUT)
        return !runsOn && CommandRunner::stopping() ? STOPPED : status;
    NLOG_ERROR(nivra::loggers::USB_UPDATE, "\"" << commandLine(command) << "\" did not end within the update job's "
                                                << limitSeconds << " s and was stopped");
    return TIMED_OUT;
}

int CommandRunner::runLogged(const std::vector<std::string>& command, uint64_t fileSizeLimit, std::string* errors,
                             int* startError, AtServiceEnd atEnd)
{
    // Once the service stops nothing is executed any more.
    if (CommandRunner::stopping())
        return STOPPED;
    const std::string line = commandLine(command);
    NLOG_INFO(nivra::loggers::USB_UPDATE, "Executing \"" << line << "\"");
    const int status = run(command, nullptr, 0, fileSizeLimit, errors, startError, atEnd);
    if (status == NO_PROCESS)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "system()'s fork() failed while executing " << line);
    return status;
}

// Such a file "not found" names an interpreter in its
// "#!" line that is not there: that line, saved on Windows, ends in a
// carriage return.
std::string CommandRunner::whyNotRun(const std::string& path, int error)
{
    const std::string reason = std::error_code(error, std::generic_category()).message();
    if (error != ENOENT)
        return reason;
    char start[128] = {};
    ssize_t count = -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        count = ::read(fd, start, sizeof(start));
        ::close(fd);
    }
    if (count < 2 || start[0] != '#' || start[1] != '!')
        return reason;
    std::string line;
    for (ssize_t n = 0; n < count && start[n] != '\n'; ++n) {
        const unsigned char c = static_cast<unsigned char>(start[n]);
        if (c == '\r') {
            line += "\\r";
        } else if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            line += escaped;
        } else {
            line += char(c);
        }
    }
    return reason + ": the interpreter that its first line \"" + line + "\" names is not there";
}

bool CommandRunner::succeeded(int status)
{
    if (status == NOT_STARTED)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "system()'s sh cannot be executed");
    return status == 0;
}

void CommandRunner::startJob()
{
    currentJob = JobTime{Clock::now() + jobTimeLimit, jobTimeLimit};
}

void CommandRunner::endJob()
{
    currentJob.reset();
}

void CommandRunner::setBeforeRecordStep(std::function<void()> step)
{
    beforeRecordStep = std::move(step);
}

void CommandRunner::setJobTimeLimit(std::chrono::milliseconds limit)
{
    jobTimeLimit = limit;
}

bool CommandRunner::stopping()
{
    std::lock_guard<std::mutex> guard(commandLock);
    return commandsStopped;
}

void CommandRunner::stopCommands()
{
    std::lock_guard<std::mutex> guard(commandLock);
    commandsStopped = true;
    // The preparation of an update may stop this service itself.
    if (runningCommand <= 0 || runningCommandRunsOn)
        return;
    NLOG_INFO(nivra::loggers::USB_UPDATE,
              "The service stops: the running command (process " << runningCommand << ") is killed with its group");
    // The command first: once killed it starts nothing more, so the kill of
    // its group (which finds none before the command's setsid) misses no
    // process.
    ::kill(runningCommand, SIGKILL);
    ::kill(-runningCommand, SIGKILL);
}

} // namespace stovik
