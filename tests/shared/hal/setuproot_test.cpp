/*
 * Runs the setup-root program as a child process and checks its exit code and the files it leaves
 * below the given root.
 */
#include "support/childprocess.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using nivra_test::ChildProcess;
using nivra_test::TempRoot;

TEST(SetupRoot, BuildsTheTreeBelowTheGivenRoot)
{
    TempRoot root;
    ChildProcess program;
    ASSERT_TRUE(program.start(QStringLiteral("sim/setup-root"), {root.path()}));
    // The files are looked at only after the program has ended, when the tree is complete.
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 0);
    // The lines the hardware layer uses: 2 is the power button, 48 the DSP reset, 49 and 143 the
    // LEDs, 51 the calibration write enable.
    for (int line : {2, 48, 49, 51, 143})
        EXPECT_TRUE(QFileInfo::exists(root(QStringLiteral("/sys/class/gpio/gpio%1/value").arg(line)))) << line;
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/gpio2/value")), "1");
    EXPECT_TRUE(QFileInfo::exists(root(QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/duty_ns"))));
    EXPECT_TRUE(QFileInfo::exists(root(QStringLiteral("/dev/mldalm"))));
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/power_supply/bq27425-0/capacity")), "80\n");

    ChildProcess withoutRoot;
    ASSERT_TRUE(withoutRoot.start(QStringLiteral("sim/setup-root")));
    ASSERT_TRUE(withoutRoot.waitForExit());
    EXPECT_EQ(withoutRoot.exitCode(), 2);
}
