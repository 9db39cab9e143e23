// A data file of whole tables on a real file: appending and reading by time
// range in batches. What full disks and killed writers leave behind is
// tested through the storage, which trims and counts the tables.
#include "session/tablefile.h"

#include "support/storagetestsupport.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using namespace storage_test;

class TableFileFixture : public ::testing::Test
{
protected:
    bool open(QFile& file, const QString& name)
    {
        file.setFileName(root.path() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    nivra_test::TempRoot root;
};

} // namespace

TEST_F(TableFileFixture, RangeReadsInBatches)
{
    session::TrendTableFile trend;
    ASSERT_TRUE(open(trend.file(), "trend.bin"));
    for (int k = 0; k < 1000; ++k)
        ASSERT_TRUE(trend.append(session::toTrendTable(trendRecord(k))));

    QList<kova::KOVA_TREND_ENERGY> batch;
    bool more = false;
    ASSERT_TRUE(trend.readFirst(kovaTime(0), kovaTime(60000), batch, more));
    EXPECT_EQ(batch.size(), 512);
    EXPECT_TRUE(more);
    ASSERT_TRUE(trend.readMore(kovaTime(60000), batch, more));
    EXPECT_EQ(batch.size(), 488);
    EXPECT_FALSE(more);
    EXPECT_EQ(recordIndex(batch.first()), 512);
    EXPECT_EQ(recordIndex(batch.last()), 999);

    struct Case
    {
        qint64 from;
        qint64 to;
        bool found;
        int first;
        int last;
    };
    const Case cases[] = {
        {600, 1200, true, 9, 19}, // ends equal to both bounds
        {601, 1259, true, 10, 19}, // record 20 ends after the upper bound
        {0, 59, false, 0, 0}, // before the first record's end
        {60001, 70000, false, 0, 0}, // after the last record
        {59940, 60000, true, 998, 999},
    };
    for (const Case& c : cases) {
        const bool found = trend.readFirst(kovaTime(c.from), kovaTime(c.to), batch, more);
        EXPECT_EQ(found, c.found) << c.from;
        if (!c.found) {
            EXPECT_TRUE(batch.isEmpty());
            continue;
        }
        ASSERT_FALSE(batch.isEmpty());
        EXPECT_EQ(recordIndex(batch.first()), c.first) << c.from;
        EXPECT_EQ(recordIndex(batch.last()), c.last) << c.from;
        EXPECT_FALSE(more);
    }
    session::DemandTableFile demandFile;
    ASSERT_TRUE(open(demandFile.file(), "demand.bin"));
    QList<kova::KOVA_DEMAND_ENERGY> demand;
    EXPECT_FALSE(demandFile.readFirst(kovaTime(0), kovaTime(60000), demand, more));
}
