#include "stovik/usbupdate.h"

#include "nivra/atomicfile.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/sessionspace.h"
#include "stovik/entrylist.h"
#include "stovik/filesystemmount.h"
#include "system/instrumentmodel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const UNPACK_TARGET = "/var/lib/nivra";
const char* const UNPACK_DIR = "/var/lib/nivra/4719_firmware";
const char* const UNPACK_UPDATE_DIR = "/var/lib/nivra/4719_firmware/update";
const char* const UNPACKED_README = "/var/lib/nivra/4719_firmware/update/README";
const char* const SCRATCH_DIR = "/var/lib/nivra/tmp_update";

// Exit status of a command that could not be started, as a shell reports it.
constexpr int NOT_STARTED = 127;
// What runCommand gives when no process could be made, and when the command
// was stopped at the time limit.
constexpr int NO_PROCESS = -1;
constexpr int TIMED_OUT = -2;
// What runCommand gives once the service is stopping: for the command that
// the stop cut off, and, starting nothing, for any later one.
constexpr int STOPPED = -3;
// What runCommand gives for a command that outlives the service when the
// service stops while it runs.
constexpr int LEFT_RUNNING = -4;
// The version script prints one line; more than this is cut off.
constexpr size_t VERSION_READ_BYTES = 63;
// unzip's listing gives a line of about 70 characters and the name for
// each member; an update holds a few dozen. More than this is no package.
constexpr size_t LISTING_READ_BYTES = 1024 * 1024;
// What is kept of a tool's error output for the log line of the step it
// failed: its reason comes first, and a hostile package may make it long.
constexpr size_t ERROR_WORDS_BYTES = 512;
// How a command killed for writing past its file size limit ends.
constexpr int FILE_SIZE_EXCEEDED = 128 + SIGXFSZ;
constexpr uint64_t NO_FILE_SIZE_LIMIT = std::numeric_limits<uint64_t>::max();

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

// A firmware package holds its README, its three scripts and the images
// and files that the update writes, a few dozen or a few hundred of them.
// The room a package takes is counted in blocks and the job's time is
// limited anyway: the bound only keeps the job short. Each member costs
// one unzip of some 20 ms, so the most a package may hold takes some 20 s
// to unpack.
constexpr size_t MAX_PACKAGE_MEMBERS = 1000;

// Every member of a package's update folder: what the installation unpacks.
const char* const ALL_UPDATE_MEMBERS = "4719_firmware/update/*";

// Kept free beside an unpacked package: an hour of a recording session at
// the shortest periods, so that a session that records while the package
// is checked and prepared goes on.
size_t recordingReserveBytes()
{
    return session::SessionSpace::getRequiredSpace(3600, 1, 1);
}

std::string commandLine(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty())
            line += ' ';
        line += word;
    }
    return line;
}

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

bool stopRequested()
{
    std::lock_guard<std::mutex> guard(commandLock);
    return commandsStopped;
}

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
            return NO_PROCESS;
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (leftAtStop && stopRequested())
            return LEFT_RUNNING;
        if (Clock::now() >= deadline)
            return TIMED_OUT;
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

void recordOutlivingCommand(pid_t pid, const std::vector<std::string>& command)
{
    const std::string identity = processIdentity(pid);
    if (identity.empty())
        return;
    const QString record = QString::fromStdString(nivra::sysPath(OUTLIVING_COMMAND_RECORD));
    if (!nivra::writeFileAtomically(record, QByteArray::fromStdString(identity + "\n")))
        NLOG_WARN(nivra::loggers::USB_UPDATE, "Failed to write " << record << ": a later run of the service cannot "
                                                 "tell that \"" << commandLine(command) << "\" still runs");
}

void forgetOutlivingCommand()
{
    std::remove(nivra::sysPath(OUTLIVING_COMMAND_RECORD).c_str());
}

// The process id of the command recorded as outliving a service when it
// still runs; 0 when none does. A record left by a command that has ended
// is removed.
pid_t outlivingCommandStillRunning()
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

// What becomes of a command when this service ends.
enum class AtServiceEnd
{
    // A stop kills it with its process group; it dies with a service that
    // is killed outright (the command itself; what it started lives on then).
    ENDS,
    // It runs to its end whatever becomes of the service: a step that may
    // itself stop the service on its way. No pipe may lead to the service.
    RUNS_ON,
};

