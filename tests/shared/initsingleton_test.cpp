/*
 * Checks two singleton bases: one whose instance is created and reset by explicit calls, and one
 * that builds it on the first getInstance(). The helper classes note in static members how often
 * they were built or destroyed and what getInstance() returned meanwhile. These members outlive a
 * case, so the cases compare against a count taken at their start. A case that creates an instance
 * in this process also resets it, because the lifecycle case expects to begin with none.
 */
#include "shared/initsingleton.h"
#include "shared/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class Counted : public shared::InitSingletonT<Counted>
{
public:
    Counted()
    {
        ++constructed;
        // Asked from inside the constructor, the lookup must give null and not an object that is
        // only half built.
        seenDuringConstruction = getInstance();
    }
    ~Counted() override
    {
        ++destroyed;
        seenDuringDestruction = getInstance();
        // The exit case matches this line in the child's error output; the number shows that the
        // destructor ran once.
        std::fprintf(stderr, "destroyed %d\n", destroyed);
    }
    static int constructed;
    static int destroyed;
    static Counted* seenDuringConstruction;
    static Counted* seenDuringDestruction;
};
int Counted::constructed = 0;
int Counted::destroyed = 0;
// Address 1 is a marker and is never dereferenced. Being neither null nor a real object, it shows
// that a null found later was stored by the constructor.
Counted* Counted::seenDuringConstruction = reinterpret_cast<Counted*>(1);
Counted* Counted::seenDuringDestruction = reinterpret_cast<Counted*>(1);

class Throwing : public shared::InitSingletonT<Throwing>
{
public:
    Throwing() { throw std::runtime_error("no"); }
};

class Lazy : public shared::SingletonT<Lazy>
{
public:
    // Atomic because a broken singleton could run this constructor in several threads at once, and
    // the count must still be right.
    Lazy() { ++constructed; }
    static std::atomic<int> constructed;
};
std::atomic<int> Lazy::constructed{0};

} // namespace

TEST(InitSingleton, LifecycleCreateLookupReset)
{
    EXPECT_EQ(Counted::getInstance(), nullptr);
    // Counted over the whole program, also when it runs repeated.
    const int destroyedBefore = Counted::destroyed;
    Counted* created = Counted::createInstance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Counted::seenDuringConstruction, nullptr);
    EXPECT_EQ(Counted::getInstance(), created);
    EXPECT_EQ(Counted::getInstance(), created);
    Counted::reset();
    EXPECT_EQ(Counted::getInstance(), nullptr);
    EXPECT_EQ(Counted::destroyed, destroyedBefore + 1);
    EXPECT_EQ(Counted::seenDuringDestruction, nullptr);
}

TEST(InitSingleton, CreatingAgainReleasesThePreviousInstanceFirst)
{
    // Under AddressSanitizer a previous instance left behind shows as a leak.
    const int destroyedBefore = Counted::destroyed;
    Counted::createInstance();
    Counted* second = Counted::createInstance();
    // Two were created but only one destroyed: the second is still alive until the reset below.
    EXPECT_EQ(Counted::destroyed, destroyedBefore + 1);
    // The old one was gone before the new one was built.
    EXPECT_EQ(Counted::seenDuringConstruction, nullptr);
    EXPECT_EQ(Counted::getInstance(), second);
    Counted::reset();
    EXPECT_EQ(Counted::destroyed, destroyedBefore + 2);
}

TEST(InitSingleton, LocalObjectDoesNotClearTheInstance)
{
    Counted* created = Counted::createInstance();
    {
        // Built directly, not through createInstance(), so its destructor must leave the
        // registered instance alone.
        Counted local;
    }
    EXPECT_EQ(Counted::getInstance(), created);
    Counted::reset();
}

TEST(InitSingleton, ThrowingConstructorLeavesNoInstanceAndFreeLock)
{
    EXPECT_THROW(Throwing::createInstance(), std::runtime_error);
    EXPECT_EQ(Throwing::getInstance(), nullptr);
    // Tried from another thread, because a recursive lock would let the thread that still holds it
    // in again and hide the error.
    std::thread other([] { EXPECT_TRUE(Throwing::getClassLock().tryLock()); Throwing::getClassLock().unlock(); });
    other.join();
}

TEST(InitSingleton, InstanceAliveAtExitIsDestroyedOnce)
{
    // In a child so the exit path itself is what runs.
    EXPECT_EXIT(
        {
            Counted::destroyed = 0;
            Counted::createInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^destroyed 1\n$");
}

TEST(Singleton, ConcurrentFirstCallsConstructOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes only its own element and nothing is
    // reallocated meanwhile.
    std::vector<Lazy*> seen(8);
    std::vector<thread::Lockable*> locks(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // The lock is asked for before the instance, so its first use is also contested by the
            // threads.
            locks[i] = &Lazy::getClassLock();
            seen[i] = Lazy::getInstance();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Lazy::constructed.load(), 1);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(locks[i], locks[0]);
    }
}
