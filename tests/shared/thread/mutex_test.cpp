/*
 * Checks from a second thread whether a mutex is free, since the owner of a recursive mutex could
 * lock it again and would learn nothing.
 */
#include "thread/lockguard.h"
#include "thread/mutex.h"

#include <gtest/gtest.h>

#include <future>

TEST(Mutex, IsRecursiveAndFreeAfterAsManyUnlocks)
{
    thread::Mutex mutex(true);
    ASSERT_TRUE(mutex.lock());
    ASSERT_TRUE(mutex.lock());
    auto tryFromOther = [&] { return std::async(std::launch::async, [&] {
                                  const bool got = mutex.tryLock();
                                  // A successful try must be undone, or the mutex would stay held
                                  // by a thread that has ended.
                                  if (got)
                                      mutex.unlock();
                                  return got;
                              }).get(); };
    EXPECT_FALSE(tryFromOther());
    mutex.unlock();
    // Two locks need two unlocks: after the first, the count is still one.
    EXPECT_FALSE(tryFromOther());
    mutex.unlock();
    EXPECT_TRUE(tryFromOther());
}

TEST(LockGuard, ReleasesOnException)
{
    thread::Mutex mutex(false);
    try {
        thread::LockGuard guard(mutex);
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = mutex.tryLock();
                    if (got)
                        mutex.unlock();
                    return got;
                }).get());
}
