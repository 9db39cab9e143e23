// The backlight with the process's real battery-status buffer, fed by a
// real server: the key that wakes a dark display and a change of the power
// source both go by what the buffer holds.
#include "model/buffers/batterybacklightlink.h"

#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "setup-root/fakesysfs.h"
#include "shortdelays.h"
#include "support/ipctestsupport.h"
#include "system/backlightbutton.h"

#include <gtest/gtest.h>

using ipc_test::IpcPair;
using nivra_system::BacklightButton;
using nivra_system::BATTERY_STATUS;
using nivra_test::waitFor;

namespace {

const QString PWM = QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1/");

// Publishes the record until the buffer holds it (a publisher's first
// events are lost until the subscription has arrived).
bool publishUntilBuffered(IpcPair& pair, const BATTERY_STATUS& status)
{
    for (int i = 0; i < 200; ++i) {
        pair.server->publishEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, status);
        if (waitFor(
                [&] {
                    return model::BatteryStatusBuffer::getInstance()->getData().onExternalPower ==
                           status.onExternalPower;
                },
                20))
            return true;
    }
    return false;
}

} // namespace

TEST(BatteryBacklightLink, BacklightFollowsTheBufferedPowerSource)
{
    ShortDelays delays{50, 300};
    IpcPair pair;
    ASSERT_TRUE(nivra_sim::setUpFakeRoot(pair.root.path()));
    BacklightButton backlight;
    backlight.displayBacklightInit();

    model::BatteryStatusBuffer* buffer = model::BatteryStatusBuffer::createInstance();
    BATTERY_STATUS status = nivra_system::DEFAULT_BATTERY_STATUS;
    status.onExternalPower = 1;
    buffer->setData(status);
    buffer->initializeIpc(ipc::IPC_MSG_GET_BATTERY_STATUS, {ipc::IPC_MSG_GET_BATTERY_STATUS},
                          {ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED}, pair.client.get());
    ASSERT_TRUE(model::BatteryBacklightLink::attach(backlight));

    // Unplugged: the display dims.
    status.onExternalPower = 0;
    ASSERT_TRUE(publishUntilBuffered(pair, status));
    ASSERT_TRUE(waitFor([&] { return backlight.state() == BacklightButton::STATE_DIMMED; }));
    EXPECT_EQ(pair.root.readFile(PWM + QStringLiteral("duty_ns")), "6400");

    // Plugged in while dark: nothing changes until the key, which wakes the
    // display at full brightness.
    backlight.displayBacklightOff();
    status.onExternalPower = 1;
    ASSERT_TRUE(publishUntilBuffered(pair, status));
    EXPECT_TRUE(backlight.isBacklightOff());
    EXPECT_EQ(pair.root.readFile(PWM + QStringLiteral("duty_ns")), "6400");
    backlight.toggleBacklight();
    EXPECT_EQ(backlight.state(), BacklightButton::STATE_FULL);
    EXPECT_EQ(pair.root.readFile(PWM + QStringLiteral("run")), QByteArray("1\0", 2));
    EXPECT_EQ(pair.root.readFile(PWM + QStringLiteral("duty_ns")), "21312");

    // Without the buffer the key leaves a dark display dark.
    model::BatteryStatusBuffer::reset();
    backlight.displayBacklightOff();
    backlight.toggleBacklight();
    EXPECT_TRUE(backlight.isBacklightOff());
}
