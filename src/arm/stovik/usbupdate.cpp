#include "stovik/usbupdate.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/sessionspace.h"
#include "stovik/entrylist.h"
#include "stovik/filesystemmount.h"
#include "system/instrumentmodel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
// The version script prints one line; more than this is cut off.
constexpr size_t VERSION_READ_BYTES = 63;
// unzip's listing gives a line of about 70 characters and the name for
// each member; an update holds a few dozen. More than this is no package.
constexpr size_t LISTING_READ_BYTES = 1024 * 1024;
// How a command killed for writing past its file size limit ends.
constexpr int FILE_SIZE_EXCEEDED = 128 + SIGXFSZ;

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

// Waits for the command of `pid` to end: its exit status, 128 plus the
// signal that killed it, -1 when it cannot be waited for.
int waitForCommand(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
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

// Starts `command` (its first word looked up through PATH unless it holds a
// slash) with no shell in between and waits for it. Returns its exit
// status, NOT_STARTED when it could not be started, -1 when no process
// could be made. A command killed by a signal counts as failed (128 plus
// the signal, as shells report it): a script that crashed has not
// succeeded. With `output`, keeps its standard output up to its end, at
// most `outputBytes`; with `lastBytes`, reads it to its end and keeps the
// last `outputBytes` of it.
int runCommand(const std::vector<std::string>& command, std::string* output = nullptr,
               size_t outputBytes = VERSION_READ_BYTES, bool lastBytes = false)
{
    std::vector<char*> argv = argumentVector(command);

    int pipeFds[2] = {-1, -1};
    if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing may wait for an answer from the service's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);

    pid_t pid = -1;
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr)
        ::close(pipeFds[1]);

    if (spawnError != 0) {
        if (output != nullptr)
            ::close(pipeFds[0]);
        return spawnError == EAGAIN || spawnError == ENOMEM ? -1 : NOT_STARTED;
    }

    if (output != nullptr) {
        // A script may print its line in pieces: gather them until it
        // closes its output or the limit is reached.
        std::string buffer(outputBytes, '\0');
        size_t total = 0;
        for (;;) {
            if (total == outputBytes) {
                if (!lastBytes)
                    break;
                // Room for the next piece: the oldest half goes.
                buffer.erase(0, outputBytes / 2);
                total -= outputBytes / 2;
                buffer.resize(outputBytes);
            }
            const ssize_t count = ::read(pipeFds[0], &buffer[total], outputBytes - total);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            total += static_cast<size_t>(count);
        }
        buffer.resize(total);
        *output = buffer;
        ::close(pipeFds[0]);
    }

    return waitForCommand(pid);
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

// Copies what comes through `fd` to this service's own output until the
// writer closes it.
void passOutputOn(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t written = 0; written < count;) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer + written, size_t(count - written));
            if (n < 0 && errno == EINTR)
                continue;
            // Output that cannot be written is dropped; the command goes on.
            if (n <= 0)
                break;
            written += n;
        }
    }
}

// Runs `command` as runCommand does (no output kept), but no file it
// writes may grow past `fileSizeLimit` bytes: a write across the limit is
// cut short there, one beyond it kills the command with SIGXFSZ whatever
// this service does with that signal. posix_spawn cannot set a resource
// limit, so the child is forked. The limit holds for every file the command
// writes, its standard output and error too: where those are this
// service's log file, long past any member's size, they reach it through a
// pipe and this service instead.
int runCommandWithFileSizeLimit(const std::vector<std::string>& command, uint64_t fileSizeLimit)
{
    std::vector<char*> argv = argumentVector(command);
    const std::vector<std::string> candidates = executableCandidates(command.front());
    const rlim_t bytes = fileSizeLimit < RLIM_INFINITY ? static_cast<rlim_t>(fileSizeLimit) : RLIM_INFINITY - 1;
    const rlimit limit{bytes, bytes};

    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        // Without its limit the command does not run at all.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(NOT_STARTED);
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &action, nullptr);
        const int input = ::open("/dev/null", O_RDONLY);
        if (input > 0) {
            ::dup2(input, 0);
            ::close(input);
        }
        // dup2 leaves the copies open across the exec.
        if (::dup2(pipeFds[1], 1) < 0 || ::dup2(pipeFds[1], 2) < 0)
            ::_exit(NOT_STARTED);
        for (const std::string& candidate : candidates)
            ::execve(candidate.c_str(), argv.data(), environ);
        ::_exit(NOT_STARTED);
    }
    ::close(pipeFds[1]);
    passOutputOn(pipeFds[0]);
    ::close(pipeFds[0]);
    return waitForCommand(pid);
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
// archive lists for them. False when the archive cannot be listed. A
// pattern that matches nothing is left to the unpack, which fails on it.
bool listMembers(const std::string& packagePath, const std::vector<std::string>& patterns,
                 std::vector<ListedMember>& members)
{
    // With member patterns unzip prints neither a header nor totals.
    std::vector<std::string> command{"unzip", "-Z", "-s", packagePath};
    command.insert(command.end(), patterns.begin(), patterns.end());
    std::string output;
    const int status = runCommand(command, &output, LISTING_READ_BYTES + 1);
    // 11: a pattern matched no member.
    if ((status != 0 && status != 11) || output.size() > LISTING_READ_BYTES)
        return false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        ListedMember member;
        if (!parseListingLine(line, member))
            return false;
        members.push_back(member);
    }
    return true;
}

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The most any file may take while a package is unpacked: one byte more
// than its largest listed member, so that a member cut off at the limit
// stands out from every honest one.
uint64_t unpackFileSizeLimit(const std::vector<ListedMember>& members)
{
    uint64_t largest = 0;
    for (const ListedMember& member : members)
        largest = std::max(largest, member.bytes);
    return saturatingSum(largest, 1);
}

