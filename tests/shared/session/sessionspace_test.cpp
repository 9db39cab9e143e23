// The space of the data partition as sessions see it, on a relocated root
// whose free space the tests set.
#include "session/sessionspace.h"

#include "nivra/common.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdlib>

namespace {

constexpr size_t MiB = 1048576;

// The free space is passed as decimal text in an environment variable, so each test sets the
// figure without filling a disk. Log files are real ones below the temporary root.
class SpaceFixture : public ::testing::Test
{
protected:
    void setFree(qulonglong bytes) { room.set(QByteArray::number(bytes).constData()); }
    nivra_test::TempRoot root;
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES"};
};

} // namespace

TEST_F(SpaceFixture, LargestConfigurationAndFixedSessionSize)
{
    // 136 + 176 + 916 raw bytes, energy cost 8, timing 36, description
    // 4 + 2 x 127, name 4 + 2 x 31.
    EXPECT_EQ(session::SessionSpace::getMaxConfigSize(), size_t(1596));
    EXPECT_EQ(session::SessionSpace::getFixedSessionSize(), size_t(1596 + 15252));
}

TEST_F(SpaceFixture, RequiredSpaceAndLongestDuration)
{
    const size_t fixed = session::SessionSpace::getFixedSessionSize();
    // An hour holds 12 demand records of 104 bytes and 60 trend records of 680 bytes. An interval
    // of 0 means that kind is not recorded and must not be divided by.
    EXPECT_EQ(session::SessionSpace::getRequiredSpace(3600, 60, 300), fixed + 12 * 104 + 60 * 680);
    EXPECT_EQ(session::SessionSpace::getRequiredSpace(3600, 0, 0), fixed);

    struct Case
    {
        size_t free;
        size_t trend;
        size_t demand;
        size_t seconds;
    };
    // The duration is a whole multiple of both intervals. 35040 bytes hold 50 trend and 10 demand
    // records, 3000 s; one byte less costs a full 300 s step. No recording at all gives 0, and so
    // does less space than the fixed size, where an unsigned difference would wrap.
    const Case cases[] = {
        {fixed + 35040, 60, 300, 3000},
        {fixed + 35039, 60, 300, 2700},
        {fixed + 35040, 0, 0, 0},
        {fixed - 1, 60, 300, 0},
        {fixed + 6800, 10, 0, 100},
        {fixed + 1040, 0, 60, 600},
        {fixed + 2 * (4 * 680 + 3 * 104), 45, 60, 360}, // lcm 180
    };
    for (const Case& c : cases)
        EXPECT_EQ(session::SessionSpace::getMaxDuration(c.free, c.trend, c.demand), c.seconds)
            << c.free - fixed << " " << c.trend << "/" << c.demand;
}

TEST_F(SpaceFixture, ReservesForLogsAndSafetyMargin)
{
    size_t used = 0;
    size_t available = 0;
    // 10 MiB are kept for logs and 2 MiB as margin. Less free space than that must give 0, not
    // wrap around.
    setFree(10 * MiB);
    ASSERT_TRUE(session::SessionSpace::getStorageInfo(used, available));
    EXPECT_EQ(available, size_t(0));

    setFree(20 * MiB);
    ASSERT_TRUE(session::SessionSpace::getStorageInfo(used, available));
    EXPECT_EQ(available, 20 * MiB - 10 * MiB - 2 * MiB);

    // Logs already using 3 MiB shrink the reserve by as much.
    root.writeFile(nivra::Common::LOG_DIR + "a.log", QByteArray(3 * MiB, 'x'));
    ASSERT_TRUE(session::SessionSpace::getStorageInfo(used, available));
    EXPECT_EQ(available, 20 * MiB - 7 * MiB - 2 * MiB);
    // Exactly the available 11 MiB still fits; one byte more does not.
    EXPECT_TRUE(session::SessionSpace::isAvailableSpaceFor(11 * MiB));
    EXPECT_FALSE(session::SessionSpace::isAvailableSpaceFor(11 * MiB + 1));

    // More logs than the reserve: only the safety margin stays.
    QFile big(root(nivra::Common::LOG_DIR + "b.log"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Setting the length is enough to make the logs count as 12 MiB. That exceeds the reserve,
    // which must stop at zero instead of adding space.
    ASSERT_TRUE(big.resize(qint64(9 * MiB)));
    big.close();
    ASSERT_TRUE(session::SessionSpace::getStorageInfo(used, available));
    EXPECT_EQ(available, 20 * MiB - 2 * MiB);
}

TEST_F(SpaceFixture, UnreadablePartitionMeansNoSpace)
{
    // The override can also simulate a failed query; even a single byte is then refused.
    room.set("fail");
    size_t used = 0;
    size_t available = 0;
    EXPECT_FALSE(session::SessionSpace::getStorageInfo(used, available));
    EXPECT_FALSE(session::SessionSpace::isAvailableSpaceFor(1));

    // Without the override the relocated data directory's real figures count.
    room.set(nullptr);
    EXPECT_TRUE(session::SessionSpace::getStorageInfo(used, available));
    EXPECT_TRUE(session::SessionSpace::remount());
}