// Starts `command` (its first word looked up through PATH unless it holds a
// slash) with no shell in between, unless it is a file that the system does
// not take for a program (a script without a "#!" line), which the shell
// runs with the arguments as they are; and waits for it, at most until the
// update job's time is over. Returns its exit status, NOT_STARTED when it
// could not be started, NO_PROCESS when no process could be made,
// TIMED_OUT (logged) when it was stopped at the job's time limit or the job
// had no time left to start it, STOPPED when the service stops while it
// runs or before it starts, LEFT_RUNNING when it stops while a command that
// runs on does. A command killed by a signal counts as failed
// (128 plus the signal, as shells report it): a script that crashed has
// not succeeded.
//
// A command that ends with NOT_STARTED may have run and ended so itself (a
// script whose own command was not found): with `startError`, that is 0
// then, and otherwise the reason (an errno value) it could not be started.
//
// The command runs in a session of its own, without a controlling terminal
// and with /dev/null as its input: nothing it starts may wait for an answer
// from the terminal the service was started from (unzip asks there for the
// password of an encrypted member). At the job's time limit its whole
// process group is killed. `atEnd` says what a stop of the service does to
// it.
//
// With `output`, keeps its standard output up to its end, at most
// `outputBytes`. With `errors`, keeps the start of its error output for the
// log line of a step it fails, and passes all of it on to this service's.
// With `fileSizeLimit`, no file it writes may grow past that
// many bytes: a write across the limit is cut short there, one beyond it
// kills the command with SIGXFSZ whatever this service does with that
// signal. The limit holds for every file the command writes, its standard
// output and error too: where those are this service's log file, long past
// any member's size, they reach it through a pipe and this service instead.
int runCommand(const std::vector<std::string>& command, std::string* output = nullptr,
               size_t outputBytes = VERSION_READ_BYTES, uint64_t fileSizeLimit = NO_FILE_SIZE_LIMIT,
               std::string* errors = nullptr, int* startError = nullptr, AtServiceEnd atEnd = AtServiceEnd::ENDS)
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
        for (int* fd : {&pipeFds[0], &pipeFds[1], &errorFds[0], &errorFds[1], &startFds[0], &startFds[1], &goFds[0],
                        &goFds[1]})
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
        return !runsOn && stopRequested() ? STOPPED : status;
    NLOG_ERROR(nivra::loggers::USB_UPDATE, "\"" << commandLine(command) << "\" did not end within the update job's "
                                                << limitSeconds << " s and was stopped");
    return TIMED_OUT;
}