// A package is unpacked only when the data partition holds what the
// archive lists beside the room kept for sessions and logs and for an
// hour of recording: unpacked in full, a small package may hold a member
// that fills the partition under a recording session. The listing may
// understate a member, so the unpack caps every file at the largest listed
// size: the room must hold that cap for each member too.
bool fitsOnDataPartition(const std::string& packagePath, const std::vector<ListedMember>& members)
{
    uint64_t bytes = 0;
    for (const ListedMember& member : members)
        bytes = saturatingSum(bytes, member.bytes);
    const uint64_t limit = unpackFileSizeLimit(members);
    size_t used = 0;
    size_t available = 0;
    if (!session::SessionSpace::getStorageInfo(used, available)) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Free space of the data partition unknown, firmware " << packagePath << " is not unpacked");
        return false;
    }
    const uint64_t reserve = recordingReserveBytes();
    const uint64_t room = available > reserve ? available - reserve : 0;
    if (bytes > room) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Firmware " << packagePath << " unpacks to " << bytes << " bytes, more than the " << room
                               << " bytes the data partition can spare beside a recording session: it is not unpacked");
        return false;
    }
    const uint64_t count = members.size();
    if (count <= room / limit)
        return true;
    const uint64_t bound =
        limit > std::numeric_limits<uint64_t>::max() / count ? std::numeric_limits<uint64_t>::max() : count * limit;
    NLOG_ERROR(nivra::loggers::USB_UPDATE,
               "Firmware " << packagePath << " lists " << count << " members of up to " << limit - 1
                           << " bytes, which may unpack to " << bound << " bytes, more than the " << room
                           << " bytes the data partition can spare beside a recording session: it is not unpacked");
    return false;
}

// Whether a file below `directory` grew past what its package lists for
// any member.
bool anyFileOverLimit(const std::string& directory, uint64_t limit)
{
    std::error_code error;
    fs::recursive_directory_iterator it(directory, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat info = {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) >= limit)
            return true;
    }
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

constexpr uint64_t NO_FILE_SIZE_LIMIT = std::numeric_limits<uint64_t>::max();

// A package's program run as the update steps log it: "Executing" with
// the command line, a failed fork as an error. The program's exit status;
// below zero when it could not be forked.
int runLogged(const std::vector<std::string>& command, uint64_t fileSizeLimit = NO_FILE_SIZE_LIMIT)
{
    const std::string line = commandLine(command);
    NLOG_INFO(nivra::loggers::USB_UPDATE, "Executing \"" << line << "\"");
    const int status =
        fileSizeLimit == NO_FILE_SIZE_LIMIT ? runCommand(command) : runCommandWithFileSizeLimit(command, fileSizeLimit);
    if (status < 0)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "system()'s fork() failed while executing " << line);
    return status;
}

// Whether a command that runLogged ran succeeded; one that could not be
// started is logged as such.
bool succeeded(int status)
{
    if (status == NOT_STARTED)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "system()'s sh cannot be executed");
    return status == 0;
}

} // namespace

