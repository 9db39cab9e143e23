#include "stovik/usbupdate.h"

#include "nivra/guardedprocess.h"
#include "session/sessionspace.h"
#include "stovik/commandrunner.h"
#include "support/firmwarepackage.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <vector>

namespace {

// The version script of the test packages: a README holds the version
// text as its content; "bad" at its start makes it invalid.
const QByteArray CHECKVERSION_SH = R"SH(#!/bin/sh
valid() { [ -f "$1" ] && ! grep -q '^bad' "$1"; }
case "$1" in
-v) valid "$2" ;;
-d) cat "$2" ;;
-c) valid "$2" && valid "$3" || exit 254
    if awk -v a="$(cat "$2")" -v b="$(cat "$3")" 'BEGIN { exit !(a + 0 < b + 0) }'; then exit 255; fi
    exit 0 ;;
*) exit 2 ;;
esac
)SH";

struct Package
{
    const char* fileName;
    QByteArray readme;
    bool withScripts;
};

// Builds the package `package` in the model directory of the stick below
// the root, with zip as a maker of packages would.
void makePackage(const nivra_test::TempRoot& root, const Package& package,
                 const std::function<void(const QString& updateDir)>& extra = {},
                 const QString& stick = QStringLiteral("/update"))
{
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    const QString update = staging.filePath(QStringLiteral("4719_firmware/update"));
    ASSERT_TRUE(QDir().mkpath(update));
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(update + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("README"), package.readme);
    if (package.withScripts)
        write(QStringLiteral("checkversion.sh"), CHECKVERSION_SH);
    if (extra)
        extra(update);

    const QString target = root(stick + QStringLiteral("/Tarvo4719/") + QString::fromUtf8(package.fileName));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    nivra::GuardedProcess child;
    QProcess& zip = child.process();
    zip.setWorkingDirectory(staging.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), target,
                                      QStringLiteral("4719_firmware")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
}

std::string stickPath(const nivra_test::TempRoot& root, const char* fileName)
{
    return root(QStringLiteral("/update/Tarvo4719/") + QString::fromUtf8(fileName)).toStdString();
}

// What the stick service makes of the one package `fileName` on the stick.
ipc::FW_STATUS firmwareInfoStatus(const nivra_test::TempRoot& root, const char* fileName)
{
    stovik::UsbUpdate update;
    std::vector<stovik::UsbUpdate::_fwInfo> available;
    std::string current;
    bool newFound = false;
    return update.getFirmwareInfo({stickPath(root, fileName)}, current, available, newFound);
}

const QByteArray LONG_VERSION = QByteArray(70, '7');
const QString CHECKVERSION_PATH = QStringLiteral("/var/lib/nivra/4719_firmware/update/checkversion.sh");

struct DiscoveryCase
{
    const char* name;
    bool modelDirectory;
    std::vector<Package> packages;
    // Packages handed over in this order instead of listing the stick, for
    // cases where the order matters.
    bool inListedOrder;
    QByteArray installed; // empty: no installed version file
    ipc::FW_STATUS status;
    std::string current;
    std::vector<std::string> versions;
    bool newFound;
    QString infoLine; // empty: no check
};

void PrintTo(const DiscoveryCase& c, std::ostream* os)
{
    *os << c.name;
}

const Package V10{"4719_firmware_1.0.zip", "1.0\n", true};
const Package V20{"4719_firmware_2.0.zip", "2.0\n", true};
const Package BROKEN{"4719_firmware_9.9.zip", "9.9\n", false};

const DiscoveryCase DISCOVERY[] = {
    {"NoModelDirectory", false, {}, false, "1.5\n", ipc::FW_STATUS_NO_MODEL_DIRECTORY, "", {}, false, {}},
    {"OnlyANameThatDoesNotEndRight",
     true,
     {{"4719_firmware_2.0.zip.txt", "2.0\n", true}},
     false,
     "1.5\n",
     ipc::FW_STATUS_NO_FIRMWARE_FOUND,
     "",
     {},
     false,
     {}},
    {"MarkerInsideTheName",
     true,
     {{"x4719_firmware_2.0.bin", "2.0\n", true}},
     false,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.0"},
     true,
     QStringLiteral("current= 1.5, newFound= 1, available= {2.0}")},
    {"NewestFirstFromOldestListedFirst",
     true,
     {V10, V20},
     true,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.0", "1.0"},
     true,
     QStringLiteral("current= 1.5, newFound= 1, available= {2.0,1.0}")},
    {"NewestFirstFromNewestListedFirst",
     true,
     {V20, V10},
     true,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.0", "1.0"},
     true,
     QStringLiteral("current= 1.5, newFound= 1, available= {2.0,1.0}")},
    {"InstalledIsTheNewest",
     true,
     {V10, V20},
     true,
     "2.0\n",
     ipc::FW_STATUS_OK,
     "2.0",
     {"2.0", "1.0"},
     false,
     QStringLiteral("current= 2.0, newFound= 0, available= {2.0,1.0}")},
    {"LastByteDroppedWithoutLineFeed",
     true,
     {{"4719_firmware_2.05.zip", "2.05", true}},
     false,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.0"},
     true,
     {}},
    // Saved on Windows: the CR before the line feed is no part of the
    // version, nor of the installed one.
    {"CrLfLineEndsLeaveNoCr",
     true,
     {{"4719_firmware_2.1.zip", "2.1\r\n", true}},
     false,
     "1.5\r\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.1"},
     true,
     QStringLiteral("current= 1.5, newFound= 1, available= {2.1}")},
    // A README of two lines printed with cat: the version is the first
    // line alone, in the package's and in the installed one.
    {"TwoLinesWithLfGiveTheFirst",
     true,
     {{"4719_firmware_2.1.zip", "2.1\nbuild 7\n", true}},
     false,
     "1.5\nbuild 3\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.1"},
     true,
     QStringLiteral("current= 1.5, newFound= 1, available= {2.1}")},
    {"TwoLinesWithCrLfGiveTheFirst",
     true,
     {{"4719_firmware_2.1.zip", "2.1\r\nbuild 7\r\n", true}},
     false,
     "1.5\r\nbuild 3\r\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.1"},
     true,
     QStringLiteral("current= 1.5, newFound= 1, available= {2.1}")},
    {"LongVersionLineCutTo62",
     true,
     {{"4719_firmware_long.zip", LONG_VERSION + '\n', true}},
     false,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {std::string(62, '7')},
     true,
     {}},
    {"OneUnpackFailureAndOneGoodPackage",
     true,
     {BROKEN, V20},
     true,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "1.5",
     {"2.0"},
     true,
     QStringLiteral("cannot be unpacked")},
    {"OnlyUnpackFailures",
     true,
     {BROKEN},
     false,
     "1.5\n",
     ipc::FW_STATUS_UNPACKING_FAILED,
     "",
     {},
     false,
     QStringLiteral("Failed to unpack firmware file")},
    {"LastListedWithoutScriptsLeavesNoVersionScript",
     true,
     {V20, BROKEN},
     true,
     "1.5\n",
     ipc::FW_STATUS_OK,
     "unknown",
     {"2.0"},
     false,
     QStringLiteral("current= unknown, newFound= 0, available= {2.0}")},
    {"InvalidInstalledVersion", true, {V20}, false, "bad\n", ipc::FW_STATUS_OK, "unknown", {"2.0"}, false, {}},
    {"InvalidPackageVersionOnly",
     true,
     {{"4719_firmware_x.zip", "bad\n", true}},
     false,
     "1.5\n",
     ipc::FW_STATUS_NO_FIRMWARE_FOUND,
     "",
     {},
     false,
     QStringLiteral("No firmware package(s) found")},
};

