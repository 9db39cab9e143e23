#include "nivra/syspath.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

TEST(SysPath, RelocatesAbsolutePathsBelowTheRoot)
{
    setenv("NIVRA_ROOT", "/tmp/nv.x/", 1);
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/var/lib/nivra/")), QStringLiteral("/tmp/nv.x/var/lib/nivra/"));
    EXPECT_EQ(nivra::sysPath(std::string("/dev/ttyS2")), std::string("/tmp/nv.x/dev/ttyS2"));
    // Already relocated and relative paths stay as they are.
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/tmp/nv.x/dev/ttyS2")), QStringLiteral("/tmp/nv.x/dev/ttyS2"));
    EXPECT_EQ(nivra::sysPath(QStringLiteral("images/a.png")), QStringLiteral("images/a.png"));
    unsetenv("NIVRA_ROOT");
}

// A build not made for the instrument never takes the PC for it, even when
// nobody set a root.
TEST(SysPath, DefaultBuildIsAlwaysOffDevice)
{
    ASSERT_FALSE(nivra::isInstrumentBuild());
    unsetenv("NIVRA_ROOT");
    EXPECT_TRUE(nivra::isOffDevice());
    EXPECT_EQ(nivra::sysRoot(), QStringLiteral("/tmp/nivra"));
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/run")),
              QStringLiteral("/tmp/nivra/sys/class/pwm/tmpa9xx-pwm:1/run"));
    setenv("NIVRA_ROOT", "/tmp/nv.y", 1);
    EXPECT_TRUE(nivra::isOffDevice());
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/dev/ttyS2")), QStringLiteral("/tmp/nv.y/dev/ttyS2"));
    unsetenv("NIVRA_ROOT");
}

// A root that resolves to "/" would make the PC the instrument after all.
TEST(SysPath, DefaultBuildRefusesARootThatIsTheHostsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("host"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), link));
    const struct
    {
        QString root;
        bool refused;
    } cases[] = {
        {QStringLiteral("/"), true},
        {QStringLiteral("//"), true},
        {QStringLiteral("/tmp/.."), true},
        {QStringLiteral("/./"), true},
        {link, true},
        {link + QStringLiteral("/"), true},
        {dir.path(), false},
        {dir.filePath(QStringLiteral("not/yet/made")), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        setenv("NIVRA_ROOT", c.root.toLocal8Bit().constData(), 1);
        const QString refusal = nivra::hostRootRefusal();
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("NIVRA_ROOT \"") + c.root + QStringLiteral("\" resolves")))
                << refusal.toStdString();
        }
    }
    unsetenv("NIVRA_ROOT");
}
