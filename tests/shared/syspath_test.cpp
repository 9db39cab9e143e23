#include "nivra/syspath.h"
#include "support/childprocess.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using nivra_test::ScopedEnv;

TEST(SysPath, RelocatesAbsolutePathsBelowTheRoot)
{
    const ScopedEnv root("NIVRA_ROOT", "/tmp/nv.x/");
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/var/lib/nivra/")), QStringLiteral("/tmp/nv.x/var/lib/nivra/"));
    EXPECT_EQ(nivra::sysPath(std::string("/dev/ttyS2")), std::string("/tmp/nv.x/dev/ttyS2"));
    // Already relocated and relative paths stay as they are.
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/tmp/nv.x/dev/ttyS2")), QStringLiteral("/tmp/nv.x/dev/ttyS2"));
    EXPECT_EQ(nivra::sysPath(QStringLiteral("images/a.png")), QStringLiteral("images/a.png"));
}

// A build not made for the instrument never takes the PC for it, even when
// nobody set a root.
TEST(SysPath, DefaultBuildIsAlwaysOffDevice)
{
    ASSERT_FALSE(nivra::isInstrumentBuild());
    const ScopedEnv root("NIVRA_ROOT", nullptr);
    EXPECT_TRUE(nivra::isOffDevice());
    EXPECT_EQ(nivra::sysRoot(), QStringLiteral("/tmp/nivra"));
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/run")),
              QStringLiteral("/tmp/nivra/sys/class/pwm/tmpa9xx-pwm:1/run"));
    root.set("/tmp/nv.y");
    EXPECT_TRUE(nivra::isOffDevice());
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/dev/ttyS2")), QStringLiteral("/tmp/nv.y/dev/ttyS2"));
}

// A root that resolves to "/" would make the PC the instrument after all,
// however it is spelt: the programs must refuse what scripts/hostroot
// refuses, so both resolve as `realpath -m` does.
TEST(SysPath, DefaultBuildRefusesARootThatIsTheHostsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("host"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), link));
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));
    // Relative targets, taken from the link's own directory.
    const QString top = dir.filePath(QStringLiteral("top"));
    ASSERT_EQ(::symlink(QStringLiteral("../").repeated(40).toLocal8Bit().constData(), QFile::encodeName(top)), 0);
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_EQ(::symlink("sub", QFile::encodeName(home)), 0);
    const QString loop = dir.filePath(QStringLiteral("loop"));
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop)), 0);
    const QString grow = dir.filePath(QStringLiteral("grow"));
    ASSERT_EQ(::symlink("grow/x", QFile::encodeName(grow)), 0);

    const QString slash = QStringLiteral("/");
    const struct
    {
        QString root;
        QString cwd;
        bool refused;
    } cases[] = {
        {QStringLiteral("/"), slash, true},
        {QStringLiteral("//"), slash, true},
        {QStringLiteral("/./"), slash, true},
        {QStringLiteral("/tmp/.."), slash, true},
        {link, slash, true},
        {link + QStringLiteral("/"), slash, true},
        {link + QStringLiteral("/nonexistent/.."), slash, true},
        {link + QStringLiteral("/.."), slash, true},
        {link + QStringLiteral("/tmp/.."), slash, true},
        {top, slash, true},
        {top + QStringLiteral("/nonexistent/.."), slash, true},
        {QStringLiteral("."), slash, true},
        {QStringLiteral("tmp/../.."), slash, true},
        {QStringLiteral("nonexistent/../.."), slash, true},
        {QStringLiteral("host/nonexistent/.."), dir.path(), true},
        // A link met again in a loop stays a name.
        {loop, slash, false},
        {loop + QStringLiteral("/.."), slash, false},
        {QStringLiteral("loop/../../../../../../../../../../../../../../../../../.."), dir.path(), true},
        {dir.path(), slash, false},
        {dir.filePath(QStringLiteral("not/yet/made")), slash, false},
        {dir.filePath(QStringLiteral("not/../made")), slash, false},
        {home + QStringLiteral("/nonexistent/.."), slash, false},
        {link + QStringLiteral("/tmp/nivra"), slash, false},
        {QStringLiteral("."), dir.path(), false},
        {QStringLiteral("sub/../made"), dir.path(), false},
        {QString(), slash, false},
    };
    // Each case sets both to the host's "/"; what follows this test must not.
    const nivra_test::ScopedCurrentDir before;
    ASSERT_TRUE(before.valid());
    const ScopedEnv root("NIVRA_ROOT");
    for (const auto& c : cases) {
        SCOPED_TRACE((c.root + QStringLiteral(" from ") + c.cwd).toStdString());
        ASSERT_TRUE(QDir::setCurrent(c.cwd));
        root.set(c.root.toLocal8Bit().constData());
        const QString refusal = nivra::hostRootRefusal();
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("NIVRA_ROOT \"") + c.root + QStringLiteral("\" resolves")))
                << refusal.toStdString();
        }
        if (c.root.isEmpty())
            continue;
        QProcess realpath;
        realpath.start(QStringLiteral("realpath"), {QStringLiteral("-m"), QStringLiteral("--"), c.root});
        ASSERT_TRUE(realpath.waitForFinished());
        const QString expected = realpath.exitCode() == 0
                                     ? QString::fromLocal8Bit(realpath.readAllStandardOutput()).trimmed()
                                     : QString();
        EXPECT_EQ(nivra::resolvedPath(c.root), expected);
    }

    // A loop that grows the path at every turn never ends in realpath -m;
    // here it is refused.
    root.set(grow.toLocal8Bit().constData());
    EXPECT_EQ(nivra::resolvedPath(grow), QString());
    EXPECT_FALSE(nivra::hostRootRefusal().isEmpty());
}

