/*
 * The tests mount simulated sticks with `stovik::FileSystemMount` below a temporary root and
 * compare the record of mount and unmount calls, line by line, with what each case expects. Two
 * tables feed the parameterized tests: one for mounting and releasing, one for a second mount that
 * fails during the release. Each test destroys the mount object before reading the record, so
 * calls made by the destructor count as well. The last test plugs and pulls a directory through
 * the `sim/usbstick` script and mounts it with the same class.
 */
#include "stovik/filesystemmount.h"

#include "nivra/guardedprocess.h"
#include "stovik/mountsystemcalls.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A directory at a device path plays a device with a file system. PARTITIONED has that directory
// at `/dev/sda1` and a plain file at `/dev/sda`; WHOLE_DISK has the directory at `/dev/sda` and no
// partition; NO_STICK has neither. The last value is PARTITIONED without `/update`.
enum Stick { NO_STICK, PARTITIONED, WHOLE_DISK, PARTITIONED_NO_MOUNT_POINT };

// What a case does with a fresh mount object; returns the result to check.
// The object is destroyed after it, and the call record is compared then.
using Action = std::function<bool(stovik::FileSystemMount&, const nivra_test::TempRoot&)>;

// `calls` is the complete record in order, including what the destructor adds. `errors` lists the
// ERROR lines of the mount logger without their prefix, so an empty list means that none may
// appear.
struct MountCase
{
    const char* name;
    Stick stick;
    // Passed to the constructor; 1 shows up as "ro" in the record and 0 as "rw".
    unsigned long flags;
    Action action;
    bool result;
    QStringList calls;
    QStringList errors;
};

// These strings have to stay above the tables that use them, since objects at namespace scope in
// one source file are initialized in the order of their definitions.
const QString MOUNT_SDA1_RO = QStringLiteral("mount /dev/sda1 /update ro ok");
const QString MOUNT_SDA1_RW = QStringLiteral("mount /dev/sda1 /update rw ok");
const QString UMOUNT = QStringLiteral("umount /update ok");
// A missing device and a missing mount point both give this text, so the two failing mount cases
// share one list of calls.
const QString NO_ENTRY = QStringLiteral(" failed: No such file or directory");

// Returns the result of `mount` and checks the state that goes with it: after success the stick's
// file is readable at `/update`, after failure the mount point is empty.
bool mountOnUpdate(stovik::FileSystemMount& mount, const nivra_test::TempRoot& root)
{
    const bool mounted = mount.mount("/update");
    if (mounted) {
        EXPECT_EQ(mount.getMountPoint(), QStringLiteral("/update"));
        EXPECT_EQ(root.readFile(QStringLiteral("/update/stick.txt")), QByteArray("stick"));
    } else {
        EXPECT_TRUE(mount.getMountPoint().isEmpty());
    }
    return mounted;
}

// Releases explicitly, which leaves nothing for the destructor. The record therefore has the same
// four lines as when the destructor does the release.
bool mountAndRelease(stovik::FileSystemMount& mount, const nivra_test::TempRoot& root)
{
    EXPECT_TRUE(mountOnUpdate(mount, root));
    const bool released = mount.umount();
    EXPECT_TRUE(mount.getMountPoint().isEmpty());
    // The mount point is the directory it was before, content and all.
    EXPECT_FALSE(QFileInfo(root("/update")).isSymLink());
    EXPECT_TRUE(QFile::exists(root("/update/.keep")));
    return released;
}

// Three passes, each trying the partition and then the whole disk, give 3 x 2 = 6 lines.
QStringList sixFailedAttempts()
{
    QStringList calls;
    for (int pass = 0; pass < 3; ++pass)
        calls << QStringLiteral("mount /dev/sda1 /update ro") + NO_ENTRY
              << QStringLiteral("mount /dev/sda /update ro") + NO_ENTRY;
    return calls;
}

const QString FAILED_TO_MOUNT = QStringLiteral("Failed to mount /update to /dev/sda or /dev/sda1");

