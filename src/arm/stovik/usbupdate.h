#pragma once

#include "ipc/fwinfo.h"

#include <string>
#include <vector>

namespace stovik {

class FileSystemMount;

// Finds the firmware packages on the mounted stick and asks each for its
// version. The packages carry their own scripts; this class unpacks them
// and lets them validate, print and compare versions, so it never reads a
// version text itself. One object per update job, in the update worker
// thread; the one-job-at-a-time rule keeps two of them off the unpack and
// scratch directories. Blocks while the tools and scripts run.
class UsbUpdate
{
public:
    struct _fwInfo
    {
        std::string packagePath;
        std::string version;
    };

    // An update job: its commands share one time limit from here on, in
    // the thread that makes it, until it ends.
    UsbUpdate();
    ~UsbUpdate();
    UsbUpdate(const UsbUpdate&) = delete;
    UsbUpdate& operator=(const UsbUpdate&) = delete;

    // Runs one command; true when it exited with status 0.
    bool runShell(const std::vector<std::string>& command);
    // True when the version in `fileA` is older than the one in `fileB`,
    // or when either is not a valid version file.
    static bool runShellCheckversion(const std::string& fileA, const std::string& fileB);
    // Whether `versionFile` is valid, and its version text; `scriptNotRun`,
    // when given, says whether the version script could not be run at all.
    bool getVersion(const std::string& versionFile, std::string& version, bool* scriptNotRun = nullptr);
    static bool logVersion(const char* label, const char* versionFile);

    bool unpackFirmwareScripts(const std::string& packagePath);
    bool removeUnpackedFirmware();

    ipc::FW_STATUS getFirmwareInfo(const std::vector<std::string>& packages, std::string& current,
                                   std::vector<_fwInfo>& available, bool& newFound);
    // The discovery on the stick the caller has mounted at mountPoint.
    ipc::FW_STATUS updateCheck(std::vector<_fwInfo>& available, std::string& current, std::string& newest,
                               bool& newFound);

    // Installs the package of `version` (the text exactly as the discovery
    // reports it) from the stick: check it, release the stick, let the
    // package prepare the restart into the update.
    ipc::FW_STATUS fwInstall(const std::string& version);
    bool unpackFirmware(const std::string& packagePath);
    // True when the check passed or the package brings none; a check that
    // is there and cannot run fails.
    bool runShellCheckupdate(const std::vector<std::string>& command);

    // What a job cut off by the stop gives, having found nothing out; its
    // one log line says it was stopped.
    static constexpr ipc::FW_STATUS STOPPED_STATUS = ipc::FW_STATUS_GENERIC_ERROR;

    static const char* const CHECKVERSION_SCRIPT;
    static const char* const INSTALLED_README;

private:
    ipc::FW_STATUS installFromMountedStick(FileSystemMount& stick, const std::string& version);
    ipc::FW_STATUS installationStopped();

    // Unpacks the members of the package that match `patterns`, makes its
    // scripts executable and vets what came out; on any failure the unpack
    // directory is gone.
    bool unpack(const std::string& packagePath, const std::vector<std::string>& patterns);
    bool unpackAndVet(const std::string& packagePath, const std::vector<std::string>& patterns);

    const char* mountPoint;
    const char* modelName;
    const char* checkupdateScript;
    const char* prepareScript;
};

} // namespace stovik