namespace {

struct Verdict
{
    int status;
    QString refusal;
};

// What scripts/hostroot says of `root` (an exit status of 0 and no text
// when the root passes).
Verdict scriptVerdict(const QString& root)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root);
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(". \"$0\""),
                                        QStringLiteral(NIVRA_SOURCE_DIR "/scripts/hostroot")});
    if (!script.waitForFinished(30000))
        return {-1, QString()};
    return {script.exitCode(), QString::fromLocal8Bit(script.readAllStandardError()).trimmed()};
}

} // namespace

// A root that is one of the host's system folders would mix the
// instrument's files with the host's: stand-ins beside its shutdown, sockets
// in its /etc/tmp. The programs and the scripts refuse the same folders in
// the same words; a folder below one of them is a root like any other.
TEST(SysPath, DefaultBuildAndScriptsRefuseTheHostsSystemFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("etc-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), link));

    const struct
    {
        QString root;
        QString resolved;  // "" when the root passes
    } cases[] = {
        {QStringLiteral("/usr"), QStringLiteral("/usr")},
        {QStringLiteral("/etc/"), QStringLiteral("/etc")},
        {QStringLiteral("//usr/bin/../sbin"), QStringLiteral("/usr/sbin")},
        {QStringLiteral("/var/tmp/x/.."), QStringLiteral("/var/tmp")},
        {QStringLiteral("/tmp"), QStringLiteral("/tmp")},
        {QStringLiteral("/root"), QStringLiteral("/root")},
        {QStringLiteral("/home/"), QStringLiteral("/home")},
        {link, QStringLiteral("/etc")},
        {dir.filePath(QStringLiteral("not-yet/../etc-link/")), QStringLiteral("/etc")},
        {QStringLiteral("/tmp/nivra"), QString()},
        {dir.path(), QString()},
        {dir.filePath(QStringLiteral("not/yet/made")), QString()},
        {QStringLiteral("/root/nivra"), QString()},
        {QStringLiteral("/home/user"), QString()},
        {QStringLiteral("/work"), QString()},
        {QStringLiteral("/var/tmp/x"), QString()},
        {QStringLiteral("/usr/local/nivra"), QString()},
        {link + QStringLiteral("/nivra"), QString()},
    };
    const ScopedEnv root("NIVRA_ROOT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        root.set(c.root.toLocal8Bit().constData());
        const QString refusal = nivra::hostRootRefusal();
        const Verdict script = scriptVerdict(c.root);
        if (c.resolved.isEmpty()) {
            EXPECT_EQ(refusal, QString());
            EXPECT_EQ(script.status, 0) << script.refusal.toStdString();
            continue;
        }
        const QString expected =
            QStringLiteral("NIVRA_ROOT \"%1\" resolves to \"%2\", a system folder of this computer: a build not "
                           "made for the instrument would take this computer for the instrument. Set NIVRA_ROOT to a "
                           "directory of its own.")
                .arg(c.root, c.resolved);
        EXPECT_EQ(refusal, expected);
        EXPECT_EQ(script.status, 1);
        EXPECT_EQ(script.refusal, expected);
    }

    // The two lists are kept in step: each folder the programs refuse, the
    // scripts refuse in the same words.
    for (const QString& folder : nivra::hostSystemFolders()) {
        SCOPED_TRACE(folder.toStdString());
        root.set(folder.toLocal8Bit().constData());
        const QString refusal = nivra::hostRootRefusal();
        EXPECT_TRUE(refusal.contains(QStringLiteral("system folder of this computer"))) << refusal.toStdString();
        const Verdict script = scriptVerdict(folder);
        EXPECT_EQ(script.status, 1);
        EXPECT_EQ(script.refusal, refusal);
    }
}

namespace {

QByteArray mountNamespace()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/mnt")).toLocal8Bit();
}

// A bind mount made read-only keeps the flags its user may not drop.
bool remountReadOnly(const char* path)
{
    struct statvfs info;
    if (::statvfs(path, &info) != 0)
        return false;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {{ST_NOSUID, MS_NOSUID},         {ST_NODEV, MS_NODEV},
                                                            {ST_NOEXEC, MS_NOEXEC},         {ST_NOATIME, MS_NOATIME},
                                                            {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& flag : kept) {
        if (info.f_flag & flag.first)
            flags |= flag.second;
    }
    return ::mount(nullptr, path, nullptr, flags, nullptr) == 0;
}

} // namespace

// Not a test of its own: the test below runs it in a mount namespace of its
// own. "/" is bound over one directory, another directory over a second
// one and /etc over a third, all of them made read-only, and only the guard
// is asked about each as a root.
TEST(SysPathInMountNamespace, DISABLED_JudgesBindMounts)
{
    const QByteArray dir = qgetenv("NIVRA_TEST_BIND_DIR");
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_NE(mountNamespace(), qgetenv("NIVRA_TEST_OUTER_MOUNT_NS")) << "not in a mount namespace of its own";
    const QByteArray host = dir + "/host";
    const QByteArray own = dir + "/own";
    const QByteArray etc = dir + "/etc";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("/", host.constData(), nullptr, MS_BIND | MS_REC, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount((dir + "/other").constData(), own.constData(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    ASSERT_EQ(::mount("/etc", etc.constData(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_TRUE(remountReadOnly("/")) << std::strerror(errno);
    ASSERT_TRUE(remountReadOnly(host.constData())) << std::strerror(errno);
    ASSERT_TRUE(remountReadOnly(etc.constData())) << std::strerror(errno);
    const ScopedEnv root("NIVRA_ROOT");
    for (const QByteArray& path : {host, own, etc}) {
        root.set(path.constData());
        std::printf("refusal of %s: %s\n", path.constData(), nivra::hostRootRefusal().toLocal8Bit().constData());
    }
}

// A bind mount of "/" or of a system folder is the host's own under another
// name: refused, and said so. One of a directory of its own is a root like
// any other.
TEST(SysPath, DefaultBuildRefusesABindMountOfTheHostsOwnFolders)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is missing";
    const QStringList inNamespace =
        ::geteuid() == 0
            ? QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")}
            : QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount")};
    if (QProcess::execute(unshare, inNamespace + QStringList{QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no mount namespace of its own can be made here";

    const nivra_test::TempRoot fresh;
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString dir = QFileInfo(temporary.path()).canonicalFilePath();
    for (const char* name : {"host", "own", "other", "etc"})
        ASSERT_TRUE(QDir(dir).mkdir(QLatin1String(name)));
    nivra_test::ChildProcess child;
    ASSERT_TRUE(child.start(unshare,
                            inNamespace + QStringList{QStringLiteral("--"),
                                                      QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                                                      QStringLiteral("--gtest_also_run_disabled_tests"),
                                                      QStringLiteral("--gtest_filter=SysPathInMountNamespace.*")},
                            {QStringLiteral("NIVRA_TEST_BIND_DIR=") + dir,
                             QStringLiteral("NIVRA_TEST_OUTER_MOUNT_NS=") + QString::fromLocal8Bit(mountNamespace())}));
    ASSERT_TRUE(child.waitForExit(60000));
    const QString output = QString::fromLocal8Bit(child.output());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString() << child.errors().constData();

    struct stat slash;
    ASSERT_EQ(::stat("/", &slash), 0);
    const QString hostRefused =
        QStringLiteral("refusal of %1/host: NIVRA_ROOT \"%1/host\" resolves to \"%1/host\", which is \"/\" itself "
                       "(device:inode %2:%3, a mount of \"/\"): a build not made for the instrument would take this "
                       "computer for the instrument.")
            .arg(dir, QString::number(qulonglong(slash.st_dev)), QString::number(qulonglong(slash.st_ino)));
    EXPECT_TRUE(output.contains(hostRefused)) << output.toStdString();
    const QString ownPassed = QStringLiteral("refusal of %1/own: \n").arg(dir);
    EXPECT_TRUE(output.contains(ownPassed)) << output.toStdString();
    struct stat etc;
    ASSERT_EQ(::stat("/etc", &etc), 0);
    const QString etcRefused =
        QStringLiteral("refusal of %1/etc: NIVRA_ROOT \"%1/etc\" resolves to \"%1/etc\", which is \"/etc\" itself "
                       "(device:inode %2:%3, a mount of \"/etc\"): ")
            .arg(dir, QString::number(qulonglong(etc.st_dev)), QString::number(qulonglong(etc.st_ino)));
    EXPECT_TRUE(output.contains(etcRefused)) << output.toStdString();
}