// A successful release unmounts, mounts again and unmounts once more, so one mount with its
// release makes four lines. The second mount goes straight to the device that worked: in the whole
// disk case `/dev/sda1` fails once and does not appear again.
const MountCase CASES[] = {
    {"PartitionFirstAndTheDestructorReleases",
     PARTITIONED,
     1,
     mountOnUpdate,
     true,
     {MOUNT_SDA1_RO, UMOUNT, MOUNT_SDA1_RO, UMOUNT},
     {}},
    {"WholeDiskInTheSamePass",
     WHOLE_DISK,
     1,
     mountOnUpdate,
     true,
     {QStringLiteral("mount /dev/sda1 /update ro") + NO_ENTRY, QStringLiteral("mount /dev/sda /update ro ok"), UMOUNT,
      QStringLiteral("mount /dev/sda /update ro ok"), UMOUNT},
     {}},
    {"NoStick", NO_STICK, 1, mountOnUpdate, false, sixFailedAttempts(), {FAILED_TO_MOUNT}},
    {"NoMountPoint", PARTITIONED_NO_MOUNT_POINT, 1, mountOnUpdate, false, sixFailedAttempts(), {FAILED_TO_MOUNT}},
    {"AlreadyMountedMakesNoCall",
     PARTITIONED,
     1,
     [](stovik::FileSystemMount& mount, const nivra_test::TempRoot& root) {
         EXPECT_TRUE(mountOnUpdate(mount, root));
         // The second call succeeds without mounting anything and ignores the new path, so the
         // mount point stays `/update`.
         const bool again = mount.mount("/elsewhere");
         EXPECT_EQ(mount.getMountPoint(), QStringLiteral("/update"));
         return again;
     },
     true,
     {MOUNT_SDA1_RO, UMOUNT, MOUNT_SDA1_RO, UMOUNT},
     {}},
    {"ReleaseIsThreeCalls", PARTITIONED, 1, mountAndRelease, true, {MOUNT_SDA1_RO, UMOUNT, MOUNT_SDA1_RO, UMOUNT}, {}},
    {"FlagsAreKeptThroughTheRelease",
     PARTITIONED,
     0,
     mountAndRelease,
     true,
     {MOUNT_SDA1_RW, UMOUNT, MOUNT_SDA1_RW, UMOUNT},
     {}},
    {"AFailingFirstUnmountEndsTheRelease",
     PARTITIONED,
     1,
     [](stovik::FileSystemMount& mount, const nivra_test::TempRoot& root) {
         EXPECT_TRUE(mountOnUpdate(mount, root));
         // Someone else unmounts the stick behind the job's back.
         EXPECT_EQ(stovik::MountSystemCalls::umount("/update"), 0);
         // The stick is already unmounted, so the first of the three release calls fails and the
         // other two are not made. The mount point is cleared all the same, which keeps the
         // destructor from trying again.
         const bool released = mount.umount();
         EXPECT_TRUE(mount.getMountPoint().isEmpty());
         return released;
     },
     false,
     {MOUNT_SDA1_RO, UMOUNT, QStringLiteral("umount /update failed: Invalid argument")},
     {QStringLiteral("Failed to umount /update: Invalid argument"), QStringLiteral("Failed to unmount first time.")}},
    {"AMountLeftByADeadStovikIsReleased",
     PARTITIONED,
     1,
     [](stovik::FileSystemMount& mount, const nivra_test::TempRoot& root) {
         // Made by a process that did not live to unmount it.
         EXPECT_EQ(stovik::MountSystemCalls::mount("/dev/sda1", "/update", "vfat", 1, "flush,utf8"), 0);
         // The static function makes a single unmount call, unlike the three of an object's
         // release. Repeating it adds the "Invalid argument" line to the record but no ERROR line,
         // and a normal mount works afterwards.
         EXPECT_TRUE(stovik::FileSystemMount::releaseLeftOverMount("/update"));
         EXPECT_FALSE(stovik::FileSystemMount::releaseLeftOverMount("/update")); // nothing left: no failure
         return mountOnUpdate(mount, root);
     },
     true,
     {MOUNT_SDA1_RO, UMOUNT, QStringLiteral("umount /update failed: Invalid argument"), MOUNT_SDA1_RO, UMOUNT,
      MOUNT_SDA1_RO, UMOUNT},
     {}},
    {"NoMountPointHoldsNoLeftOverMount",
     PARTITIONED_NO_MOUNT_POINT,
     1,
     [](stovik::FileSystemMount&, const nivra_test::TempRoot&) {
         // The unmount fails because `/update` does not exist; the result is false and nothing is
         // logged as an error.
         return stovik::FileSystemMount::releaseLeftOverMount("/update");
     },
     false,
     {QStringLiteral("umount /update") + NO_ENTRY},
     {}},
    {"AnUnmountedObjectIsDestroyedWithoutACall",
     PARTITIONED,
     1,
     [](stovik::FileSystemMount& mount, const nivra_test::TempRoot&) { return mount.getMountPoint().isEmpty(); },
     true,
     {},
     {}},
};