// Only plain files and directories may come out of a package: a link could
// make the chmod and the scripts reach outside the unpack directory, and a
// device or pipe has no business in an update.
bool onlyFilesAndDirectories(const std::string& directory, std::string& offending)
{
    std::error_code error;
    if (fs::symlink_status(directory, error).type() != fs::file_type::directory) {
        offending = directory;
        return false;
    }
    fs::recursive_directory_iterator it(directory, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::file_type type = it->symlink_status(error).type();
        if (error || (type != fs::file_type::regular && type != fs::file_type::directory)) {
            offending = it->path().string();
            return false;
        }
    }
    if (error) {
        offending = directory;
        return false;
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a tool said on its error output, as one line of the log: every run
// of blanks and control characters one blank. Empty when it said nothing.
std::string toolSays(const char* tool, const std::string& errors)
{
    std::string words;
    for (const char c : errors) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
        if (!blank)
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    }
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    if (words.empty())
        return {};
    return std::string(": ") + tool + " says \"" + words + (errors.size() >= ERROR_WORDS_BYTES ? " ...\"" : "\"");
}

// One member of a package as the archive lists it.
struct ListedMember
{
    std::string name;
    uint64_t bytes;
};

// One line of unzip's short listing: "-rw-r--r--  3.0 unx   4 tx stor
// 26-Jan-01 00:00 NAME", the name after eight fields and one space.
bool parseListingLine(const std::string& line, ListedMember& member)
{
    std::istringstream fields(line);
    std::string field;
    std::string size;
    for (int n = 0; n < 8 && fields >> field; ++n) {
        if (n == 3)
            size = field;
    }
    if (!fields || size.empty() || size.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::streamoff nameStart = fields.tellg();
    if (nameStart < 0 || size_t(nameStart) + 1 >= line.size())
        return false;
    errno = 0;
    const unsigned long long bytes = std::strtoull(size.c_str(), nullptr, 10);
    if (errno != 0)
        return false;
    member.name = line.substr(size_t(nameStart) + 1);
    member.bytes = bytes;
    return true;
}

// The members of `packagePath` that match `patterns`, with the sizes the
// archive lists for them. False (logged) when the archive cannot be listed
// or a pattern matches no member: the package lacks what the step needs.
bool listMembers(const std::string& packagePath, const std::vector<std::string>& patterns,
                 std::vector<ListedMember>& members)
{
    // With member patterns unzip prints neither a header nor totals.
    std::vector<std::string> command{"unzip", "-Z", "-s", packagePath};
    command.insert(command.end(), patterns.begin(), patterns.end());
    std::string output;
    std::string errors;
    const int status = runCommand(command, &output, LISTING_READ_BYTES + 1, NO_FILE_SIZE_LIMIT, &errors);
    if (status == STOPPED)
        return false;
    // Counted before the listing is read any further: even one cut off at
    // its size limit shows that many members at least.
    const size_t listedMembers = size_t(std::count(output.begin(), output.end(), '\n'));
    if (listedMembers > MAX_PACKAGE_MEMBERS) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " lists " << listedMembers
                                                           << " members for \"" << commandLine(patterns)
                                                           << "\", more than the " << MAX_PACKAGE_MEMBERS
                                                           << " a firmware package may hold: it is not unpacked");
        return false;
    }
    // 11: no pattern matched any member; the listing is empty then.
    bool listed = (status == 0 || status == 11) && output.size() <= LISTING_READ_BYTES;
    std::istringstream lines(output);
    std::string line;
    while (listed && std::getline(lines, line)) {
        ListedMember member;
        listed = parseListingLine(line, member);
        members.push_back(member);
    }
    if (!listed) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Firmware " << packagePath << " cannot be listed, it is not unpacked" << toolSays("unzip", errors));
        return false;
    }
    // unzip lists what any of the patterns matched and is content with one
    // of them: a package that lacks its README still lists its scripts.
    // unzip's wildcards match across slashes, as fnmatch's do without
    // FNM_PATHNAME.
    for (const std::string& pattern : patterns) {
        const bool matched = std::any_of(members.begin(), members.end(), [&](const ListedMember& member) {
            return ::fnmatch(pattern.c_str(), member.name.c_str(), 0) == 0;
        });
        if (!matched) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE,
                       "Firmware " << packagePath << " holds no member for \"" << pattern << "\": it is not unpacked");
            return false;
        }
    }
    return true;
}

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// What unpacking `members` takes of a partition of `blockSize` bytes a
// block: every file its size in whole blocks and at least one, every
// directory, listed or made for the members below it, one.
uint64_t unpackedBytes(const std::vector<ListedMember>& members, uint64_t blockSize)
{
    uint64_t blocks = 0;
    std::set<std::string> directories;
    for (const ListedMember& member : members) {
        for (size_t slash = member.name.find('/'); slash != std::string::npos; slash = member.name.find('/', slash + 1))
            directories.insert(member.name.substr(0, slash + 1));
        if (!endsWith(member.name, "/"))
            blocks = saturatingSum(
                blocks, std::max<uint64_t>(1, member.bytes / blockSize + (member.bytes % blockSize != 0 ? 1 : 0)));
    }
    blocks = saturatingSum(blocks, directories.size());
    return blocks > std::numeric_limits<uint64_t>::max() / blockSize ? std::numeric_limits<uint64_t>::max()
                                                                     : blocks * blockSize;
}

