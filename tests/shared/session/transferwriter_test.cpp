// The PC data-transfer stream of a stored session: what ends it early. The
// whole stream of a session is tested through the storage.
#include "session/transferwriter.h"

#include "session/idatasink.h"
#include "session/sessionstructures.h"
#include "support/logcapture.h"
#include "support/storagetestsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

using namespace storage_test;

namespace {
constexpr int TREND = int(sizeof(session::TREND_TABLE));
} // namespace

TEST(TransferWriter, StopsAtATooShortTable)
{
    QByteArray bytes;
    const session::TREND_TABLE table = session::toTrendTable(trendRecord(0));
    bytes.append(reinterpret_cast<const char*>(&table), sizeof(table));
    bytes.append(QByteArray("\x40\x00\x08\x00\0\0\0\0\0\0\0\0", 12));
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    CollectingSink sink;
    session::COPY_INFO info{};
    nivra_test::LogCapture log;
    EXPECT_FALSE(session::TransferWriter::transferTables("test", device, sink, info, kovaTime(0)));
    EXPECT_EQ(sink.tables.size(), 1);
    EXPECT_EQ(info.byteCount, uint32_t(TREND));
    EXPECT_EQ(info.lastTableBegin, kovaTime(0));
    EXPECT_TRUE(log.contains("Wrong PALDO protocol, size of the table must be at least 12 bytes."));
}
