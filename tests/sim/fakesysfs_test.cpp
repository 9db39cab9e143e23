// setup-root's tree below a root that holds links: those that lead out of
// the root are refused, by name, with nothing written anywhere; those that
// stay inside, and the mount point a killed stovik left covered, are laid
// out as before. A file where a folder must be is refused with nothing
// written too.
#include "setup-root/fakesysfs.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every name below `dir` with its kind, size, time of change and link, a
// line each.
QString snapshot(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        names << QStringLiteral("%1 %2 %3 %4.%5 %6")
                     .arg(path)
                     .arg(status.st_mode)
                     .arg(qint64(status.st_size))
                     .arg(qint64(status.st_ctim.tv_sec))
                     .arg(qint64(status.st_ctim.tv_nsec))
                     .arg(QFile::symLinkTarget(path));
    }
    names.sort();
    return names.join(QLatin1Char('\n'));
}

void link(const QString& target, const QString& name)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0)
        << name.toStdString();
}

void makeFile(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

struct LeadingOutCase
{
    const char* name;
    // Lays the root out; `root` and `outside` are the two folders' paths.
    std::function<void(const QString& root, const QString& outside)> prepare;
    // The name the refusal gives, below the root, and where it leads:
    // below `outside`, or nullptr for a loop.
    const char* named;
    const char* leadsTo;
    // The other folder beside the root, named as the root with more after
    // it (root-x): its path starts with the root's.
    bool besideTheRoot = false;
};

void PrintTo(const LeadingOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetUpRootLeadingOut : public testing::TestWithParam<LeadingOutCase>
{ };

TEST_P(SetUpRootLeadingOut, IsRefusedByNameWithNothingWritten)
{
    const LeadingOutCase& c = GetParam();
    QTemporaryDir root;
    std::optional<QTemporaryDir> outsideDir;
    if (c.besideTheRoot)
        outsideDir.emplace(root.path() + QStringLiteral("-XXXXXX"));
    else
        outsideDir.emplace();
    QTemporaryDir& outside = *outsideDir;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    // The other folder holds what a host's folder would, e.g. the device
    // links of another root's stand-ins.
    makeFile(outside.filePath(QStringLiteral("ttyS2")));
    ASSERT_NO_FATAL_FAILURE(c.prepare(root.path(), outside.path()));
    const QString rootBefore = snapshot(root.path());
    const QString outsideBefore = snapshot(outside.path());

    QStringList problems;
    EXPECT_FALSE(nivra_sim::setUpFakeRoot(root.path(), &problems));

    const QString named = root.path() + QLatin1Char('/') + QLatin1String(c.named);
    const QString expected =
        c.leadsTo ? QStringLiteral("%1 leads to %2, outside the root %3: nothing was written. ")
                        .arg(named, outside.path() + QLatin1String(c.leadsTo), root.path())
                  : QStringLiteral("%1 cannot be resolved (a loop of links): nothing was written. ").arg(named);
    EXPECT_EQ(problems.join(QLatin1Char('\n')),
              expected + QStringLiteral("Move it away and run again, or set NIVRA_ROOT to a directory of its own."));
    EXPECT_EQ(snapshot(root.path()), rootBefore);
    EXPECT_EQ(snapshot(outside.path()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SetUpRootLeadingOut,
    testing::Values(
        LeadingOutCase{"sys", [](const QString& root, const QString& out) { link(out, root + "/sys"); }, "sys", ""},
        LeadingOutCase{"sysToAFolderBesideTheRoot",
                       [](const QString& root, const QString& out) { link(out, root + "/sys"); }, "sys", "", true},
        LeadingOutCase{"devFolder", [](const QString& root, const QString& out) { link(out, root + "/dev"); }, "dev",
                       ""},
        // Relative, and reached through a link that stays inside.
        LeadingOutCase{"varThroughAnInnerLink",
                       [](const QString& root, const QString& out) {
                           ASSERT_TRUE(QDir().mkpath(root + "/data"));
                           link(QStringLiteral("data"), root + "/var");
                           link(QDir(root + "/data").relativeFilePath(out + "/lib"), root + "/data/lib");
                       },
                       "var/lib", "/lib"},
        LeadingOutCase{"usrShare",
                       [](const QString& root, const QString& out) {
                           ASSERT_TRUE(QDir().mkpath(root + "/usr"));
                           link(out, root + "/usr/share");
                       },
                       "usr/share", ""},
        LeadingOutCase{"mountPointNotOfAMount",
                       [](const QString& root, const QString& out) { link(out, root + "/update"); }, "update", ""},
        LeadingOutCase{"buzzerFile",
                       [](const QString& root, const QString& out) {
                           ASSERT_TRUE(QDir().mkpath(root + "/dev"));
                           link(out + "/ttyS2", root + "/dev/mldalm");
                       },
                       "dev/mldalm", "/ttyS2"},
        LeadingOutCase{"loop",
                       [](const QString& root, const QString&) {
                           link(QStringLiteral("loop"), root + "/loop");
                           link(QStringLiteral("loop/sys"), root + "/sys");
                       },
                       "sys", nullptr}));

// A file, or a link to no folder, where one of the tree's folders must be:
// refused before anything is written, in one line that names it, however
// many folders it stands in the way of.
struct NoFolderCase
{
    const char* name;
    // Below the root: a file, or a link to `linkTo` (below the root).
    const char* path;
    const char* linkTo = nullptr;
};

void PrintTo(const NoFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetUpRootNoFolder : public testing::TestWithParam<NoFolderCase>
{ };

TEST_P(SetUpRootNoFolder, IsRefusedInOneLineWithNothingWritten)
{
    const NoFolderCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QLatin1String(c.path));
    if (c.linkTo) {
        ASSERT_NO_FATAL_FAILURE(makeFile(root.filePath(QLatin1String(c.linkTo))));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        link(QLatin1String(c.linkTo), path);
    } else {
        ASSERT_NO_FATAL_FAILURE(makeFile(path));
    }
    const QString before = snapshot(root.path());

    QStringList problems;
    EXPECT_FALSE(nivra_sim::setUpFakeRoot(root.path(), &problems));

    const QString line =
        (c.linkTo ? QStringLiteral("cannot make the folder %1: a link to %2, which is no folder").arg(path, c.linkTo)
                  : QStringLiteral("cannot make the folder %1: a file that is no folder is there").arg(path)) +
        QStringLiteral(": nothing was written. Move it away and run again, or set NIVRA_ROOT to a directory of its "
                       "own.");
    EXPECT_EQ(problems, QStringList{line});
    EXPECT_EQ(snapshot(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, SetUpRootNoFolder,
                         testing::Values(NoFolderCase{"sys", "sys"}, NoFolderCase{"var", "var"},
                                         NoFolderCase{"dev", "dev"}, NoFolderCase{"update", "update"},
                                         NoFolderCase{"consoleLogs", "var/lib/nivra/log"},
                                         NoFolderCase{"gpioLine", "sys/class/gpio/gpio143"},
                                         NoFolderCase{"usrLinkedToAFileInside", "usr", "usr-file"}));

// A stovik killed while a stick was mounted leaves the mount point as its
// mount stand-in showed the stick: a link to the device node, dangling once
// the stick is pulled, the folder moved aside. The tree is laid out around
// it for the next stovik to release.
TEST(SetUpRoot, LeavesAMountPointThatAKilledStovikLeftCovered)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral(".update.covered-by-mount"))));
    link(root.filePath(QStringLiteral("dev/sda1")), root.filePath(QStringLiteral("update")));

    QStringList problems;
    EXPECT_TRUE(nivra_sim::setUpFakeRoot(root.path(), &problems)) << problems.join('\n').toStdString();
    EXPECT_EQ(QFile::symLinkTarget(root.filePath(QStringLiteral("update"))), root.filePath(QStringLiteral("dev/sda1")));
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral(".update.covered-by-mount"))).isDir());
    EXPECT_EQ(QFile(root.filePath(QStringLiteral("sys/class/gpio/gpio2/value"))).size(), 1);
}