// A package is unpacked only when the data partition holds what the
// archive lists beside the room kept for sessions and logs and for an
// hour of recording: unpacked in full, a small package may hold a member
// that fills the partition under a recording session. The listing may
// understate a member; the unpack holds each member to its listed size.
// Each member takes whole blocks, so many small ones take far more than
// their sizes add up to.
bool fitsOnDataPartition(const std::string& packagePath, const std::vector<ListedMember>& members)
{
    size_t used = 0;
    size_t available = 0;
    struct statvfs partition = {};
    if (!session::SessionSpace::getStorageInfo(used, available) ||
        ::statvfs(nivra::sysPath(UNPACK_TARGET).c_str(), &partition) != 0) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Free space of the data partition unknown, firmware " << packagePath << " is not unpacked");
        return false;
    }
    const uint64_t blockSize = std::max<uint64_t>(1, partition.f_frsize != 0 ? partition.f_frsize : partition.f_bsize);
    const uint64_t bytes = unpackedBytes(members, blockSize);
    const uint64_t reserve = recordingReserveBytes();
    const uint64_t room = available > reserve ? available - reserve : 0;
    if (bytes <= room)
        return true;
    NLOG_ERROR(nivra::loggers::USB_UPDATE,
               "Firmware " << packagePath << " unpacks to " << bytes << " bytes, more than the " << room
                           << " bytes the data partition can spare beside a recording session: it is not unpacked");
    return false;
}

// What came out of the package holds exactly the members listed, in the
// sizes listed. False (logged) on the first that differs.
bool unpackedAsListed(const std::string& packagePath, const std::vector<ListedMember>& members)
{
    const std::string target = nivra::sysPath(UNPACK_TARGET);
    for (const ListedMember& member : members) {
        if (endsWith(member.name, "/"))
            continue;
        struct stat info = {};
        const std::string path = target + "/" + member.name;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " does not unpack its member "
                                                               << member.name << " as listed: it is not unpacked");
            return false;
        }
        if (uint64_t(info.st_size) != member.bytes) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " unpacks its member " << member.name
                                                               << " to " << info.st_size << " bytes where it lists "
                                                               << member.bytes << ": it is not unpacked");
            return false;
        }
    }
    return true;
}

// A package's program run as the update steps log it: "Executing" with
// the command line, a failed fork as an error. The program's exit status;
// below zero when it could not be forked, the update job's time was over
// or the service stops.
int runLogged(const std::vector<std::string>& command, uint64_t fileSizeLimit = NO_FILE_SIZE_LIMIT,
              std::string* errors = nullptr, int* startError = nullptr, AtServiceEnd atEnd = AtServiceEnd::ENDS)
{
    // Once the service stops nothing is executed any more.
    if (stopRequested())
        return STOPPED;
    const std::string line = commandLine(command);
    NLOG_INFO(nivra::loggers::USB_UPDATE, "Executing \"" << line << "\"");
    const int status = runCommand(command, nullptr, 0, fileSizeLimit, errors, startError, atEnd);
    if (status == NO_PROCESS)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "system()'s fork() failed while executing " << line);
    return status;
}

// Why the file `path`, which is there, could not be started, from the
// reason exec gave. Such a file "not found" names an interpreter in its
// "#!" line that is not there: that line, saved on Windows, ends in a
// carriage return.
std::string whyNotRun(const std::string& path, int error)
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

// Whether a command that runLogged ran succeeded; one that could not be
// started is logged as such.
bool succeeded(int status)
{
    if (status == NOT_STARTED)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "system()'s sh cannot be executed");
    return status == 0;
}

// unzip takes a member name as a wildcard pattern; a backslash before
// each of its special characters makes it match the one name only.
std::string literalPattern(const std::string& name)
{
    std::string pattern;
    for (const char c : name) {
        if (c == '\\' || c == '*' || c == '?' || c == '[')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Unpacks `member` of `packagePath` below `target`, no file growing past
// one byte more than its listed size, so that a member cut off at its
// limit stands out from an honest one. With every member unpacked so, no
// file outgrows what the listing says by more than the byte that refuses
// it, whatever the archive holds.
bool unpackMember(const std::string& packagePath, const ListedMember& member, const std::string& target)
{
    const uint64_t limit = saturatingSum(member.bytes, 1);
    std::string errors;
    const int status = runLogged({"unzip", packagePath, literalPattern(member.name), "-d", target}, limit, &errors);
    if (status == STOPPED)
        return false;
    // unzip mostly sees the limit as a short write and gives up on a full
    // disk; the cut-off file shows it.
    struct stat info = {};
    const std::string path = target + "/" + member.name;
    if (status == FILE_SIZE_EXCEEDED || (status != 0 && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                                         uint64_t(info.st_size) >= limit)) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " unpacks its member " << member.name
                                                           << " to more than the " << member.bytes
                                                           << " bytes it lists: it is not unpacked");
        return false;
    }
    // Below zero runCommand has said why, and unzip that could not be
    // started has nothing to say.
    if (status > 0 && status != NOT_STARTED)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " fails to unpack its member "
                                                           << member.name << " (unzip exit status " << status << ")"
                                                           << toolSays("unzip", errors));
    return succeeded(status);
}

} // namespace

