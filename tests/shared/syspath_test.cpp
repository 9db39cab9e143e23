#include "shared/syspath.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SysPath, RelocatesAbsolutePathsBelowTheRoot)
{
    unsetenv("NIVRA_ROOT");
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/var/lib/nivra/")), QStringLiteral("/var/lib/nivra/"));
    setenv("NIVRA_ROOT", "/tmp/nv.x/", 1);
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/var/lib/nivra/")), QStringLiteral("/tmp/nv.x/var/lib/nivra/"));
    EXPECT_EQ(nivra::sysPath(std::string("/dev/ttyS2")), std::string("/tmp/nv.x/dev/ttyS2"));
    // Already relocated and relative paths stay as they are.
    EXPECT_EQ(nivra::sysPath(QStringLiteral("/tmp/nv.x/dev/ttyS2")), QStringLiteral("/tmp/nv.x/dev/ttyS2"));
    EXPECT_EQ(nivra::sysPath(QStringLiteral("images/a.png")), QStringLiteral("images/a.png"));
    unsetenv("NIVRA_ROOT");
}
