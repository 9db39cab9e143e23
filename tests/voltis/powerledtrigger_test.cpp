#include "model/buffers/ipcbuffers.h"
#include "voltis/powerledtrigger.h"

#include "model/buffers/modelclassbuffer.h"
#include "session/loggingsession.h"
#include "setup-root/fakesysfs.h"
#include "support/hardwarelayerend.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using nivra_system::BATTERY_STATUS;
using nivra_test::LogCapture;
using nivra_test::TempRoot;
using power_manager::PowerLedTrigger;

namespace {

BATTERY_STATUS reading(bool external, int capacity)
{
    BATTERY_STATUS status;
    // Clears the whole record so that fields not set below have a defined value.
    std::memset(&status, 0, sizeof status);
    status.present = 1;
    status.onExternalPower = external ? 1 : 0;
    status.capacityPercent = capacity;
    return status;
}

class PowerLedTriggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        sessions = model::LoggingSessionBuffer::createInstance();
    }
    // Runs before the fixture's members are destroyed, so leds still exists when the buffer is
    // reset.
    void TearDown() override { model::LoggingSessionBuffer::reset(); }

    // Line A and B after each of `ticks` ticks, as "A B" pairs.
    std::vector<std::string> tick(int ticks)
    {
        std::vector<std::string> levels;
        for (int i = 0; i < ticks; ++i) {
            // One call stands for one timer expiry; both lines are sampled right after it, which
            // makes a blink visible as alternating pairs.
            leds.processPowerLedTriggerTimeout();
            levels.push_back(line(49) + " " + line(143));
        }
        return levels;
    }
    std::string line(int number) const
    {
        return root.readFile(QStringLiteral("/sys/class/gpio/gpio%1/value").arg(number)).trimmed().toStdString();
    }
    void sessionState(int32_t state)
    {
        // The state must be in the buffer before the call below, because the message id alone does
        // not carry it.
        sessions->getData().getMetaSessionData().state = state;
        leds.onSessionChange(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    }

    TempRoot root;
    const nivra_test::HardwareLayerEnd layerEnd;
    model::LoggingSessionBuffer* sessions = nullptr;
    // Constructed with the fixture, so before SetUp has filled the fake root and created the
    // session buffer.
    PowerLedTrigger leds;
};

using Levels = std::vector<std::string>;

TEST_F(PowerLedTriggerTest, SteadyModesFollowThePowerSource)
{
    // 16 and 15 percent sit on either side of the low limit: 16 still counts as OK, 15 is low. On
    // external power the capacity is irrelevant, so even 5 percent gives "0 1".
    struct Case
    {
        bool external;
        int capacity;
        int mode;
        const char* levels;
    } cases[] = {
        {true, 5, PowerLedTrigger::LED_MODE_EXTERNAL_POWER, "0 1"},
        {false, 16, PowerLedTrigger::LED_MODE_BATTERY_OK, "1 1"},
        {false, 15, PowerLedTrigger::LED_MODE_BATTERY_LOW, "1 0"},
    };
    EXPECT_EQ(leds.getMode(), PowerLedTrigger::LED_MODE_EXTERNAL_POWER);
    for (const Case& c : cases) {
        leds.processBatteryStatus(reading(c.external, c.capacity));
        EXPECT_EQ(leds.getMode(), c.mode) << c.capacity;
        // Two ticks must give two equal pairs, since a steady mode may not toggle.
        EXPECT_EQ(tick(2), Levels(2, c.levels)) << c.capacity;
    }
    // Neither battery nor external power: the mode stays.
    BATTERY_STATUS nothing = reading(false, 50);
    // With 50 percent an accepted reading would give BATTERY_OK, so staying at BATTERY_LOW shows
    // that it was ignored.
    nothing.present = 0;
    leds.processBatteryStatus(nothing);
    EXPECT_EQ(leds.getMode(), PowerLedTrigger::LED_MODE_BATTERY_LOW);
}

TEST_F(PowerLedTriggerTest, ASessionMakesTheLedsBlink)
{
    struct Case
    {
        bool external;
        int capacity;
        int mode;
        Levels levels;
    } cases[] = {
        {true, 80, PowerLedTrigger::LED_MODE_EXTERNAL_POWER_FLASHING, {"0 0", "0 1", "0 0", "0 1"}},
        {false, 80, PowerLedTrigger::LED_MODE_BATTERY_OK_FLASHING, {"1 1", "0 0", "1 1", "0 0"}},
        {false, 10, PowerLedTrigger::LED_MODE_BATTERY_LOW_FLASHING, {"1 0", "0 0", "1 0", "0 0"}},
    };
    for (const Case& c : cases) {
        // Lines start dark so the first toggle lights them.
        root.writeFile(QStringLiteral("/sys/class/gpio/gpio49/value"), "0");
        root.writeFile(QStringLiteral("/sys/class/gpio/gpio143/value"), "1");
        leds.processBatteryStatus(reading(c.external, c.capacity));
        sessionState(session::SESSION_STATE_PENDING);
        EXPECT_EQ(leds.getMode(), c.mode) << c.capacity;
        if (c.external)
            root.writeFile(QStringLiteral("/sys/class/gpio/gpio143/value"), "1");
        EXPECT_EQ(tick(4), c.levels) << c.capacity;
        // Ends the session so that the next case enters its flashing mode from a steady one.
        sessionState(session::SESSION_STATE_IDLE);
    }
}

TEST_F(PowerLedTriggerTest, FlashingSwitchesAreLoggedOnceAndReadingsKeepThem)
{
    LogCapture log;
    leds.processBatteryStatus(reading(false, 10));
    sessionState(session::SESSION_STATE_PENDING);
    EXPECT_EQ(leds.getMode(), PowerLedTrigger::LED_MODE_BATTERY_LOW_FLASHING);
    sessionState(session::SESSION_STATE_ACTIVE);
    // PENDING and then ACTIVE are both flashing states, so the second change must not log the
    // activation again.
    EXPECT_EQ(log.count(QStringLiteral("power_manager_logger"), QStringLiteral("INFO"),
                        QStringLiteral("LED flashing was activated")),
              1);

    // A reading during the session changes the battery level shown but keeps the flashing: low
    // becomes OK_FLASHING, not plain OK.
    leds.processBatteryStatus(reading(false, 80));
    EXPECT_EQ(leds.getMode(), PowerLedTrigger::LED_MODE_BATTERY_OK_FLASHING);
    // Only the session's own messages count.
    sessions->getData().getMetaSessionData().state = session::SESSION_STATE_DONE;
    // The buffer already says DONE, yet this message id must leave the mode alone; the status
    // answer below makes the trigger look at the state.
    leds.onSessionChange(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED);
    EXPECT_EQ(leds.getMode(), PowerLedTrigger::LED_MODE_BATTERY_OK_FLASHING);
    leds.onSessionChange(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS);
    EXPECT_EQ(leds.getMode(), PowerLedTrigger::LED_MODE_BATTERY_OK);
    // Flashing has already ended with DONE, so IDLE must not log a second stop.
    sessionState(session::SESSION_STATE_IDLE);
    EXPECT_EQ(log.count(QStringLiteral("power_manager_logger"), QStringLiteral("INFO"),
                        QStringLiteral("LED flashing was stopped")),
              1);
}

} // namespace
