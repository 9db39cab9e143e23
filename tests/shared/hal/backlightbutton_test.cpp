/*
 * Runs the backlight control against a fake sysfs tree and reads back what it wrote to the files
 * of the PWM channel. The state goes from uninitialised to full on init, then moves between full,
 * dimmed and off through the key, the off call and changes of the power source. The power source
 * comes from a lookup that the fixture installs, or directly as an argument. Emptying the files
 * before a step lets an empty file afterwards prove that the step wrote nothing.
 */
#include "system/backlightbutton.h"

#include "setup-root/fakesysfs.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <cstring>

using nivra_system::BacklightButton;
using nivra_system::BATTERY_STATUS;
using nivra_test::LogCapture;
using nivra_test::TempRoot;

namespace {

const QString PWM = QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/");

class BacklightButtonTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path())); }

    QByteArray pwm(const char* file) const { return root.readFile(PWM + QLatin1String(file)); }
    void clearPwm()
    {
        for (const char* file : {"export", "polarity", "period_ns", "duty_ns", "run"})
            root.writeFile(PWM + QLatin1String(file), QByteArray());
    }
    // A battery-status buffer holding a record with this power source.
    void haveBatteryBuffer(bool externalPower)
    {
        // The lookup reads the status member at the time of the call, so a test may change the
        // power source later without installing it again. The member has no defined content before
        // this runs.
        std::memset(&status, 0, sizeof status);
        status.onExternalPower = externalPower ? 1 : 0;
        backlight.setBatteryStatusLookup([this](BATTERY_STATUS& out) {
            out = status;
            return true;
        });
    }

    // Declared before the backlight, so the temporary root is in place when the backlight is built
    // and is removed after it.
    TempRoot root;
    BacklightButton backlight;
    BATTERY_STATUS status;
};

// The explicit length keeps the zero byte: the switch files receive two bytes, the digit and its
// terminator, while the period and duty files hold bare digits.
const QByteArray SWITCH_ON("1\0", 2);
const QByteArray SWITCH_OFF("0\0", 2);

} // namespace

TEST_F(BacklightButtonTest, InitConfiguresTheChannelAndSwitchesItOn)
{
    // Uninitialised is not the same as off, and the key has no effect in that state.
    EXPECT_FALSE(backlight.isBacklightOff());
    backlight.toggleBacklight();
    EXPECT_EQ(pwm("duty_ns"), "");
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_NOT_INITIALISED);

    backlight.displayBacklightInit();
    EXPECT_EQ(pwm("export"), SWITCH_ON);
    EXPECT_EQ(pwm("polarity"), SWITCH_ON);
    // The duty equals the period, which is full brightness. The dimmed duty of 6400 out of 21312
    // is about 30 percent.
    EXPECT_EQ(pwm("period_ns"), "21312");
    EXPECT_EQ(pwm("duty_ns"), "21312");
    EXPECT_EQ(pwm("run"), SWITCH_ON);
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_FULL);
}

TEST_F(BacklightButtonTest, KeyAlternatesFullAndDimmed)
{
    backlight.displayBacklightInit();
    // Init leaves the backlight full, so the first press dims it and the third ends dimmed.
    const char* expected[] = {"6400", "21312", "6400"};
    for (const char* duty : expected) {
        backlight.toggleBacklight();
        EXPECT_EQ(pwm("duty_ns"), duty);
    }
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_DIMMED);
}

TEST_F(BacklightButtonTest, KeyWhileOffFollowsThePowerSource)
{
    backlight.displayBacklightInit();
    backlight.displayBacklightOff();
    EXPECT_EQ(pwm("run"), SWITCH_OFF);
    EXPECT_TRUE(backlight.isBacklightOff());

    // Without a battery-status buffer the backlight stays off.
    clearPwm();
    backlight.toggleBacklight();
    EXPECT_EQ(pwm("run"), "");
    EXPECT_TRUE(backlight.isBacklightOff());

    // On battery the key brings the backlight back dimmed, on external power at full brightness,
    // whatever it was before it went off.
    haveBatteryBuffer(false);
    backlight.toggleBacklight();
    EXPECT_EQ(pwm("run"), SWITCH_ON);
    EXPECT_EQ(pwm("duty_ns"), "6400");
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_DIMMED);

    backlight.displayBacklightOff();
    haveBatteryBuffer(true);
    backlight.toggleBacklight();
    EXPECT_EQ(pwm("duty_ns"), "21312");
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_FULL);
}

TEST_F(BacklightButtonTest, PowerSourceChanges)
{
    backlight.displayBacklightInit();
    clearPwm();
    haveBatteryBuffer(true);
    // External power matches the full brightness that init has set, so nothing is written.
    backlight.onBatteryStatusChanged();
    EXPECT_EQ(pwm("duty_ns"), "");

    haveBatteryBuffer(false);
    backlight.onBatteryStatusChanged();
    EXPECT_EQ(pwm("duty_ns"), "6400");
    clearPwm();
    // The same source reported a second time is no change: the emptied duty file stays empty.
    backlight.onBatteryStatusChanged();
    EXPECT_EQ(pwm("duty_ns"), "");
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_DIMMED);

    // While off a change is not recorded.
    backlight.displayBacklightOff();
    clearPwm();
    status.onExternalPower = 1;
    // This overload takes the status as an argument and does not need the lookup.
    backlight.onBatteryStatusChanged(status);
    EXPECT_EQ(pwm("duty_ns"), "");
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_OFF);

    // From the uninitialised state a change sets the brightness too.
    BacklightButton fresh;
    // A new object behaves as if it were on external power: reporting that leaves it
    // uninitialised, while the move to battery dims it without an init.
    fresh.onBatteryStatusChanged(status);
    EXPECT_EQ(fresh.state(), BacklightButton::STATE_NOT_INITIALISED);
    status.onExternalPower = 0;
    fresh.onBatteryStatusChanged(status);
    EXPECT_EQ(fresh.state(), BacklightButton::STATE_DIMMED);
}

// The fake tree is not set up here, so opening the files fails with errno 2, no such file. The
// state follows what was asked for, not what reached the hardware, so the key and the off call go
// on working.
TEST(BacklightButtonWithoutPwm, LogsEveryStepAndStillMoves)
{
    TempRoot root;
    BacklightButton backlight;
    // Has to exist before the init, whose messages are among those looked for below.
    LogCapture log;
    backlight.displayBacklightInit();
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_FULL);
    backlight.toggleBacklight();
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_DIMMED);
    backlight.displayBacklightOff();
    EXPECT_TRUE(backlight.isBacklightOff());
    const std::string text = log.text();
    for (const char* line : {"PWM cannot be initialized -> ERRNO : 2", "Polarity cannot be initialized -> ERRNO : 2",
                             "PWM cannot open period_ns -> ERRNO : 2", "PWM cannot open duty_ns -> ERRNO : 2",
                             "PWM cannot open run -> ERRNO : 2"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("nivra_system_logger"), std::string::npos);
}
