/*
 * Writes the files of a battery gauge below a temporary root and checks the record that
 * getBatteryStatus builds from them. The tests cover the charge state and power source, the copied
 * fields and the signal, and the values left when files are missing, empty or not numbers. Each
 * call reads the files afresh, so a test changes a file and simply asks again.
 */
#include "voltis/batterystatus.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cstring>

using nivra_system::BATTERY_STATUS;
using nivra_test::LogCapture;
using nivra_test::TempRoot;
using power_manager::BatteryStatus;

namespace {

const QString GAUGE = QStringLiteral("/sys/class/power_supply/bq27425-0/");

class BatteryStatusTest : public ::testing::Test
{
protected:
    // Writes one file exactly as given. The other overload fills in all seven with a healthy
    // battery, so tests call that first and then overwrite single files.
    void gauge(const char* file, const QByteArray& content) const
    {
        root.writeFile(GAUGE + QLatin1String(file), content);
    }
    // The kernel gives current in microamperes, voltage in microvolts and temperature in tenths of
    // a degree Celsius: 3900000 is 3.9 V and 251 is 25.1 degrees.
    void gauge(const char* status, int capacity, int current) const
    {
        gauge("present", "1\n");
        gauge("status", QByteArray(status) + '\n');
        gauge("capacity", QByteArray::number(capacity) + '\n');
        gauge("type", "Battery\n");
        gauge("current_now", QByteArray::number(current) + '\n');
        gauge("voltage_now", "3900000\n");
        gauge("temp", "251\n");
    }

