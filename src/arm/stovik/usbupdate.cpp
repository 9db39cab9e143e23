#include "stovik/usbupdate.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "stovik/commandrunner.h"
#include "stovik/entrylist.h"
#include "stovik/filesystemmount.h"
#include "stovik/firmwarearchive.h"
#include "system/instrumentmodel.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/mount.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

using stovik::CommandRunner;
using stovik::FirmwareArchive;

namespace {

const char* const UNPACK_TARGET = "/var/lib/nivra";
const char* const UNPACK_DIR = "/var/lib/nivra/4719_firmware";
const char* const UNPACK_UPDATE_DIR = "/var/lib/nivra/4719_firmware/update";
const char* const UNPACKED_README = "/var/lib/nivra/4719_firmware/update/README";
const char* const SCRATCH_DIR = "/var/lib/nivra/tmp_update";

// The version script prints one line; more than this is cut off.
constexpr size_t VERSION_READ_BYTES = 63;

// Every member of a package's update folder: what the installation unpacks.
const char* const ALL_UPDATE_MEMBERS = "4719_firmware/update/*";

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

// A package's script run as the update steps log it. One that could not be
// started at all (an interpreter that is not there, a "#!" line saved on
// Windows that ends in a CR) is named with why, and `notRun` says so: its
// exit status says nothing about what it was asked.
int runPackageScript(const std::vector<std::string>& command, bool& notRun)
{
    int startError = 0;
    const int status = CommandRunner::runLogged(command, CommandRunner::NO_FILE_SIZE_LIMIT, nullptr, &startError);
    notRun = status == CommandRunner::NOT_STARTED && startError != 0;
    if (notRun) {
        NLOG_ERROR(nivra::loggers::USB_UPDATE,
                   command.front() << " cannot be run: " << CommandRunner::whyNotRun(command.front(), startError));
    }
    return status;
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
    bool notRun = false;
    const int status = runPackageScript(command, notRun);
    return !notRun && CommandRunner::succeeded(status);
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

// The version text the version script prints for `versionFile`: the first
// line of its output, without its line end (LF, CR LF, or a lone CR), up
// to a zero byte. What follows the line is no part of the version: a
// README of several lines printed with cat would otherwise give a version
// that no line of it holds, and a CR kept would end a remote answer's line
// inside its data. Output without a line end within the bytes read loses
// its last byte, as the script's one line is meant to end with one.
bool readVersionText(const std::string& versionFile, std::string& version)
{
    std::string output;
    CommandRunner::run({nivra::sysPath(UsbUpdate::CHECKVERSION_SCRIPT), "-d", versionFile}, &output,
                       VERSION_READ_BYTES);
    if (output.empty())
        return false;
    const size_t lineEnd = output.find_first_of("\r\n");
    if (lineEnd != std::string::npos)
        output.erase(lineEnd);
    else
        output.pop_back();
    version = output.substr(0, output.find('\0'));
    return true;
}

} // namespace

bool UsbUpdate::getVersion(const std::string& versionFile, std::string& version, bool* scriptNotRun)
{
    bool notRun = false;
    const int status = runPackageScript({nivra::sysPath(CHECKVERSION_SCRIPT), "-v", versionFile}, notRun);
    if (scriptNotRun)
        *scriptNotRun = notRun;
    // Neither a script that could not run nor one cut off by a stop has
    // said anything about the file.
    if (notRun)
        return false;
    if (!CommandRunner::succeeded(status)) {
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
    std::vector<FirmwareArchive::ListedMember> members;
    if (!FirmwareArchive::listMembers(packagePath, patterns, members))
        return false;
    // The check of a stick unpacks only the README and the scripts, but what
    // it accepts is offered for installation: a package whose listing
    // already shows that its installation would refuse it, for the number
    // of its members or for the room they take, is refused here. The
    // listing unpacks nothing and takes a few milliseconds.
    std::vector<FirmwareArchive::ListedMember> all;
    if (patterns != std::vector<std::string>{ALL_UPDATE_MEMBERS} &&
        !FirmwareArchive::listMembers(packagePath, {ALL_UPDATE_MEMBERS}, all))
        return false;
    const std::string target = nivra::sysPath(UNPACK_TARGET);
    if (!FirmwareArchive::fitsOnDataPartition(packagePath, all.empty() ? members : all, target))
        return false;
    // The package path is absolute, so unzip never takes it for an option.
    // A link that one member left would lead the next one out of the
    // unpack directory: each is vetted before the next is unpacked.
    const std::string unpackDir = nivra::sysPath(UNPACK_DIR);
    for (const FirmwareArchive::ListedMember& member : members) {
        if (!FirmwareArchive::unpackMember(packagePath, member, target))
            return false;
        std::string offending;
        if (!onlyFilesAndDirectories(unpackDir, offending)) {
            NLOG_ERROR(nivra::loggers::USB_UPDATE,
                       "Firmware " << packagePath << " holds " << offending << ", neither a file nor a directory");
            return false;
        }
    }
    if (!FirmwareArchive::unpackedAsListed(packagePath, members, target))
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
    // The package unpacked last, whether it left its version script, and
    // whether that script can be run, as far as it was seen.
    std::string scriptOf;
    bool scriptLeft = false;
    bool scriptRuns = false;
    for (size_t n = 0; n < packages.size() && !CommandRunner::stopping(); ++n) {
        const std::string& package = packages[n];
        scriptOf = package;
        scriptLeft = unpackFirmwareScripts(package);
        scriptRuns = scriptLeft;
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
        bool notRun = false;
        if (getVersion(copy, version, &notRun)) {
            entries.push_back({package, version, copy});
            status = ipc::FW_STATUS_OK;
        } else if (notRun) {
            scriptRuns = false;
            NLOG_ERROR(nivra::loggers::USB_UPDATE, "Firmware " << package << " is skipped: its version script cannot be run");
        }
    }

    // From here on the version script is the one of the package unpacked
    // last, whichever that was. One that cannot run would leave the
    // installed version unread, and with it the offer of a package that
    // is fine: the script of the last package that gave a version is
    // unpacked again in its place.
    if (scriptLeft && !scriptRuns && !entries.empty() && !CommandRunner::stopping()) {
        scriptOf = entries.back().packagePath;
        NLOG_INFO(nivra::loggers::USB_UPDATE,
                  "The installed version and the order are asked of the version script of " << scriptOf);
        scriptLeft = scriptRuns = unpackFirmwareScripts(scriptOf);
    }
    // A refused package took its own away: then neither the installed
    // version nor the order can be asked for.
    std::string installed;
    if (scriptLeft && scriptRuns)
        getVersion(nivra::sysPath(INSTALLED_README), installed);
    else if (status == ipc::FW_STATUS_OK && !CommandRunner::stopping())
        NLOG_INFO(nivra::loggers::USB_UPDATE, "No version script is left after the refusal of "
                                                  << scriptOf
                                                  << ": the installed version is not read and the packages stay in "
                                                     "their listed order");

    if (status == ipc::FW_STATUS_OK) {
        // Newest first. An insertion sort stays within bounds whatever a
        // package's script answers.
        for (size_t i = 1; scriptLeft && scriptRuns && i < entries.size(); ++i) {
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
    bool notRun = false;
    const int status = runPackageScript(command, notRun);
    if (status < 0 || notRun)
        return false;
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
            if (CommandRunner::stopping()) {
                result = STOPPED_STATUS;
            } else {
                NLOG_ERROR(nivra::loggers::USB_UPDATE, "Failed to mount " << mountPoint << "directory.");
                result = ipc::FW_STATUS_UNABLE_TO_MOUNT;
            }
        } else {
            result = installFromMountedStick(stick, version);
        }
    }
    // Cut off by a stop: the installation has said so, a mount cut short
    // says nothing.
    if (result == STOPPED_STATUS)
        return result;
    if (result == ipc::FW_STATUS_UPDATE_STARTED)
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update was successful");
    else
        NLOG_INFO(nivra::loggers::USB_UPDATE, "Firmware update skipped");
    return result;
}

} // namespace stovik
