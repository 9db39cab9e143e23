/*
 * Counts recent ends, oldest first, so AT_MS must never go back.
 */
#include "recentends.h"

size_t RecentEnds::add(long atMs)
{
    while (!ends.empty() && atMs - ends.front() >= windowMs)
        ends.pop_front();
    ends.push_back(atMs);
    return ends.size();
}