namespace stovik {

const char* const UsbUpdate::CHECKVERSION_SCRIPT = "/var/lib/nivra/4719_firmware/update/checkversion.sh";
const char* const UsbUpdate::INSTALLED_README = "/usr/share/nivra/README";

UsbUpdate::UsbUpdate()
    : mountPoint("/update")
    , modelName(nivra_system::InstrumentModelTarvo4719::getInstance()->modelName)
    , checkupdateScript("/var/lib/nivra/4719_firmware/update/checkupdate.sh")
    , prepareScript("/var/lib/nivra/4719_firmware/update/prepare.sh")
{ }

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
    if (!runShell({nivra::sysPath(CHECKVERSION_SCRIPT), "-v", versionFile})) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Version file " << versionFile << " invalid");
        return false;
    }
    if (!readVersionText(versionFile, version)) {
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
    if (!listMembers(packagePath, patterns, members)) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " cannot be listed, it is not unpacked");
        return false;
    }
    if (!fitsOnDataPartition(packagePath, members))
        return false;
    const uint64_t limit = unpackFileSizeLimit(members);

    // The package path is absolute, so unzip never takes it for an option;
    // the member patterns are matched by unzip itself.
    std::vector<std::string> command{"unzip", packagePath};
    command.insert(command.end(), patterns.begin(), patterns.end());
    command.push_back("-d");
    command.push_back(nivra::sysPath(UNPACK_TARGET));
    const int status = runLogged(command, limit);
    const std::string unpackDir = nivra::sysPath(UNPACK_DIR);
    // unzip mostly sees the limit as a short write and gives up on a full
    // disk; the cut-off file shows it.
    if (status == FILE_SIZE_EXCEEDED || (status != 0 && anyFileOverLimit(unpackDir, limit))) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath
                                                           << " holds a member larger than the largest it lists, "
                                                           << limit - 1 << " bytes: it is not unpacked");
        return false;
    }
    if (!succeeded(status))
        return false;

    std::string offending;
    if (!onlyFilesAndDirectories(unpackDir, offending)) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   "Firmware " << packagePath << " holds " << offending << ", neither a file nor a directory");
        return false;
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
    for (size_t n = 0; n < packages.size(); ++n) {
        const std::string& package = packages[n];
        if (!unpackFirmwareScripts(package)) {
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
    // last, whichever that was.
    std::string installed;
    getVersion(nivra::sysPath(INSTALLED_README), installed);

    if (status == ipc::FW_STATUS_OK) {
        // Newest first. An insertion sort stays within bounds whatever a
        // package's script answers.
        for (size_t i = 1; i < entries.size(); ++i) {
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
        NLOG_INFO(nivra::loggers::USB_UPDATE, "current= " << current << ", newFound= " << (newFound ? 1 : 0)
                                                          << ", available= {" << versions << "}");
    }

    std::error_code error;
    if (fs::remove_all(scratch, error) == 0 || error)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to cleanup /var/lib/nivra/tmp_update.");
    return status;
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
    return unpack(packagePath, {"4719_firmware/update/*"});
}

bool UsbUpdate::runShellCheckupdate(const std::vector<std::string>& command)
{
    const int status = runLogged(command);
    if (status < 0)
        return false;
    if (status == NOT_STARTED) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "checkupdate.sh not found in firmware package");
        return true;
    }
    return status == 0;
}

ipc::FW_STATUS UsbUpdate::installFromMountedStick(FileSystemMount& stick, const std::string& version)
{
    std::vector<_fwInfo> available;
    std::string current;
    std::string newest;
    bool newFound = false;
    const ipc::FW_STATUS checked = updateCheck(available, current, newest, newFound);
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
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Unable to unpack firmware update for version check.");
        stick.umount();
        return ipc::FW_STATUS_UNPACKING_FAILED;
    }

    if (!runShellCheckupdate({nivra::sysPath(checkupdateScript), packagePath})) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Pre-update check failed.");
        removeUnpackedFirmware();
        stick.umount();
        return ipc::FW_STATUS_PREUPDATE_CHECK_FAILED;
    }

    if (!stick.umount()) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to umount " << mountPoint);
        return ipc::FW_STATUS_UNABLE_TO_UNMOUNT;
    }

    if (!runShell({nivra::sysPath(prepareScript), packagePath})) {
        removeUnpackedFirmware();
        return ipc::FW_STATUS_UNABLE_TO_PREPARE;
    }

    NLOG_INFO(nivra::loggers::USB_UPDATE, "Update Check passed, reboot to FW update was initiated.");
    return ipc::FW_STATUS_UPDATE_STARTED;
}

ipc::FW_STATUS UsbUpdate::fwInstall(const std::string& version)
{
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
    if (result == ipc::FW_STATUS_UPDATE_STARTED)
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update was successful");
    else
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update skipped");
    return result;
}

} // namespace stovik