    // Declared before the reader, so the temporary root exists when the reader is constructed and
    // is destroyed after it.
    TempRoot root;
    BatteryStatus reader;
};

TEST_F(BatteryStatusTest, ChargeStateAndPowerSourceFollowTheGauge)
{
    struct Case
    {
        const char* status;
        int capacity;
        int current;
        // The limits themselves still count as idle: with "Charging", 10000 is idle and 10001
        // charging; with "Discharging", -100000 is idle and -100001 discharging. The text is
        // compared with its case, so "charging" is unknown.
        int chargeState;
        // In these rows the sign of the current alone decides: -1 already means battery power,
        // while 0 and above mean external power, whatever the text says.
        int external;
    } cases[] = {
        {"Full", 100, 0, BatteryStatus::CHARGE_STATE_FULL, 1},
        {"Full", 98, 0, BatteryStatus::CHARGE_STATE_IDLE, 1},
        {"Full", 98, -100001, BatteryStatus::CHARGE_STATE_DISCHARGING, 0},
        {"Full", 98, 10001, BatteryStatus::CHARGE_STATE_CHARGING, 1},
        {"Charging", 50, 10000, BatteryStatus::CHARGE_STATE_IDLE, 1},
        {"Charging", 50, 10001, BatteryStatus::CHARGE_STATE_CHARGING, 1},
        // The current wins against the text.
        {"Charging", 50, -200000, BatteryStatus::CHARGE_STATE_CHARGING, 0},
        {"Discharging", 50, -100000, BatteryStatus::CHARGE_STATE_IDLE, 0},
        {"Discharging", 50, -100001, BatteryStatus::CHARGE_STATE_DISCHARGING, 0},
        {"Discharging", 50, 50000, BatteryStatus::CHARGE_STATE_DISCHARGING, 1},
        {"Discharging", 50, -1, BatteryStatus::CHARGE_STATE_IDLE, 0},
        {"charging", 50, 200000, BatteryStatus::CHARGE_STATE_UNKNOWN, 1},
        {"Not charging", 50, 0, BatteryStatus::CHARGE_STATE_UNKNOWN, 1},
        {"", 50, 0, BatteryStatus::CHARGE_STATE_UNKNOWN, 1},
    };
    for (const Case& c : cases) {
        gauge(c.status, c.capacity, c.current);
        const BATTERY_STATUS record = reader.getBatteryStatus();
        const std::string label =
            std::string(c.status) + " " + std::to_string(c.capacity) + " % " + std::to_string(c.current) + " uA";
        EXPECT_EQ(record.chargeState, c.chargeState) << label;
        EXPECT_EQ(record.onExternalPower, c.external) << label;
        EXPECT_EQ(record.present, 1) << label;
        EXPECT_EQ(record.capacityPercent, c.capacity) << label;
        EXPECT_STREQ(record.status, c.status) << label;
    }
}

TEST_F(BatteryStatusTest, FieldsOfARecordAndTheSignalCarryingIt)
{
    gauge("Discharging", 80, -250000);
    std::string longStatus(40, 'x');
    gauge("status", QByteArray::fromStdString(longStatus) + '\n');
    BATTERY_STATUS signalled;
    // Fills the record with a pattern first, so the byte comparison below can only succeed if the
    // signal delivered a whole record before the call returned.
    std::memset(&signalled, 0xff, sizeof signalled);
    QObject::connect(&reader, &BatteryStatus::batteryStatusUpdated,
                     [&signalled](BATTERY_STATUS status) { signalled = status; });

    const BATTERY_STATUS record = reader.getBatteryStatus();
    // memcmp also compares the padding bytes, which is why the record has to set them to zero, as
    // checked at the end.
    EXPECT_EQ(std::memcmp(&signalled, &record, sizeof record), 0);
    // Of the 40 characters 31 are kept, and the last of the 32 bytes stays free for the
    // terminating zero.
    EXPECT_EQ(std::string(record.status), longStatus.substr(0, 31));
    EXPECT_EQ(record.status[31], '\0');
    EXPECT_STREQ(record.batteryType, "Battery");
    EXPECT_EQ(record.current, -250000);
    EXPECT_EQ(record.voltage, 3900000);
    EXPECT_EQ(record.temperature, 251);
    EXPECT_EQ(record.padding[0] | record.padding[1], 0);
}

TEST_F(BatteryStatusTest, ValuesThatCannotBeRead)
{
    // The negative current would mean battery power, so the 1 expected below can only come from
    // the missing battery.
    gauge("Discharging", 50, -250000);

    {
        // No battery: external power whatever the current.
        gauge("present", "0\n");
        const BATTERY_STATUS record = reader.getBatteryStatus();
        EXPECT_EQ(record.present, 0);
        EXPECT_EQ(record.onExternalPower, 1);
    }
    gauge("present", "1\n");
    {
        // Text that is no number reads as 0, quietly.
        LogCapture log;
        gauge("capacity", "abc\n");
        EXPECT_EQ(reader.getBatteryStatus().capacityPercent, 0);
        EXPECT_EQ(log.count(QStringLiteral("WARN")), 0) << log.dump();
    }
    {
        // An empty file is retried but not reported; the default stays.
        LogCapture log;
        gauge("capacity", "");
        // The default for the capacity is 100, not 0, which tells a value that was never read
        // apart from text that read as 0.
        EXPECT_EQ(reader.getBatteryStatus().capacityPercent, 100);
        EXPECT_EQ(log.count(QStringLiteral("WARN")), 0) << log.dump();
    }
    {
        LogCapture log;
        QFile::remove(root(GAUGE + QStringLiteral("capacity")));
        EXPECT_EQ(reader.getBatteryStatus().capacityPercent, 100);
        // A missing file is reported on each attempt, so the warnings count the retries.
        EXPECT_EQ(log.count(QStringLiteral("power_manager_logger"), QStringLiteral("WARN"),
                            QStringLiteral("Could not read value \"capacity\" from file \"capacity\"")),
                  BatteryStatus::READ_ATTEMPTS)
            << log.dump();
    }
}

TEST_F(BatteryStatusTest, WithoutAGaugeTheDefaultRecordOnExternalPower)
{
    LogCapture log;
    const BATTERY_STATUS record = reader.getBatteryStatus();
    EXPECT_EQ(record.present, 0);
    EXPECT_EQ(record.onExternalPower, 1);
    EXPECT_STREQ(record.status, "");
    EXPECT_STREQ(record.batteryType, "");
    EXPECT_EQ(record.capacityPercent, 100);
    EXPECT_EQ(record.current, 0);
    EXPECT_EQ(record.voltage, 0);
    EXPECT_EQ(record.temperature, 0);
    EXPECT_EQ(record.chargeState, BatteryStatus::CHARGE_STATE_UNKNOWN);
    // Five attempts for each of five numbers, one for each of two texts.
    EXPECT_EQ(log.count(QStringLiteral("power_manager_logger"), QStringLiteral("WARN"),
                        QStringLiteral("Could not read value")),
              27)
        << log.dump();
    // The five numbers are present, capacity, current, voltage and temperature, so 5 x 5 + 2 gives
    // the 27 above. The warning names both value and file, which differ for the temperature.
    EXPECT_EQ(log.count(QStringLiteral("from file \"voltage_now\"")), 5);
    EXPECT_EQ(log.count(QStringLiteral("Could not read value \"temperature\" from file \"temp\"")), 5);
}

} // namespace
