// runsvdir's ends counted over a window that moves on: an end older than
// the window no longer counts, so a runsvdir that ends now and then over
// days is started again each time.
#include "runinit/recentends.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RecentEnds, CountsOnlyTheEndsWithinTheWindow)
{
    const long minute = 60000;
    const struct {
        const char* what;
        std::vector<long> ends;
        std::vector<size_t> counts;
    } cases[] = {
        {"five within a minute", {0, 1000, 2000, 3000, 4000}, {1, 2, 3, 4, 5}},
        {"the window's edge: just within", {0, minute - 1}, {1, 2}},
        {"the window's edge: just out", {0, minute}, {1, 1}},
        {"one every 20 s", {0, 20000, 40000, 60000, 80000, 100000, 120000}, {1, 2, 3, 3, 3, 3, 3}},
        {"once a day for a week", {0, 86400000, 2 * 86400000L, 3 * 86400000L, 4 * 86400000L, 5 * 86400000L},
         {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecentEnds ends(minute);
        for (size_t i = 0; i < c.ends.size(); ++i)
            EXPECT_EQ(ends.add(c.ends[i]), c.counts[i]) << i;
    }
}

} // namespace
