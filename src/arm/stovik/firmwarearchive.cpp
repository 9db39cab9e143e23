#include "stovik/firmwarearchive.h"

#include "nivra/logging.h"
#include "session/sessionspace.h"
#include "stovik/commandrunner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace stovik {

namespace {

// unzip's listing gives a line of about 70 characters and the name for
// each member; an update holds a few dozen. More than this is no package.
constexpr size_t LISTING_READ_BYTES = 1024 * 1024;

// Kept free beside an unpacked package: an hour of a recording session at
// the shortest periods, so that a session that records while the package
// is checked and prepared goes on.
size_t recordingReserveBytes()
{
    return session::SessionSpace::getRequiredSpace(3600, 1, 1);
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

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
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

} // namespace

bool FirmwareArchive::parseListingLine(const std::string& line, ListedMember& member)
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

bool FirmwareArchive::listMembers(const std::string& packagePath, const std::vector<std::string>& patterns,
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

uint64_t FirmwareArchive::unpackedBytes(const std::vector<ListedMember>& members, uint64_t blockSize)
{
    uint64_t blocks = 0;
    std::set<std::string> directories;
    for (const ListedMember& member : members) {
        for (size_t slash = member.name.find('/'); slash != std::string::npos; slash = member.name.find('/', slash + 1))
            directories.insert(member.name.substr(0, slash + 1));
        if (!member.isDirectory())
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
bool FirmwareArchive::fitsOnDataPartition(const std::string& packagePath, const std::vector<ListedMember>& members,
                                          const std::string& target)
{
    size_t used = 0;
    size_t available = 0;
    struct statvfs partition = {};
    if (!session::SessionSpace::getStorageInfo(used, available) || ::statvfs(target.c_str(), &partition) != 0) {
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

bool FirmwareArchive::unpackedAsListed(const std::string& packagePath, const std::vector<ListedMember>& members,
                                       const std::string& target)
{
    for (const ListedMember& member : members) {
        if (member.isDirectory())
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

bool FirmwareArchive::unpackMember(const std::string& packagePath, const ListedMember& member,
                                   const std::string& target)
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
    // Below zero the runner has said why, and unzip that could not be
    // started has nothing to say.
    if (status > 0 && status != CommandRunner::NOT_STARTED)
        NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << packagePath << " fails to unpack its member "
                                                           << member.name << " (unzip exit status " << status << ")"
                                                           << toolSays("unzip", errors));
    return CommandRunner::succeeded(status);
}

} // namespace stovik