class Discovery : public ::testing::TestWithParam<DiscoveryCase>
{ };

TEST_P(Discovery, ReportsStatusVersionsAndLeavesNothingBehind)
{
    const DiscoveryCase& c = GetParam();
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/update"))));
    if (c.modelDirectory) {
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/update/Tarvo4719"))));
    }
    for (const Package& package : c.packages)
        ASSERT_NO_FATAL_FAILURE(makePackage(root, package));
    if (!c.installed.isEmpty())
        root.writeFile(QStringLiteral("/usr/share/nivra/README"), c.installed);

    nivra_test::LogCapture log;
    stovik::UsbUpdate update;
    std::vector<stovik::UsbUpdate::_fwInfo> available;
    std::string current;
    std::string newest;
    bool newFound = true;
    ipc::FW_STATUS status;
    if (c.inListedOrder) {
        std::vector<std::string> paths;
        for (const Package& package : c.packages)
            paths.push_back(stickPath(root, package.fileName));
        status = update.getFirmwareInfo(paths, current, available, newFound);
        if (status == ipc::FW_STATUS_OK)
            newest = available.front().version;
        update.removeUnpackedFirmware();
    } else {
        status = update.updateCheck(available, current, newest, newFound);
    }

    EXPECT_EQ(status, c.status) << log.dump();
    EXPECT_EQ(current, c.current);
    std::vector<std::string> versions;
    for (const auto& info : available)
        versions.push_back(info.version);
    EXPECT_EQ(versions, c.versions);
    EXPECT_EQ(newest, c.versions.empty() ? std::string() : c.versions.front());
    EXPECT_EQ(newFound, c.newFound);
    if (!c.infoLine.isEmpty()) {
        EXPECT_TRUE(log.contains(c.infoLine)) << log.dump();
    }
    // Neither a stick without the firmware folder nor one without packages
    // in it is worth a line.
    if ((c.status == ipc::FW_STATUS_NO_FIRMWARE_FOUND || c.status == ipc::FW_STATUS_NO_MODEL_DIRECTORY) &&
        c.infoLine.isEmpty()) {
        EXPECT_TRUE(log.lines().isEmpty()) << log.dump();
    }
    for (const auto& info : available) {
        EXPECT_EQ(info.packagePath.rfind(root(QStringLiteral("/update/Tarvo4719/")).toStdString(), 0), 0u);
    }
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/tmp_update"))));
}

INSTANTIATE_TEST_SUITE_P(UsbUpdate, Discovery, ::testing::ValuesIn(DISCOVERY),
                         [](const auto& info) { return std::string(info.param.name); });

// One update check as stovik runs it, and what it found; `newFound`
// starts as given so that a test sees it set.
struct UpdateCheck
{
    explicit UpdateCheck(bool newFoundBefore) : newFound(newFoundBefore) { }
    ipc::FW_STATUS run() { return update.updateCheck(available, current, newest, newFound); }

    stovik::UsbUpdate update;
    std::vector<stovik::UsbUpdate::_fwInfo> available;
    std::string current;
    std::string newest;
    bool newFound;
};

// A firmware folder that is there but cannot be listed is a failure.
TEST(UsbUpdate, AFirmwareFolderThatCannotBeListedIsAnError)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/update/Tarvo4719"), "not a folder");
    nivra_test::LogCapture log;
    UpdateCheck check(true);
    EXPECT_EQ(check.run(), ipc::FW_STATUS_NO_MODEL_DIRECTORY);
    EXPECT_FALSE(check.newFound);
    EXPECT_EQ(1, log.count(QStringLiteral("usb-update_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Failed to retrieve directory entries from: ") +
                               root(QStringLiteral("/update/Tarvo4719"))))
        << log.dump();
}