// GoogleTest finds this overload by argument lookup and prints the case name; otherwise it would
// dump the bytes of the structure.
void PrintTo(const MountCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileSystemMountTest : public testing::TestWithParam<MountCase>
{ };

TEST_P(FileSystemMountTest, CallsAndResult)
{
    const MountCase& c = GetParam();
    nivra_test::TempRoot root;
    // The file makes `/update` exist, and `mountAndRelease` later looks for it to see that the
    // directory is back.
    if (c.stick != PARTITIONED_NO_MOUNT_POINT)
        root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
    if (c.stick == PARTITIONED || c.stick == PARTITIONED_NO_MOUNT_POINT) {
        root.writeFile(QStringLiteral("/dev/sda1/stick.txt"), "stick");
        root.writeFile(QStringLiteral("/dev/sda"), QByteArray()); // the disk node itself holds no file system
    } else if (c.stick == WHOLE_DISK) {
        root.writeFile(QStringLiteral("/dev/sda/stick.txt"), "stick");
    }

    nivra_test::LogCapture log;
    {
        // The inner scope ends the object's life here, so the destructor's calls are in the record
        // before it is read.
        stovik::FileSystemMount mount(c.flags);
        EXPECT_EQ(c.action(mount, root), c.result);
    }
    const QString record = QString::fromUtf8(root.readFile(QString::fromLatin1(stovik::MountSystemCalls::CALL_RECORD)));
    // Skipping empty parts drops the piece after a final newline and turns an empty record into an
    // empty list, as the case without any call expects.
    EXPECT_EQ(record.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.calls);

    QStringList errors;
    const QString prefix = QStringLiteral("ERROR file_system_mount_logger ");
    for (const QString& line : log.lines())
        if (line.startsWith(prefix))
            errors << line.mid(prefix.size());
    EXPECT_EQ(errors, c.errors);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FileSystemMountTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<MountCase>& info) { return std::string(info.param.name); });

// The release's second mount fails: expected when the stick was pulled out
// during the job (its device is gone), a fault when its device is still
// there. Either way the reason is in the line.
struct RemountCase
{
    const char* name;
    // Done to the stick's partition between the mount and the release.
    std::function<void(const nivra_test::TempRoot&)> change;
    // Appended to "mount /dev/sda1 /update ro" to form the third and last line of the expected
    // record.
    QString failure;
    QString level;
    QString line;
};

void PrintTo(const RemountCase& c, std::ostream* os)
{
    *os << c.name;
}

const RemountCase REMOUNT_CASES[] = {
    {"StickPulledOut",
     [](const nivra_test::TempRoot& root) { ASSERT_TRUE(QDir(root("/dev/sda1")).removeRecursively()); }, NO_ENTRY,
     QStringLiteral("WARN"),
     QStringLiteral("Failed to mount again while unmounting. The stick was pulled out: /dev/sda1 is gone (No such "
                    "file or directory).")},
    {"DeviceStillThere",
     [](const nivra_test::TempRoot& root) {
         // The path still exists but is now a plain file, so the second mount fails for a reason
         // other than a missing device and is logged as ERROR instead of WARN.
         ASSERT_TRUE(QDir(root("/dev/sda1")).removeRecursively());
         root.writeFile(QStringLiteral("/dev/sda1"), QByteArray());
     },
     QStringLiteral(" failed: Block device required"), QStringLiteral("ERROR"),
     QStringLiteral("Failed to mount again while unmounting. Mounting /dev/sda1 on /update: Block device required")},
};