// Links that stay inside the root are followed, and a folder that cannot be
// made is named with what to do.
TEST(SetUpRoot, FollowsLinksInsideTheRootAndNamesAFolderItCannotMake)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("real-sys"))));
    link(QStringLiteral("real-sys"), root.filePath(QStringLiteral("sys")));
    QStringList problems;
    EXPECT_TRUE(nivra_sim::setUpFakeRoot(root.path(), &problems)) << problems.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("real-sys/class/gpio/gpio2/value"))).isFile());

    // A link to the device node of a stick, left without the folder that a
    // mount moves aside: no mount of stovik's.
    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("update"))).removeRecursively());
    link(root.filePath(QStringLiteral("dev/sda1")), root.filePath(QStringLiteral("update")));
    const QString before = snapshot(root.path());
    EXPECT_FALSE(nivra_sim::setUpFakeRoot(root.path(), &problems));
    EXPECT_EQ(
        problems.join(QLatin1Char('\n')),
        QStringLiteral("cannot make the folder %1: a link to %2, which is no folder: nothing was written. Move it "
                       "away and run again, or set NIVRA_ROOT to a directory of its own.")
            .arg(root.filePath(QStringLiteral("update")), root.filePath(QStringLiteral("dev/sda1"))));
    EXPECT_EQ(snapshot(root.path()), before);
}

} // namespace