namespace stovik {

void UsbUpdate::setJobTimeLimit(std::chrono::milliseconds limit)
{
    jobTimeLimit = limit;
}

bool UsbUpdate::stopping()
{
    return stopRequested();
}

ipc::FW_STATUS UsbUpdate::installationStopped()
{
    NLOG_INFO(nivra::loggers::USB_UPDATE, "The firmware installation was stopped: the service ends");
    removeUnpackedFirmware();
    return STOPPED_STATUS;
}

void UsbUpdate::stopCommands()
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

const char* const UsbUpdate::CHECKVERSION_SCRIPT = "/var/lib/nivra/4719_firmware/update/checkversion.sh";
const char* const UsbUpdate::INSTALLED_README = "/usr/share/nivra/README";

UsbUpdate::UsbUpdate()
    : mountPoint("/update")
    , modelName(nivra_system::InstrumentModelTarvo4719::getInstance()->modelName)
    , checkupdateScript("/var/lib/nivra/4719_firmware/update/checkupdate.sh")
    , prepareScript("/var/lib/nivra/4719_firmware/update/prepare.sh")
{
    currentJob = JobTime{Clock::now() + jobTimeLimit, jobTimeLimit};
}

// The thread goes on with other work: a command it runs later is no part
// of this job and its spent time.
UsbUpdate::~UsbUpdate()
{
    currentJob.reset();
}

bool UsbUpdate::runShell(const std::vector<std::string>& command)
{
    return succeeded(runLogged(command));
}

bool UsbUpdate::runShellCheckversion(const std::string& fileA, const std::string& fileB)
{
    const int status = runLogged({nivra::sysPath(CHECKVERSION_SCRIPT), "-c", fileA, fileB});
    if (status < 0)
        return false;
    if (status == 254) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Invalid version file found.");
        return true;
    }
    return status == 255;
}

namespace {

// The version text the version script prints for `versionFile`: all of
// its output up to the limit, its last byte (the line feed) dropped, up to a zero byte.
bool readVersionText(const std::string& versionFile, std::string& version)
{
    std::string output;
    runCommand({nivra::sysPath(UsbUpdate::CHECKVERSION_SCRIPT), "-d", versionFile}, &output);
    if (output.empty())
        return false;
    output.pop_back();
    version = output.substr(0, output.find('\0'));
    return true;
}

} // namespace

bool UsbUpdate::getVersion(const std::string& versionFile, std::string& version)
{
    // A script cut off by a stop has said nothing about the file.
    if (!runShell({nivra::sysPath(CHECKVERSION_SCRIPT), "-v", versionFile})) {
        if (!stopping())
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Version file " << versionFile << " invalid");
        return false;
    }
    if (!readVersionText(versionFile, version)) {
        if (!stopping())
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Extracting version string from " << versionFile << " failed");
        return false;
    }
    return true;
}

bool UsbUpdate::logVersion(const char* label, const char* versionFile)
{
    std::string version;
    if (!readVersionText(versionFile, version))
        return false;
    NLOG_INFO(nivra::loggers::USB_UPDATE, label << version);
    return true;
}

bool UsbUpdate::removeUnpackedFirmware()
{
    std::error_code error;
    fs::remove_all(nivra::sysPath(UNPACK_DIR), error);
    if (error) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Failed to remove " << nivra::sysPath(UNPACK_DIR) << ": " << error.message());
        return false;
    }
    return true;
}

bool UsbUpdate::unpack(const std::string& packagePath, const std::vector<std::string>& patterns)
{
    if (!removeUnpackedFirmware())
        return false;
    if (unpackAndVet(packagePath, patterns))
        return true;
    // unzip leaves what it matched when it fails on another member: a
    // package that was not vetted must leave no script behind to be run.
    removeUnpackedFirmware();
    return false;
}

