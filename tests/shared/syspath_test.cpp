#include "nivra/syspath.h"
#include "support/scopedstate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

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
        {link + QStringLiteral("/tmp"), slash, false},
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

