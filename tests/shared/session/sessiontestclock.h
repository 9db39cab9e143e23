#pragma once

// A fixture base for the timing tests: UTC as the local zone, a fixed "now"
// that tests can move, and plenty of free space unless a test says less.

#include "session/sessionclock.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace session_test {

inline QDateTime& fixedNowValue()
{
    static QDateTime now;
    return now;
}

inline QDateTime fixedNow()
{
    return fixedNowValue();
}

class FixedClockFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        fixedNowValue() = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0, 400), Qt::UTC);
        session::setNowFunction(&fixedNow);
        setenv("NIVRA_DATA_FREE_BYTES", "100000000000", 1);
    }
    void TearDown() override
    {
        session::setNowFunction(nullptr);
        unsetenv("NIVRA_DATA_FREE_BYTES");
    }
    void setNow(const QDateTime& now) { fixedNowValue() = now; }

    nivra_test::TempRoot root;
};

} // namespace session_test