bool UsbUpdate::unpackAndVet(const std::string& packagePath, const std::vector<std::string>& patterns)
{
    std::vector<ListedMember> members;
    if (!listMembers(packagePath, patterns, members))
        return false;
    // The check of a stick unpacks only the README and the scripts, but what
    // it accepts is offered for installation: a package whose listing
    // already shows that its installation would refuse it, for the number
    // of its members or for the room they take, is refused here. The
    // listing unpacks nothing and takes a few milliseconds.
    std::vector<ListedMember> all;
    if (patterns != std::vector<std::string>{ALL_UPDATE_MEMBERS} &&
        !listMembers(packagePath, {ALL_UPDATE_MEMBERS}, all))
        return false;
    if (!fitsOnDataPartition(packagePath, all.empty() ? members : all))
        return false;
    // The package path is absolute, so unzip never takes it for an option.
    // A link that one member left would lead the next one out of the
    // unpack directory: each is vetted before the next is unpacked.
    const std::string target = nivra::sysPath(UNPACK_TARGET);
    const std::string unpackDir = nivra::sysPath(UNPACK_DIR);
    for (const ListedMember& member : members) {
        if (!unpackMember(packagePath, member, target))
            return false;
        std::string offending;
        if (!onlyFilesAndDirectories(unpackDir, offending)) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE,
                       "Firmware " << packagePath << " holds " << offending << ", neither a file nor a directory");
            return false;
        }
    }
    if (!unpackedAsListed(packagePath, members))
        return false;

    // Every script gets made executable; a package without any is broken.
    bool anyScript = false;
    std::error_code error;
    for (fs::directory_iterator it(nivra::sysPath(UNPACK_UPDATE_DIR), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string path = it->path().string();
        if (!endsWith(path, ".sh"))
            continue;
        anyScript = true;
        if (::chmod(path.c_str(), 0755) != 0) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to make " << path << " executable");
            return false;
        }
    }
    if (error || !anyScript) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "No scripts unpacked from " << packagePath);
        return false;
    }
    return true;
}

bool UsbUpdate::unpackFirmwareScripts(const std::string& packagePath)
{
    return unpack(packagePath, {"4719_firmware/update/README", "4719_firmware/update/*.sh"});
}

ipc::FW_STATUS UsbUpdate::getFirmwareInfo(const std::vector<std::string>& packages, std::string& current,
                                          std::vector<_fwInfo>& available, bool& newFound)
{
    struct Entry
    {
        std::string packagePath;
        std::string version;
        std::string readmeCopy;
    };

    const std::string scratch = nivra::sysPath(SCRATCH_DIR);
    // A directory left over from an interrupted run stays; its copies are
    // overwritten position by position and go with it at the end.
    ::mkdir(scratch.c_str(), 0755);

    ipc::FW_STATUS status = ipc::FW_STATUS_NO_FIRMWARE_FOUND;
    std::vector<Entry> entries;
    // Whether the package unpacked last left its version script.
    bool scriptLeft = false;
    for (size_t n = 0; n < packages.size() && !stopping(); ++n) {
        const std::string& package = packages[n];
        scriptLeft = unpackFirmwareScripts(package);
        if (!scriptLeft) {
            if (stopping())
                break;
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << package << " cannot be unpacked");
            if (status != ipc::FW_STATUS_OK)
                status = ipc::FW_STATUS_UNPACKING_FAILED;
            continue;
        }
        const std::string copy = scratch + "/README_" + std::to_string(n);
        std::rename(nivra::sysPath(UNPACKED_README).c_str(), copy.c_str());
        std::string version;
        if (getVersion(copy, version)) {
            entries.push_back({package, version, copy});
            status = ipc::FW_STATUS_OK;
        }
    }

    // From here on the version script is the one of the package unpacked
    // last, whichever that was. A refused package took its own away: then
    // neither the installed version nor the order can be asked for.
    std::string installed;
    if (scriptLeft)
        getVersion(nivra::sysPath(INSTALLED_README), installed);
    else if (status == ipc::FW_STATUS_OK && !stopping())
        NLOG_INFO(nivra::loggers::USB_UPDATE, "No version script is left after the refusal of "
                                                  << packages.back()
                                                  << ": the installed version is not read and the packages stay in "
                                                     "their listed order");

    if (status == ipc::FW_STATUS_OK) {
        // Newest first. An insertion sort stays within bounds whatever a
        // package's script answers.
        for (size_t i = 1; scriptLeft && i < entries.size(); ++i) {
            for (size_t j = i; j > 0 && runShellCheckversion(entries[j - 1].readmeCopy, entries[j].readmeCopy); --j)
                std::swap(entries[j - 1], entries[j]);
        }

        if (installed.empty()) {
            current = "unknown";
            newFound = false;
        } else {
            current = installed;
            newFound = runShellCheckversion(nivra::sysPath(INSTALLED_README), entries.front().readmeCopy);
        }
        available.clear();
        std::string versions;
        for (const Entry& entry : entries) {
            available.push_back({entry.packagePath, entry.version});
            if (!versions.empty())
                versions += ',';
            versions += entry.version;
        }
        if (!stopping())
            NLOG_INFO(nivra::loggers::USB_UPDATE, "current= " << current << ", newFound= " << (newFound ? 1 : 0)
                                                              << ", available= {" << versions << "}");
    }

    std::error_code error;
    if (fs::remove_all(scratch, error) == 0 || error)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to cleanup /var/lib/nivra/tmp_update.");
    // Whatever the steps gave before a stop cut one off is no finding: the
    // caller says the check was stopped.
    return stopping() ? STOPPED_STATUS : status;
}