// A version script may print its line in more than one write; the
// version is all of it, not what the first write gave.
TEST(UsbUpdate, AVersionPrintedInPiecesIsReadWhole)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_NO_FATAL_FAILURE(makePackage(root, {"4719_firmware_2.0.zip", "2.0\n", false}, [](const QString& updateDir) {
        QFile script(updateDir + QStringLiteral("/checkversion.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            QByteArray(CHECKVERSION_SH)
                .replace("-d) cat \"$2\" ;;",
                         "-d) v=$(cat \"$2\"); printf '%s' \"${v%%.*}\"; sleep 0.2; printf '.%s\\n' \"${v#*.}\" ;;"));
    }));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "6.1\n");

    nivra_test::LogCapture log;
    UpdateCheck check(true);
    EXPECT_EQ(check.run(), ipc::FW_STATUS_OK) << log.dump();
    EXPECT_EQ(check.current, "6.1");
    EXPECT_EQ(check.newest, "2.0");
    EXPECT_FALSE(check.newFound);
}

bool anyFileNamed(const QString& directory, const QString& name)
{
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (QFileInfo(it.next()).fileName() == name)
            return true;
    }
    return false;
}

TEST(UsbUpdate, PackageNamesAreOrdinaryFileNames)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(makePackage(root, {"4719_firmware_$(touch PWNED).zip", "2.0\n", true}));
    ASSERT_NO_FATAL_FAILURE(makePackage(root, {"it's 4719_firmware_\"3.0\" ; touch PWNED.zip", "3.0\n", true}));

    nivra_test::LogCapture log;
    UpdateCheck check(false);
    EXPECT_EQ(check.run(), ipc::FW_STATUS_OK) << log.dump();
    ASSERT_EQ(check.available.size(), 2u);
    EXPECT_EQ(check.newest, "3.0");
    EXPECT_EQ(check.available[1].packagePath, stickPath(root, "4719_firmware_$(touch PWNED).zip"));
    EXPECT_FALSE(anyFileNamed(root.path(), QStringLiteral("PWNED")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("PWNED"))));
}

TEST(UsbUpdate, ALinkInAPackageIsRefusedBeforeAnyModeChange)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/outside/victim.sh"), "#!/bin/sh\nexit 0\n");
    const QByteArray victim = root(QStringLiteral("/outside/victim.sh")).toLocal8Bit();
    ASSERT_EQ(::chmod(victim.constData(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(makePackage(root, {"4719_firmware_2.0.zip", "2.0\n", false}, [&](const QString& updateDir) {
        ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(victim), updateDir + QStringLiteral("/checkversion.sh")));
    }));

    nivra_test::LogCapture log;
    UpdateCheck check(false);
    EXPECT_EQ(check.run(), ipc::FW_STATUS_UNPACKING_FAILED) << log.dump();
    EXPECT_TRUE(log.contains("neither a file nor a directory")) << log.dump();
    struct stat info = {};
    ASSERT_EQ(::stat(victim.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));
}

// A package with its scripts and without a README: unzip lists the scripts
// and is content. It is refused before any script runs or stays for a
// later step to run.
TEST(UsbUpdate, APackageWithoutItsReadmeRunsNoScriptAndLeavesNothing)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(makePackage(root, {"4719_firmware_2.0.zip", "2.0\n", false}, [](const QString& updateDir) {
        ASSERT_TRUE(QFile::remove(updateDir + QStringLiteral("/README")));
        const QString script = updateDir + QStringLiteral("/checkversion.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$*\" >> \"$NIVRA_ROOT/var/log/checkversion.calls\"\nexit 0\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
    }));

    nivra_test::LogCapture log;
    EXPECT_EQ(firmwareInfoStatus(root, "4719_firmware_2.0.zip"), ipc::FW_STATUS_UNPACKING_FAILED) << log.dump();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR usb-update_logger Firmware %1 holds no member for "
                                            "\"4719_firmware/update/README\": it is not unpacked")
                                 .arg(QString::fromStdString(stickPath(root, "4719_firmware_2.0.zip")))))
        << log.dump();
    EXPECT_TRUE(log.contains("cannot be unpacked")) << log.dump();
    EXPECT_EQ(root.readFile(QStringLiteral("/var/log/checkversion.calls")), QByteArray()) << log.dump();
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));
}

// On the instrument and under scripts/run the service's output is a log
// file long past any member's size; unzip's own lines must not count
// against the limit its members are held to.
TEST(UsbUpdate, AnHonestPackageUnpacksWhileTheServiceWritesItsOutputToALongFile)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(makePackage(root, V20));

    const std::string outputPath = root(QStringLiteral("/var/log/stovik.out")).toStdString();
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(output, 0);
    const std::string earlier(64 * 1024, '.');
    ASSERT_EQ(::write(output, earlier.data(), earlier.size()), ssize_t(earlier.size()));
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ::close(output);

    {
        nivra_test::LogCapture log;
        const ipc::FW_STATUS status = firmwareInfoStatus(root, V20.fileName);
        std::fflush(stdout);
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
        EXPECT_EQ(status, ipc::FW_STATUS_OK) << log.dump();
    }
    // unzip still told what it unpacked.
    EXPECT_TRUE(QFile(QString::fromStdString(outputPath)).size() > qint64(earlier.size()));
}

// A link that comes before a member below it in the archive: unpacked one
// member at a time, the member would be written through the link, out of
// the unpack directory.
TEST(UsbUpdate, AMemberBehindALinkOfTheSamePackageIsNeverWrittenThroughIt)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/outside"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    // The link is zipped first, then a folder of its name is added behind it.
    ASSERT_NO_FATAL_FAILURE(makePackage(root, V20, [&](const QString& updateDir) {
        ASSERT_TRUE(QFile::link(root(QStringLiteral("/outside")), updateDir + QStringLiteral("/sub")));
    }));
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    ASSERT_TRUE(QDir().mkpath(staging.filePath(QStringLiteral("4719_firmware/update/sub"))));
    QFile behind(staging.filePath(QStringLiteral("4719_firmware/update/sub/x.sh")));
    ASSERT_TRUE(behind.open(QIODevice::WriteOnly));
    behind.write("#!/bin/sh\n");
    behind.close();
    nivra::GuardedProcess child;
    QProcess& zip = child.process();
    zip.setWorkingDirectory(staging.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"),
                                      QString::fromStdString(stickPath(root, V20.fileName)),
                                      QStringLiteral("4719_firmware/update/sub")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();

    nivra_test::LogCapture log;
    stovik::UsbUpdate update;
    EXPECT_FALSE(update.unpackFirmware(stickPath(root, V20.fileName))) << log.dump();
    EXPECT_TRUE(log.contains("neither a file nor a directory")) << log.dump();
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/outside/x.sh"))));
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));
}

