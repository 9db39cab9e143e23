/*
 * Checks time arithmetic on a clock and a timespec: the carry into seconds, the time left to a
 * deadline, the ordering and the conversions to and from timeval.
 */
#include "thread/timevalue.h"

#include <gtest/gtest.h>

#include <unistd.h>

using thread::TimeValue;

TEST(TimeValue, UnknownClockIdFallsBackToMonotonic)
{
    TimeValue value(7, false);
    EXPECT_EQ(value.clockId(), TimeValue::MONOTONIC);
    EXPECT_TRUE(value.isZero());
}

TEST(TimeValue, AddCarriesIntoSeconds)
{
    // Starting from 12.5 s, adding 0.75 gives 13.25. Adding 0.5 lands exactly on 13, where the
    // nanoseconds must wrap to 0 and not stay at a full billion.
    struct Case {
        double add;
        long sec;
        long nsec;
    } cases[] = {{0.75, 13, 250000000}, {0.5, 13, 0}, {2.0, 14, 500000000}};
    for (const Case& c : cases) {
        TimeValue value(TimeValue::REALTIME, timespec{12, 500000000});
        value.add(c.add);
        EXPECT_EQ(value.getTimespec().tv_sec, c.sec) << c.add;
        EXPECT_EQ(value.getTimespec().tv_nsec, c.nsec) << c.add;
    }
}

TEST(TimeValue, RemainingMicroseconds)
{
    TimeValue deadline(TimeValue::MONOTONIC, false);
    deadline.setFromNow(0.08);
    const int32_t remaining = deadline.getRemainingMicroseconds();
    EXPECT_GT(remaining, 0);
    EXPECT_LE(remaining, 80000);
    usleep(90000);
    // Ten milliseconds past the deadline, the result stops at 0 and does not turn negative.
    EXPECT_EQ(deadline.getRemainingMicroseconds(), 0);

    TimeValue now(TimeValue::MONOTONIC, true);
    EXPECT_EQ(now.getRemainingMicroseconds(), 0);
}

TEST(TimeValue, CompareOrdersSecondsThenNanoseconds)
{
    EXPECT_EQ(TimeValue::compare({5, 10}, {5, 10}), 0);
    // The result is 1 when the first time is the earlier one, the reverse of strcmp. Seconds
    // decide first, so 999000000 ns does not outweigh the missing second.
    EXPECT_EQ(TimeValue::compare({4, 999000000}, {5, 0}), 1);
    EXPECT_EQ(TimeValue::compare({5, 1}, {5, 0}), -1);

    TimeValue early(TimeValue::REALTIME, timespec{4, 0});
    TimeValue late(TimeValue::REALTIME, timespec{5, 0});
    EXPECT_TRUE(early.isBefore(late));
    EXPECT_TRUE(late.isAfter(early));
    EXPECT_FALSE(early.isEqual(late));
}

TEST(TimeValue, TimevalConversionsTruncate)
{
    const timeval tv = TimeValue::toTimeval({3, 1999});
    EXPECT_EQ(tv.tv_sec, 3);
    // 1999 ns holds one whole microsecond; the other 999 ns are dropped, not rounded up.
    EXPECT_EQ(tv.tv_usec, 1);
    const timespec ts = TimeValue::fromTimeval({3, 7});
    EXPECT_EQ(ts.tv_nsec, 7000);
}
