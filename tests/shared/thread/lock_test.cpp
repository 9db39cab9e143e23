/*
 * Checks the class-wide lock value in two ways: a probe process shows what it is at start under
 * different environments, and a test in this process shows that the setter hands back the previous
 * value.
 */
#include "thread/lock.h"

#include "support/childprocess.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

namespace {

// The expected text holds three numbers: the value at start, what storing 0 replaced, and the
// value read afterwards. With GDB set, 0 is stored but reads as 31536000, which is 365 * 86400
// seconds; the setter returns the raw 0.
struct LockCase {
    const char* name;
    const char* environment;
    const char* expected;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}

// The value is fixed when the process starts, so each case is a fresh one.
class LockValue : public ::testing::TestWithParam<LockCase>
{
};

TEST_P(LockValue, FollowsGdbAtStartAndReadsZeroAsAYear)
{
    nivra_test::TempRoot root;
    nivra_test::ChildProcess probe;
    ASSERT_TRUE(probe.start(QStringLiteral("tests/shared/thread/lockprobe"), {},
                            {QString::fromLatin1(GetParam().environment)}));
    ASSERT_TRUE(probe.waitForExit());
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.output(), QByteArray(GetParam().expected) + '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LockValue,
    ::testing::Values(LockCase{"WithoutGdb", "GDB", "15 15 31536000"},
                      LockCase{"WithGdb", "GDB=1", "31536000 0 31536000"},
                      LockCase{"WithGdbEmpty", "GDB=", "31536000 0 31536000"}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(Lock, SetterReturnsTheValueItReplaces)
{
    const int original = thread::Lock::setClassValue(42);
    EXPECT_EQ(thread::Lock::setClassValue(7), 42);
    EXPECT_EQ(thread::Lock::getClassValue(), 7);
    // The value is shared by the whole process, so the one found at the beginning is put back.
    thread::Lock::setClassValue(original);
}