ipc::FW_STATUS UsbUpdate::updateCheck(std::vector<_fwInfo>& available, std::string& current, std::string& newest,
                                      bool& newFound)
{
    newFound = false;
    const std::string directory = nivra::sysPath(std::string(mountPoint) + "/" + modelName);
    QStringList names;
    if (!entryList(QString::fromStdString(directory), isFirmwarePackage, names)) {
        // Most sticks carry no firmware at all: only a folder that is there
        // and cannot be read is a failure.
        std::error_code error;
        if (fs::symlink_status(directory, error).type() != fs::file_type::not_found)
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to retrieve directory entries from: " << directory);
        return ipc::FW_STATUS_NO_MODEL_DIRECTORY;
    }
    if (names.isEmpty())
        return ipc::FW_STATUS_NO_FIRMWARE_FOUND;

    std::vector<std::string> packages;
    for (const QString& name : names)
        packages.push_back(directory + "/" + name.toStdString());

    std::string foundCurrent;
    std::vector<_fwInfo> found;
    const ipc::FW_STATUS status = getFirmwareInfo(packages, foundCurrent, found, newFound);
    if (status == STOPPED_STATUS) {
        newFound = false;
        NLOG_INFO(nivra::loggers::USB_UPDATE, "The check of the firmware packages on the stick was stopped: the "
                                              "service ends");
        removeUnpackedFirmware();
        return status;
    }
    switch (status) {
    case ipc::FW_STATUS_OK:
        available = found;
        current = foundCurrent;
        newest = available.front().version;
        break;
    case ipc::FW_STATUS_NO_FIRMWARE_FOUND:
        NLOG_INFO(nivra::loggers::USB_UPDATE, "No firmware package(s) found");
        break;
    case ipc::FW_STATUS_UNPACKING_FAILED:
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Failed to unpack firmware file");
        break;
    default:
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Unexpected return value from getFirmwareInfo() function!");
        break;
    }
    removeUnpackedFirmware();
    return status;
}

bool UsbUpdate::unpackFirmware(const std::string& packagePath)
{
    return unpack(packagePath, {ALL_UPDATE_MEMBERS});
}

bool UsbUpdate::runShellCheckupdate(const std::vector<std::string>& command)
{
    // Whether the package brings a check is what it unpacked, which is what
    // it lists; how the check ends never says so: a script that is there
    // and cannot run, or fails with any status, 127 too, refuses.
    const std::string& script = command.front();
    struct stat info = {};
    if (::lstat(script.c_str(), &info) != 0 && errno == ENOENT) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "checkupdate.sh not found in firmware package");
        return true;
    }
    int startError = 0;
    const int status = runLogged(command, NO_FILE_SIZE_LIMIT, nullptr, &startError);
    if (status < 0)
        return false;
    if (status == NOT_STARTED && startError != 0) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, script << " cannot be run: " << whyNotRun(script, startError));
        return false;
    }
    if (status != 0)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, script << " ended with exit status " << status);
    return status == 0;
}

