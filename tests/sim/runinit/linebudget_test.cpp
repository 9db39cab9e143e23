// The lines one kind of thing done to the run may print: the first few of
// a window named, the rest counted and told once the window has ended,
// and the next window begun by the next thing.
#include "runinit/linebudget.h"

#include <gtest/gtest.h>

namespace {

TEST(LineBudget, NamesTheFirstOfAWindowAndCountsTheRestUntilItEnds)
{
    LineBudget budget(3, 10000);
    EXPECT_EQ(budget.countedUntil(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(budget.take(1000 + i, 10)) << i;
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(budget.take(2000 + i, 7)) << i;
    EXPECT_EQ(budget.countedUntil(), 11000);
    size_t bytes = 0;
    EXPECT_EQ(budget.close(10999, &bytes), 0u);
    EXPECT_EQ(budget.close(11000, &bytes), 1000u);
    EXPECT_EQ(bytes, 7000u);
    EXPECT_EQ(budget.countedUntil(), -1);
    EXPECT_EQ(budget.close(30000, &bytes), 0u);
    // A new window with the next thing.
    EXPECT_TRUE(budget.take(40000));
    EXPECT_TRUE(budget.take(40001));
    EXPECT_TRUE(budget.take(40002));
    EXPECT_FALSE(budget.take(40003));
    EXPECT_EQ(budget.countedUntil(), 50000);
}

// A window in which nothing was counted ends by itself: things that come
// now and then are each named.
TEST(LineBudget, NamesEachOfThingsThatComeNowAndThen)
{
    LineBudget budget(2, 10000);
    for (long at = 0; at < 100000; at += 6000)
        EXPECT_TRUE(budget.take(at)) << at;
}

} // namespace
