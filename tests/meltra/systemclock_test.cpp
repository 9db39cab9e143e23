/*
 * Checks that setting the clock off the device only adds a record below a temporary root and
 * leaves the host's time alone. Each record holds seconds, microseconds and the same instant in
 * UTC, and records are listed oldest first.
 */
#include "meltra/systemclock.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

TEST(SystemClock, OffDeviceSettingIsRecordedBelowTheRoot)
{
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    timeval before;
    ASSERT_TRUE(meltra::SystemClock::getTime(before));
    ASSERT_TRUE(meltra::SystemClock::setTime({946684812, 500000}));
    ASSERT_TRUE(meltra::SystemClock::setTime({1433154030, 0}));
    EXPECT_EQ(meltra::SystemClock::recordedSettings(),
              QStringList({QStringLiteral("946684812 500000 2000-01-01T00:00:12.500Z"),
                           QStringLiteral("1433154030 0 2015-06-01T10:20:30.000Z")}));
    EXPECT_EQ(log.count(QStringLiteral("recorded in ")), 2);
    // The host's clock did not jump back to 2000 or 2015.
    timeval after;
    ASSERT_TRUE(meltra::SystemClock::getTime(after));
    EXPECT_GE(after.tv_sec, before.tv_sec);
}

TEST(SystemClock, UnrecordableSettingFails)
{
    nivra_test::TempRoot root;
    // A plain file on the directory's path blocks the record even for a privileged user, whom
    // permission bits would not stop.
    root.writeFile(QStringLiteral("/var/lib/nivra-sim"), "a file where the directory belongs");
    EXPECT_FALSE(meltra::SystemClock::setTime({946684812, 0}));
    EXPECT_TRUE(meltra::SystemClock::recordedSettings().isEmpty());
}