ipc::FW_STATUS UsbUpdate::installFromMountedStick(FileSystemMount& stick, const std::string& version)
{
    std::vector<_fwInfo> available;
    std::string current;
    std::string newest;
    bool newFound = false;
    const ipc::FW_STATUS checked = updateCheck(available, current, newest, newFound);
    if (checked == STOPPED_STATUS)
        return checked;
    if (checked != ipc::FW_STATUS_OK) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Firmware update package integrity problem detected. Unable to check version of new firmware.");
        return checked;
    }

    // Only paths from the stick's listing go into a command, never the
    // requested text.
    std::string packagePath;
    for (const _fwInfo& info : available) {
        if (info.version == version) {
            packagePath = info.packagePath;
            break;
        }
    }
    if (packagePath.empty()) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware version " << version << " not found");
        stick.umount();
        return ipc::FW_STATUS_VERSION_NOT_FOUND;
    }

    if (!unpackFirmware(packagePath)) {
        if (stopping())
            return installationStopped();
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Unable to unpack firmware update for version check.");
        stick.umount();
        return ipc::FW_STATUS_UNPACKING_FAILED;
    }

    if (!runShellCheckupdate({nivra::sysPath(checkupdateScript), packagePath})) {
        if (stopping())
            return installationStopped();
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Pre-update check failed.");
        removeUnpackedFirmware();
        stick.umount();
        return ipc::FW_STATUS_PREUPDATE_CHECK_FAILED;
    }

    if (!stick.umount()) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to umount " << mountPoint);
        return ipc::FW_STATUS_UNABLE_TO_UNMOUNT;
    }

    // The preparation starts the restart into the update and may stop the
    // instrument's services on its way, this one too: whatever becomes of
    // this service, it runs to its end, and what it prepares stays.
    const std::string prepare = nivra::sysPath(prepareScript);
    const int prepared = runLogged({prepare, packagePath}, NO_FILE_SIZE_LIMIT, nullptr, nullptr, AtServiceEnd::RUNS_ON);
    if (prepared == LEFT_RUNNING) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "The service ends while " << prepare << " runs: it goes on by itself");
        return STOPPED_STATUS;
    }
    if (prepared == STOPPED)
        return installationStopped();
    if (!succeeded(prepared)) {
        removeUnpackedFirmware();
        return ipc::FW_STATUS_UNABLE_TO_PREPARE;
    }

    NLOG_INFO(nivra::loggers::USB_UPDATE, "Update Check passed, reboot to FW update was initiated.");
    return ipc::FW_STATUS_UPDATE_STARTED;
}

ipc::FW_STATUS UsbUpdate::fwInstall(const std::string& version)
{
    // The preparation of an earlier run of this service runs on by itself
    // (it may have stopped this service on its way): an installation now
    // would unpack a package again under it and start a second one. The
    // check of a stick goes on, it prepares nothing.
    if (const pid_t preparation = outlivingCommandStillRunning()) {
        NLOG_WARN(nivra::loggers::USB_UPDATE, "The firmware installation is refused: "
                                                  << prepareScript << " of an earlier installation still runs (process "
                                                  << preparation << ")");
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update skipped");
        return ipc::FW_STATUS_BUSY;
    }
    ipc::FW_STATUS result;
    {
        // Its destructor releases the stick on the paths that leave it
        // mounted.
        FileSystemMount stick(MS_RDONLY);
        if (!stick.mount(mountPoint)) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to mount " << mountPoint << "directory.");
            result = ipc::FW_STATUS_UNABLE_TO_MOUNT;
        } else {
            result = installFromMountedStick(stick, version);
        }
    }
    // Cut off by a stop, the installation has said so.
    if (result == STOPPED_STATUS)
        return result;
    if (result == ipc::FW_STATUS_UPDATE_STARTED)
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update was successful");
    else
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update skipped");
    return result;
}

} // namespace stovik