// The package checked last was refused and took its version script along:
// nothing runs the script that is gone, nor calls the sound installed
// version file invalid.
TEST(UsbUpdate, APackageRefusedLastLeavesNoCheckOfWhatItRemoved)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    std::vector<std::string> paths;
    for (const Package& package : {V10, V20, BROKEN}) {
        ASSERT_NO_FATAL_FAILURE(makePackage(root, package));
        paths.push_back(stickPath(root, package.fileName));
    }

    nivra_test::LogCapture log;
    stovik::UsbUpdate update;
    std::vector<stovik::UsbUpdate::_fwInfo> available;
    std::string current;
    bool newFound = true;
    EXPECT_EQ(update.getFirmwareInfo(paths, current, available, newFound), ipc::FW_STATUS_OK) << log.dump();
    EXPECT_EQ(current, "unknown");
    EXPECT_FALSE(newFound);
    EXPECT_EQ(available.size(), 2u);
    EXPECT_TRUE(log.contains(
        QStringLiteral("No version script is left after the refusal of %1").arg(QString::fromStdString(paths.back()))))
        << log.dump();
    EXPECT_FALSE(log.contains("cannot be executed")) << log.dump();
    EXPECT_FALSE(log.contains("/usr/share/nivra/README invalid")) << log.dump();
    EXPECT_FALSE(log.contains(QStringLiteral(" -v %1\"").arg(root(QStringLiteral("/usr/share/nivra/README")))))
        << log.dump();
}

