#pragma once

// A fixed "now" for the session clock that tests set and move, and a
// fixture base for the timing tests: UTC as the local zone, that fixed
// "now", and plenty of free space unless a test says less.
//
//   session_test::setFixedNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
//   session::setNowFunction(&session_test::fixedNow);
//   ... session_test::advanceFixedNow(60);
//   session::setNowFunction(nullptr);

#include "session/sessionclock.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace session_test {

QDateTime fixedNow();
void setFixedNow(const QDateTime& now);
void advanceFixedNow(int seconds);

class FixedClockFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0, 400), Qt::UTC));
        session::setNowFunction(&fixedNow);
    }
    void TearDown() override
    {
        session::setNowFunction(nullptr);
    }
    void setNow(const QDateTime& now) { setFixedNow(now); }

    nivra_test::ScopedTimeZone zone{"UTC"};
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};
    nivra_test::TempRoot root;
};

} // namespace session_test