class FileSystemRemountTest : public testing::TestWithParam<RemountCase>
{ };

TEST_P(FileSystemRemountTest, FailsAtTheLevelItsCauseDeserves)
{
    const RemountCase& c = GetParam();
    nivra_test::TempRoot root;
    root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
    root.writeFile(QStringLiteral("/dev/sda1/stick.txt"), "stick");
    nivra_test::LogCapture log;
    {
        stovik::FileSystemMount mount(1);
        ASSERT_TRUE(mount.mount("/update"));
        // An ASSERT inside the lambda leaves only the lambda; the wrapper carries the failure over
        // to this test.
        ASSERT_NO_FATAL_FAILURE(c.change(root));
        EXPECT_FALSE(mount.umount());
    }
    const QString record = QString::fromUtf8(root.readFile(QString::fromLatin1(stovik::MountSystemCalls::CALL_RECORD)));
    // The record ends with the failed second mount: there is no last unmount, and the destructor
    // adds no call after the failed release.
    EXPECT_EQ(record.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{MOUNT_SDA1_RO, UMOUNT, QStringLiteral("mount /dev/sda1 /update ro") + c.failure}));
    QStringList lines;
    for (const QString& line : log.lines())
        if (line.contains(QLatin1String("file_system_mount_logger")))
            lines << line;
    const QStringList expected{c.level + QStringLiteral(" file_system_mount_logger ") + c.line};
    // Lines of all levels are collected here, so the failure must be the one thing this logger
    // writes.
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSystemRemountTest, testing::ValuesIn(REMOUNT_CASES),
                         [](const testing::TestParamInfo<RemountCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Returns the script's exit code, or -1 if it does not finish within ten seconds or ends
// abnormally. A check for nonzero therefore also passes on -1.
int runUsbStick(const QStringList& args)
{
    nivra::GuardedProcess child;
    QProcess& script = child.process();
    // `NIVRA_SOURCE_DIR` must expand to a string literal, as it is joined with the path at compile
    // time.
    script.start(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), args);
    if (!script.waitForFinished(10000))
        return -1;
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

TEST(UsbStickScript, APluggedDirectoryIsMountedAsTheStickUntilPulled)
{
    nivra_test::TempRoot root;
    root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    QFile file(stick.filePath(QStringLiteral("stick.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("stick") == 5);
    // Closing flushes the buffered bytes, so the content is on disk before it is read through the
    // mount.
    file.close();

    ASSERT_EQ(runUsbStick({QStringLiteral("plug"), stick.path()}), 0);
    EXPECT_TRUE(QFileInfo::exists(root("/dev/sda")));
    EXPECT_NE(runUsbStick({QStringLiteral("plug"), stick.path()}), 0); // one stick at a time
    {
        // The scope releases the mount before the stick is pulled.
        stovik::FileSystemMount mount(1);
        ASSERT_TRUE(mount.mount("/update"));
        EXPECT_EQ(root.readFile(QStringLiteral("/update/stick.txt")), QByteArray("stick"));
    }
    ASSERT_EQ(runUsbStick({QStringLiteral("pull")}), 0);
    EXPECT_FALSE(QFileInfo::exists(root("/dev/sda")));
    // `exists` follows links and is false for a dangling one, so a link left behind at the
    // partition's path needs this separate check.
    EXPECT_FALSE(QFileInfo(root("/dev/sda1")).isSymLink());
    // Pulling removes the device paths but leaves the plugged directory's own files alone.
    EXPECT_TRUE(QFile::exists(stick.filePath(QStringLiteral("stick.txt"))));
    // No stick is plugged at this point, so the refusal comes from the missing directory and not
    // from the limit of one stick.
    EXPECT_NE(runUsbStick({QStringLiteral("plug"), root("/no-such-dir")}), 0);
}

} // namespace
