#include "stovik/usbupdate.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "session/sessionspace.h"
#include "stovik/commandrunner.h"
#include "stovik/entrylist.h"
#include "stovik/filesystemmount.h"
#include "system/instrumentmodel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include <fnmatch.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

using stovik::CommandRunner;

namespace {

const char* const UNPACK_TARGET = "/var/lib/nivra";
const char* const UNPACK_DIR = "/var/lib/nivra/4719_firmware";
const char* const UNPACK_UPDATE_DIR = "/var/lib/nivra/4719_firmware/update";
const char* const UNPACKED_README = "/var/lib/nivra/4719_firmware/update/README";
const char* const SCRATCH_DIR = "/var/lib/nivra/tmp_update";

// The version script prints one line; more than this is cut off.
constexpr size_t VERSION_READ_BYTES = 63;
// unzip's listing gives a line of about 70 characters and the name for
// each member; an update holds a few dozen. More than this is no package.
constexpr size_t LISTING_READ_BYTES = 1024 * 1024;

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
    return std::string(": ") + tool + " says \"" + words +
           (errors.size() >= CommandRunner::ERROR_WORDS_BYTES ? " ...\"" : "\"");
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
    const int status =
        CommandRunner::run(command, &output, LISTING_READ_BYTES + 1, CommandRunner::NO_FILE_SIZE_LIMIT, &errors);
    if (status == CommandRunner::STOPPED)
        return false;
    // Counted before the listing is read any further: even one cut off at
    // its size limit shows that many members at least.
    const size_t listedMembers = size_t(std::count(output.begin(), output.end(), '\n'));
    if (listedMembers > MAX_PACKAGE_MEMBERS) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " lists " << listedMembers
                                                           << " members for \"" << CommandRunner::commandLine(patterns)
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
    const int status =
        CommandRunner::runLogged({"unzip", packagePath, literalPattern(member.name), "-d", target}, limit, &errors);
    if (status == CommandRunner::STOPPED)
        return false;
    // unzip mostly sees the limit as a short write and gives up on a full
    // disk; the cut-off file shows it.
    struct stat info = {};
    const std::string path = target + "/" + member.name;
    if (status == CommandRunner::FILE_SIZE_EXCEEDED || (status != 0 && ::lstat(path.c_str(), &info) == 0 &&
                                                        S_ISREG(info.st_mode) && uint64_t(info.st_size) >= limit)) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " unpacks its member " << member.name
                                                           << " to more than the " << member.bytes
                                                           << " bytes it lists: it is not unpacked");
        return false;
    }
    // Below zero runCommand has said why, and unzip that could not be
    // started has nothing to say.
    if (status > 0 && status != CommandRunner::NOT_STARTED)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " fails to unpack its member "
                                                           << member.name << " (unzip exit status " << status << ")"
                                                           << toolSays("unzip", errors));
    return CommandRunner::succeeded(status);
}

} // namespace

namespace stovik {

ipc::FW_STATUS UsbUpdate::installationStopped()
{
    NLOG_INFO(nivra::loggers::USB_UPDATE, "The firmware installation was stopped: the service ends");
    removeUnpackedFirmware();
    return STOPPED_STATUS;
}

const char* const UsbUpdate::CHECKVERSION_SCRIPT = "/var/lib/nivra/4719_firmware/update/checkversion.sh";
const char* const UsbUpdate::INSTALLED_README = "/usr/share/nivra/README";

UsbUpdate::UsbUpdate()
    : mountPoint("/update")
    , modelName(nivra_system::InstrumentModelTarvo4719::getInstance()->modelName)
    , checkupdateScript("/var/lib/nivra/4719_firmware/update/checkupdate.sh")
    , prepareScript("/var/lib/nivra/4719_firmware/update/prepare.sh")
{
    CommandRunner::startJob();
}

// The thread goes on with other work: a command it runs later is no part
// of this job and its spent time.
UsbUpdate::~UsbUpdate()
{
    CommandRunner::endJob();
}

bool UsbUpdate::runShell(const std::vector<std::string>& command)
{
    return CommandRunner::succeeded(CommandRunner::runLogged(command));
}

bool UsbUpdate::runShellCheckversion(const std::string& fileA, const std::string& fileB)
{
    const int status = CommandRunner::runLogged({nivra::sysPath(CHECKVERSION_SCRIPT), "-c", fileA, fileB});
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
    CommandRunner::run({nivra::sysPath(UsbUpdate::CHECKVERSION_SCRIPT), "-d", versionFile}, &output,
                       VERSION_READ_BYTES);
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
        if (!CommandRunner::stopping())
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Version file " << versionFile << " invalid");
        return false;
    }
    if (!readVersionText(versionFile, version)) {
        if (!CommandRunner::stopping())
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
    for (size_t n = 0; n < packages.size() && !CommandRunner::stopping(); ++n) {
        const std::string& package = packages[n];
        scriptLeft = unpackFirmwareScripts(package);
        if (!scriptLeft) {
            if (CommandRunner::stopping())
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
    else if (status == ipc::FW_STATUS_OK && !CommandRunner::stopping())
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
        if (!CommandRunner::stopping())
            NLOG_INFO(nivra::loggers::USB_UPDATE, "current= " << current << ", newFound= " << (newFound ? 1 : 0)
                                                              << ", available= {" << versions << "}");
    }

    std::error_code error;
    if (fs::remove_all(scratch, error) == 0 || error)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to cleanup /var/lib/nivra/tmp_update.");
    // Whatever the steps gave before a stop cut one off is no finding: the
    // caller says the check was stopped.
    return CommandRunner::stopping() ? STOPPED_STATUS : status;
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
    const int status = CommandRunner::runLogged(command, CommandRunner::NO_FILE_SIZE_LIMIT, nullptr, &startError);
    if (status < 0)
        return false;
    if (status == CommandRunner::NOT_STARTED && startError != 0) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   script << " cannot be run: " << CommandRunner::whyNotRun(script, startError));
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
        if (CommandRunner::stopping())
            return installationStopped();
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Unable to unpack firmware update for version check.");
        stick.umount();
        return ipc::FW_STATUS_UNPACKING_FAILED;
    }

    if (!runShellCheckupdate({nivra::sysPath(checkupdateScript), packagePath})) {
        if (CommandRunner::stopping())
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
    const int prepared = CommandRunner::runLogged({prepare, packagePath}, CommandRunner::NO_FILE_SIZE_LIMIT, nullptr,
                                                  nullptr, CommandRunner::AtServiceEnd::RUNS_ON);
    if (prepared == CommandRunner::LEFT_RUNNING) {
        NLOG_INFO(nivra::loggers::USB_UPDATE, "The service ends while " << prepare << " runs: it goes on by itself");
        return STOPPED_STATUS;
    }
    if (prepared == CommandRunner::STOPPED)
        return installationStopped();
    if (!CommandRunner::succeeded(prepared)) {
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
    if (const pid_t preparation = CommandRunner::outlivingCommandStillRunning()) {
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