// A version script saved on Windows: its "#!" line ends in a CR and so
// names an interpreter that is not there. The log names the script and
// why, and the package it skips, never the sound installed version file;
// the installed version is read with the script of a package that runs,
// whichever of the two was checked last. Alone it leaves nothing to read
// the installed version with: no package is found.
TEST(UsbUpdate, AVersionScriptThatCannotRunIsNamedAndTheInstalledVersionStillRead)
{
    const Package windows{"4719_firmware_3.0.zip", "3.0\n", true};
    const struct
    {
        const char* name;
        std::vector<Package> packages;
        ipc::FW_STATUS status;
        std::string current;
        std::vector<std::string> versions;
    } cases[] = {
        {"checked last", {V20, windows}, ipc::FW_STATUS_OK, "1.5", {"2.0"}},
        {"checked first", {windows, V20}, ipc::FW_STATUS_OK, "1.5", {"2.0"}},
        {"alone", {windows}, ipc::FW_STATUS_NO_FIRMWARE_FOUND, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nivra_test::TempRoot root;
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
        root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
        std::vector<std::string> paths;
        for (const Package& package : c.packages) {
            ASSERT_NO_FATAL_FAILURE(makePackage(root, package, [&](const QString& updateDir) {
                if (package.fileName != windows.fileName)
                    return;
                QFile script(updateDir + QStringLiteral("/checkversion.sh"));
                ASSERT_TRUE(script.open(QIODevice::WriteOnly));
                script.write(QByteArray(CHECKVERSION_SH).replace("\n", "\r\n"));
            }));
            paths.push_back(stickPath(root, package.fileName));
        }

        nivra_test::LogCapture log;
        stovik::UsbUpdate update;
        std::vector<stovik::UsbUpdate::_fwInfo> available;
        std::string current;
        bool newFound = false;
        EXPECT_EQ(update.getFirmwareInfo(paths, current, available, newFound), c.status) << log.dump();
        update.removeUnpackedFirmware();
        EXPECT_EQ(current, c.current) << log.dump();
        std::vector<std::string> versions;
        for (const auto& info : available)
            versions.push_back(info.version);
        EXPECT_EQ(versions, c.versions);
        EXPECT_EQ(newFound, !c.versions.empty());
        EXPECT_TRUE(log.contains(root(CHECKVERSION_PATH) +
                                 QStringLiteral(" cannot be run: No such file or directory: the interpreter that its "
                                                "first line \"#!/bin/sh\\r\" names is not there")))
            << log.dump();
        EXPECT_TRUE(log.contains(QStringLiteral("Firmware %1 is skipped: its version script cannot be run")
                                     .arg(QString::fromStdString(stickPath(root, windows.fileName)))))
            << log.dump();
        EXPECT_FALSE(log.contains("cannot be executed")) << log.dump();
        EXPECT_FALSE(log.contains(" invalid")) << log.dump();
    }
}

// The time limit holds for the update job as a whole: a version script
// whose every call ends well within it still holds the job no longer. The
// limit leaves calls that end at once room for a busy machine, where each
// one takes up to a second.
struct JobTimeCase
{
    const char* name;
    const char* pause; // of every call of the version script
    ipc::FW_STATUS status;
    bool stopped;
};

void PrintTo(const JobTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobTime : public ::testing::TestWithParam<JobTimeCase>
{ };

TEST_P(JobTime, EndsTheJobAtItsLimit)
{
    const JobTimeCase& c = GetParam();
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(makePackage(root, V20, [&](const QString& updateDir) {
        QFile script(updateDir + QStringLiteral("/checkversion.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray(CHECKVERSION_SH).replace("case", QByteArray("sleep ") + c.pause + "\ncase"));
    }));
    stovik::CommandRunner::setJobTimeLimit(std::chrono::seconds(10));
    nivra_test::LogCapture log;
    UpdateCheck check(false);
    stovik::CommandRunner::setJobTimeLimit(std::chrono::minutes(10));
    EXPECT_EQ(check.run(), c.status) << log.dump();
    EXPECT_EQ(log.contains("did not end within the update job's 10 s and was stopped"), c.stopped) << log.dump();
    // What comes after the limit is not started at all.
    EXPECT_EQ(log.contains("was not started: the update job's 10 s are over"), c.stopped) << log.dump();
}

const JobTimeCase JOB_TIMES[] = {
    {"CallsThatEndAtOnce", "0", ipc::FW_STATUS_OK, false},
    // The first call ends after 6 s, the second is stopped at 10 s.
    {"CallsOfSixSecondsEach", "6", ipc::FW_STATUS_NO_FIRMWARE_FOUND, true},
};

INSTANTIATE_TEST_SUITE_P(UsbUpdate, JobTime, ::testing::ValuesIn(JOB_TIMES),
                         [](const auto& info) { return std::string(info.param.name); });

// A job's time ends with the job: a command its thread runs afterwards, out
// of any job, is not refused for the time that job spent.
TEST(JobTimeEnd, ACommandAfterAnEndedJobIsNotChargedWithItsTime)
{
    nivra_test::TempRoot root;
    root.writeFile(CHECKVERSION_PATH, CHECKVERSION_SH);
    ASSERT_TRUE(QFile::setPermissions(root(CHECKVERSION_PATH), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    stovik::CommandRunner::setJobTimeLimit(std::chrono::milliseconds(100));
    {
        stovik::UsbUpdate job;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stovik::CommandRunner::setJobTimeLimit(std::chrono::minutes(10));
    nivra_test::LogCapture log;
    EXPECT_TRUE(stovik::UsbUpdate::logVersion("Installed: ", root("/usr/share/nivra/README").toUtf8().constData()))
        << log.dump();
    EXPECT_TRUE(log.contains("Installed: 1.5")) << log.dump();
}

// An installation script that records its argument and whether the stick
// was mounted when it ran, does `action`, and exits with `exitStatus`.
QByteArray installScript(const char* name, int exitStatus, const char* action = "")
{
    return QByteArray("#!/bin/sh\n"
                      "if [ -L \"$NIVRA_ROOT/update\" ]; then m=mounted; else m=unmounted; fi\n"
                      "echo \"$1 $m\" >> \"$NIVRA_ROOT/var/log/") +
           name + ".calls\"\n" + action + "\nexit " + QByteArray::number(exitStatus) + "\n";
}

constexpr int NO_SCRIPT = -1;

enum UnpackDir { UNCHANGED, KEPT, GONE };

struct InstallCase
{
    const char* name;
    bool stick;
    bool modelDirectory;
    const char* request;
    int checkupdate; // exit status, or NO_SCRIPT
    const char* checkupdateAction;
    int prepare;
    bool linkInPackage;
    ipc::FW_STATUS status;
    const char* logLine;
    UnpackDir unpackDir;
    bool checkupdateRuns;
    bool prepareRuns;
    // The package's scripts that come without their "#!" line.
    std::vector<QString> withoutInterpreterLine = {};
    // What ends the "#!" line of checkupdate.sh in place of its line feed.
    QByteArray checkupdateLineEnd = {};
};

void PrintTo(const InstallCase& c, std::ostream* os)
{
    *os << c.name;
}

// Pulling the mount away under the service makes its unmount fail.
const char* const DROP_STICK = "rm \"$NIVRA_ROOT/update\"";

const InstallCase INSTALL[] = {
    {"NoStick", false, true, "2.0", 0, "", 0, false, ipc::FW_STATUS_UNABLE_TO_MOUNT,
     "ERROR usb-update_logger Failed to mount /updatedirectory.", UNCHANGED, false, false},
    {"NoModelDirectory", true, false, "2.0", 0, "", 0, false, ipc::FW_STATUS_NO_MODEL_DIRECTORY,
     "ERROR usb-update_logger Firmware update package integrity problem detected. Unable to check version of new "
     "firmware.",
     UNCHANGED, false, false},
    {"VersionWithTrailingBlank", true, true, "2.0 ", 0, "", 0, false, ipc::FW_STATUS_VERSION_NOT_FOUND,
     "ERROR usb-update_logger Firmware version 2.0  not found", GONE, false, false},
    {"LinkAmongTheFullPackage", true, true, "2.0", 0, "", 0, true, ipc::FW_STATUS_UNPACKING_FAILED,
     "ERROR usb-update_logger Unable to unpack firmware update for version check.", GONE, false, false},
    {"CheckupdateFails", true, true, "2.0", 3, "", 0, false, ipc::FW_STATUS_PREUPDATE_CHECK_FAILED,
     "ERROR usb-update_logger Pre-update check failed.", GONE, true, false},
    // A check that crashed has not passed, whatever its exit status field.
    {"CheckupdateKilledBySignal", true, true, "2.0", 0, "kill -KILL $$", 0, false,
     ipc::FW_STATUS_PREUPDATE_CHECK_FAILED, "ERROR usb-update_logger Pre-update check failed.", GONE, true, false},
    {"UnmountFails", true, true, "2.0", 0, DROP_STICK, 0, false, ipc::FW_STATUS_UNABLE_TO_UNMOUNT,
     "ERROR usb-update_logger Failed to umount /update", KEPT, true, false},
    {"PrepareFails", true, true, "2.0", 0, "", 1, false, ipc::FW_STATUS_UNABLE_TO_PREPARE,
     "/4719_firmware/update/prepare.sh /", GONE, true, true},
    {"NoPrepareScript", true, true, "2.0", 0, "", NO_SCRIPT, false, ipc::FW_STATUS_UNABLE_TO_PREPARE,
     "ERROR usb-update_logger system()'s sh cannot be executed", GONE, true, false},
    {"NoCheckupdateScript", true, true, "2.0", NO_SCRIPT, "", 0, false, ipc::FW_STATUS_UPDATE_STARTED,
     "INFO usb-update_logger checkupdate.sh not found in firmware package", KEPT, false, true},
    // A check that is there and ends as a shell does when it cannot find a
    // command has failed; it is not missing.
    {"CheckupdateCallsAToolThatIsNotThere", true, true, "2.0", 0, "no_such_tool_4719; exit $?", 0, false,
     ipc::FW_STATUS_PREUPDATE_CHECK_FAILED, "/4719_firmware/update/checkupdate.sh ended with exit status 127", GONE,
     true, false},
    // Saved on Windows: the system looks for the interpreter "/bin/sh\r".
    {"CheckupdateWithACarriageReturnAfterItsInterpreter",
     true,
     true,
     "2.0",
     0,
     "",
     0,
     false,
     ipc::FW_STATUS_PREUPDATE_CHECK_FAILED,
     "/4719_firmware/update/checkupdate.sh cannot be run: No such file or directory: the interpreter that its first "
     "line \"#!/bin/sh\\r\" names is not there",
     GONE,
     false,
     false,
     {},
     "\r\n"},
    {"Success", true, true, "2.0", 0, "", 0, false, ipc::FW_STATUS_UPDATE_STARTED,
     "INFO usb-update_logger Update Check passed, reboot to FW update was initiated.", KEPT, true, true},
    // A script without "#!" is run by the shell, as it always was: it is
    // neither missing nor failed.
    {"ScriptsWithoutInterpreterLine",
     true,
     true,
     "2.0",
     0,
     "",
     0,
     false,
     ipc::FW_STATUS_UPDATE_STARTED,
     "INFO usb-update_logger Update Check passed, reboot to FW update was initiated.",
     KEPT,
     true,
     true,
     {QStringLiteral("checkversion.sh"), QStringLiteral("checkupdate.sh"), QStringLiteral("prepare.sh")}},
    {"CheckupdateWithoutInterpreterLineFails",
     true,
     true,
     "2.0",
     1,
     "",
     0,
     false,
     ipc::FW_STATUS_PREUPDATE_CHECK_FAILED,
     "ERROR usb-update_logger Pre-update check failed.",
     GONE,
     true,
     false,
     {QStringLiteral("checkupdate.sh")}},
};

class Installation : public ::testing::TestWithParam<InstallCase>
{ };

TEST_P(Installation, EndsWithItsStatusTheStickReleasedAndTheUnpackDirectoryAsExpected)
{
    const InstallCase& c = GetParam();
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/update"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/var/lib/nivra/4719_firmware/stale"), "left by an earlier run");
    const QString stick = QStringLiteral("/dev/sda1");
    if (c.stick && !c.modelDirectory) {
        ASSERT_TRUE(QDir().mkpath(root(stick)));
    }
    if (c.stick && c.modelDirectory) {
        ASSERT_NO_FATAL_FAILURE(makePackage(root, V10, {}, stick));
        ASSERT_NO_FATAL_FAILURE(makePackage(
            root, V20,
            [&](const QString& updateDir) {
                auto write = [&](const char* name, const QByteArray& content) {
                    QFile file(updateDir + QLatin1Char('/') + QString::fromLatin1(name));
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(content);
                };
                write("payload.bin", "firmware image");
                if (c.checkupdate != NO_SCRIPT) {
                    QByteArray script = installScript("checkupdate", c.checkupdate, c.checkupdateAction);
                    if (!c.checkupdateLineEnd.isEmpty())
                        script.replace(script.indexOf('\n'), 1, c.checkupdateLineEnd);
                    write("checkupdate.sh", script);
                }
                if (c.prepare != NO_SCRIPT) {
                    write("prepare.sh", installScript("prepare", c.prepare));
                }
                if (c.linkInPackage) {
                    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), updateDir + QStringLiteral("/data")));
                }
                for (const QString& name : c.withoutInterpreterLine) {
                    QFile script(updateDir + QLatin1Char('/') + name);
                    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
                    QByteArray content = script.readAll();
                    script.close();
                    ASSERT_TRUE(content.startsWith("#!"));
                    content.remove(0, content.indexOf('\n') + 1);
                    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    script.write(content);
                }
            },
            stick));
    }

    nivra_test::LogCapture log;
    stovik::UsbUpdate update;
    EXPECT_EQ(update.fwInstall(c.request), c.status) << log.dump();

    EXPECT_EQ(log.count(QString::fromUtf8(c.logLine)), 1) << log.dump();
    const bool started = c.status == ipc::FW_STATUS_UPDATE_STARTED;
    EXPECT_EQ(log.lines().last(), started ? QStringLiteral("INFO usb-update_logger Firmware update was successful")
                                          : QStringLiteral("INFO usb-update_logger Firmware update skipped"))
        << log.dump();

    EXPECT_FALSE(QFileInfo(root(QStringLiteral("/update"))).isSymLink()) << "the stick is still mounted";
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")).contains(" rw "));

    const std::string package = root(QStringLiteral("/update/Tarvo4719/4719_firmware_2.0.zip")).toStdString();
    EXPECT_EQ(root.readFile(QStringLiteral("/var/log/checkupdate.calls")).toStdString(),
              c.checkupdateRuns ? package + " mounted\n" : std::string());
    EXPECT_EQ(root.readFile(QStringLiteral("/var/log/prepare.calls")).toStdString(),
              c.prepareRuns ? package + " unmounted\n" : std::string());

    const QString unpacked = root(QStringLiteral("/var/lib/nivra/4719_firmware"));
    EXPECT_EQ(QFileInfo::exists(unpacked + QStringLiteral("/stale")), c.unpackDir == UNCHANGED);
    EXPECT_EQ(QFileInfo::exists(unpacked + QStringLiteral("/update/payload.bin")), c.unpackDir == KEPT);
    if (c.unpackDir == KEPT) {
        EXPECT_TRUE(QFileInfo(unpacked + QStringLiteral("/update/checkversion.sh")).isExecutable());
        EXPECT_EQ(root.readFile(QStringLiteral("/var/lib/nivra/4719_firmware/update/README")), "2.0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(UsbUpdate, Installation, ::testing::ValuesIn(INSTALL),
                         [](const auto& info) { return std::string(info.param.name); });

// A stick in the port with the package of version 2.0, newer than the
// installed one, whose preparation is `prepare`.
void plugPackagePreparedBy(const nivra_test::TempRoot& root, const QByteArray& prepare)
{
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/update"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(makePackage(
        root, V20,
        [&](const QString& updateDir) {
            QFile script(updateDir + QStringLiteral("/prepare.sh"));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(prepare);
        },
        QStringLiteral("/dev/sda1")));
}

// While the preparation runs, the service keeps a record of it: its process
// id, its start and the boot; the preparation finds it in place from its
// first step on. A record whose process has ended, or whose process id now
// belongs to a process started at another time (this test's own), refuses
// no installation and is removed.
TEST(UsbUpdate, ARecordOfAPreparationThatHasEndedRefusesNoInstallation)
{
    nivra_test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(
        plugPackagePreparedBy(root, "#!/bin/sh\n"
                                    "cat \"$NIVRA_ROOT/var/lib/nivra/prepare.pid\" >> \"$NIVRA_ROOT/var/log/records\" ||\n"
                                    "    echo none >> \"$NIVRA_ROOT/var/log/records\"\n"
                                    "echo \"$1\" >> \"$NIVRA_ROOT/var/log/prepare.calls\"\n"));
    nivra_test::LogCapture log;
    auto install = [] {
        stovik::UsbUpdate update;
        return update.fwInstall("2.0");
    };
    auto recordsSeen = [&root] { return root.readFile(QStringLiteral("/var/log/records")).trimmed().split('\n'); };

    ASSERT_EQ(install(), ipc::FW_STATUS_UPDATE_STARTED) << log.dump();
    const QByteArray record = recordsSeen().value(0) + '\n';
    const QList<QByteArray> fields = record.trimmed().split(' ');
    ASSERT_EQ(fields.size(), 3) << record.constData();
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/prepare.pid"))));

    const QByteArray reused = QByteArray::number(::getpid()) + ' ' + fields[1] + ' ' + fields[2] + '\n';
    for (const QByteArray& stale : {record, reused}) {
        root.writeFile(QStringLiteral("/var/lib/nivra/prepare.pid"), stale);
        EXPECT_EQ(install(), ipc::FW_STATUS_UPDATE_STARTED) << stale.constData() << log.dump();
        EXPECT_EQ(log.count(QStringLiteral("The firmware installation is refused")), 0) << log.dump();
        EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/prepare.pid"))));
    }
    EXPECT_EQ(root.readFile(QStringLiteral("/var/log/prepare.calls")).count('\n'), 3);
    for (const QByteArray& seen : recordsSeen())
        EXPECT_EQ(seen.split(' ').size(), 3) << seen.constData();
}

// A record names its preparation by the process id, its start and the
// boot. This process, as it runs now, stands for a preparation that still
// runs and refuses the installation; the same process id and start from
// another boot are of a preparation that ended with that boot: the
// installation goes ahead and the record is removed.
TEST(UsbUpdate, ARecordOfAPreparationFromAnotherBootRefusesNoInstallation)
{
    nivra_test::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(
        plugPackagePreparedBy(root, "#!/bin/sh\necho \"$1\" >> \"$NIVRA_ROOT/var/log/prepare.calls\"\n"));
    QFile stat(QStringLiteral("/proc/self/stat"));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    // The start is the 22nd field, the 20th after the name's ")".
    const QByteArray start = stat.readAll().split(')').last().simplified().split(' ').value(19);
    QFile bootFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    ASSERT_TRUE(bootFile.open(QIODevice::ReadOnly));
    const QByteArray boot = bootFile.readAll().trimmed();
    ASSERT_FALSE(boot.isEmpty());
    QByteArray otherBoot = boot;
    otherBoot[0] = boot[0] == '0' ? '1' : '0';
    const QByteArray self = QByteArray::number(::getpid()) + ' ' + start + ' ';

    const struct
    {
        QByteArray record;
        ipc::FW_STATUS status;
    } cases[] = {
        {self + boot + '\n', ipc::FW_STATUS_BUSY},
        {self + otherBoot + '\n', ipc::FW_STATUS_UPDATE_STARTED},
    };
    for (const auto& c : cases) {
        root.writeFile(QStringLiteral("/var/lib/nivra/prepare.pid"), c.record);
        nivra_test::LogCapture log;
        stovik::UsbUpdate update;
        EXPECT_EQ(update.fwInstall("2.0"), c.status) << c.record.constData() << log.dump();
        const bool refused = c.status == ipc::FW_STATUS_BUSY;
        EXPECT_EQ(log.count(QStringLiteral("The firmware installation is refused")), refused ? 1 : 0) << log.dump();
        EXPECT_EQ(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/prepare.pid"))), refused);
    }
    EXPECT_EQ(root.readFile(QStringLiteral("/var/log/prepare.calls")).count('\n'), 1);
}

// A stick whose one package holds the README and scripts of the test
// packages (README, checkversion.sh, prepare.sh) and `images` members of
// one byte each, part0.img on, which only the installation unpacks.
class PackageOfSmallMembers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/update"))));
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
        root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    }

    void makePackage(int images)
    {
        ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageWithZeros(root(QStringLiteral("/dev/sda1")), "2.0",
                                                                         nivra_test::oneByteImages(images)));
    }

    // The installation's status; whether it unpacked any image, and
    // whether the package's preparation ran.
    ipc::FW_STATUS install()
    {
        stovik::UsbUpdate update;
        const ipc::FW_STATUS status = update.fwInstall("2.0");
        imagesUnpacked = log.count(QStringLiteral("4719_firmware/update/part0.img -d")) > 0;
        prepared = !root.readFile(QStringLiteral("/var/log/prepare.calls")).isEmpty();
        return status;
    }

    // The discovery of the plug on the package: its status, and whether it
    // would offer the package's version.
    ipc::FW_STATUS check()
    {
        stovik::UsbUpdate update;
        std::string current;
        std::vector<stovik::UsbUpdate::_fwInfo> available;
        bool newFound = false;
        const ipc::FW_STATUS status = update.getFirmwareInfo({package().toStdString()}, current, available, newFound);
        offered = status == ipc::FW_STATUS_OK && newFound && available.size() == 1;
        update.removeUnpackedFirmware();
        return status;
    }

    QString package() const { return root(QStringLiteral("/dev/sda1/Tarvo4719/4719_firmware_2.0.zip")); }

    QString refusal(const QString& text) const
    {
        return QStringLiteral("ERROR usb-update_logger Firmware %1 %2")
            .arg(root(QStringLiteral("/update/Tarvo4719/4719_firmware_2.0.zip")), text);
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    bool imagesUnpacked = false;
    bool prepared = false;
    bool offered = false;
};

// The most members a firmware package may hold, 1,000 with its README and
// scripts, are offered by the check of the plug (that they install is held
// by StovikRequests.APackageOfMoreMembersThanItMayHoldIsNeverOfferedAndOneOfAsManyInstalls);
// one more is refused by that check, from the listing alone, and by the
// unpack of the installation (the package may have changed since the
// plug), before anything of it is unpacked.
TEST_F(PackageOfSmallMembers, AsManyMembersAsAPackageMayHoldAreOfferedAndOneMoreIsRefusedAtThePlug)
{
    ASSERT_NO_FATAL_FAILURE(makePackage(997));
    EXPECT_EQ(check(), ipc::FW_STATUS_OK) << log.dump();
    EXPECT_TRUE(offered);

    log.clear();
    ASSERT_NO_FATAL_FAILURE(makePackage(998));
    const QString tooMany = QStringLiteral("ERROR usb-update_logger Firmware %1 lists 1001 members for "
                                           "\"4719_firmware/update/*\", more than the 1000 a firmware package "
                                           "may hold: it is not unpacked")
                                .arg(package());
    EXPECT_EQ(check(), ipc::FW_STATUS_UNPACKING_FAILED) << log.dump();
    EXPECT_FALSE(offered);
    EXPECT_EQ(log.count(tooMany), 1) << log.dump();
    // Not a script of it was unpacked to learn that.
    EXPECT_EQ(log.count(QStringLiteral("Executing \"unzip")), 0) << log.dump();

    log.clear();
    {
        stovik::UsbUpdate update;
        EXPECT_FALSE(update.unpackFirmware(package().toStdString()));
    }
    EXPECT_EQ(log.count(tooMany), 1) << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("Executing \"unzip")), 0) << log.dump();
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));

    log.clear();
    EXPECT_EQ(install(), ipc::FW_STATUS_UNPACKING_FAILED) << log.dump();
    EXPECT_EQ(log.count(refusal(QStringLiteral("lists 1001 members for"))), 1) << log.dump();
    EXPECT_FALSE(imagesUnpacked) << log.dump();
    EXPECT_FALSE(prepared);
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));
}

// Every member takes at least one block of the data partition, however few
// bytes it lists: the room a package asks for is counted in blocks. The
// check of the plug counts the room of the whole update folder from the
// listing, as the installation does, so a package one byte short of its
// room is never offered; the installation counts it again before it
// unpacks, as the stick may have changed since the plug.
TEST_F(PackageOfSmallMembers, AsksForAWholeBlockForEveryMember)
{
    const int images = 40;
    ASSERT_NO_FATAL_FAILURE(makePackage(images));
    struct statvfs partition = {};
    ASSERT_EQ(::statvfs(QFile::encodeName(root(QStringLiteral("/var/lib/nivra"))).constData(), &partition), 0);
    const quint64 block = partition.f_frsize;
    // The images, the README and the two scripts in a block each, and the
    // folders 4719_firmware and 4719_firmware/update.
    const quint64 needed = quint64(images + 3 + 2) * block;
    // What the partition keeps besides the hour of recording.
    const quint64 plenty = 1ull << 30;
    nivra_test::ScopedEnv free("NIVRA_DATA_FREE_BYTES", QByteArray::number(plenty).constData());
    size_t used = 0;
    size_t available = 0;
    ASSERT_TRUE(session::SessionSpace::getStorageInfo(used, available));
    const quint64 kept = plenty - available + session::SessionSpace::getRequiredSpace(3600, 1, 1);
    const QString tooLarge = QStringLiteral("unpacks to %1 bytes, more than the %2 bytes").arg(needed).arg(needed - 1);

    free.set(QByteArray::number(kept + needed - 1).constData());
    EXPECT_EQ(check(), ipc::FW_STATUS_UNPACKING_FAILED) << log.dump();
    EXPECT_FALSE(offered);
    EXPECT_EQ(log.count(QStringLiteral("ERROR usb-update_logger Firmware %1 %2").arg(package(), tooLarge)), 1)
        << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("Executing \"unzip")), 0) << log.dump();

    log.clear();
    {
        stovik::UsbUpdate update;
        EXPECT_FALSE(update.unpackFirmware(package().toStdString()));
    }
    EXPECT_EQ(log.count(QStringLiteral("ERROR usb-update_logger Firmware %1 %2").arg(package(), tooLarge)), 1)
        << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("Executing \"unzip")), 0) << log.dump();
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/4719_firmware"))));

    log.clear();
    EXPECT_EQ(install(), ipc::FW_STATUS_UNPACKING_FAILED) << log.dump();
    EXPECT_EQ(log.count(refusal(tooLarge)), 1) << log.dump();
    EXPECT_FALSE(imagesUnpacked);
    EXPECT_FALSE(prepared);

    log.clear();
    free.set(QByteArray::number(kept + needed).constData());
    EXPECT_EQ(check(), ipc::FW_STATUS_OK) << log.dump();
    EXPECT_TRUE(offered);
    EXPECT_EQ(install(), ipc::FW_STATUS_UPDATE_STARTED) << log.dump();
    EXPECT_TRUE(imagesUnpacked);
}

} // namespace
