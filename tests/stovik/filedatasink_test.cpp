/*
 * The tests write blocks through `stovik::FileDataSink` into a file below a temporary root and
 * read the file back. The first group follows the transfer state, which decides whether a block is
 * accepted. The rest cover the header repair, which copies three fields from the last 64 bytes of
 * the file into its first 32 while the sink is still open.
 */
#include "stovik/filedatasink.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds 64 bytes with the type at 0, the length at 2, the first stamp at 4 to 11 (0x14 to 0x1B),
// the total at 16 to 19 and the second stamp at 20 to 27 (0x54 to 0x5B). The distinct values
// reveal a field copied from the wrong offset.
QByteArray finTable(uint16_t type = 49, uint16_t length = 64)
{
    QByteArray fin(64, '\0');
    std::memcpy(fin.data(), &type, 2);
    std::memcpy(fin.data() + 2, &length, 2);
    for (int i = 4; i < 12; ++i)
        fin[i] = char(0x10 + i); // first stamp
    const uint32_t total = 0x01020304;
    std::memcpy(fin.data() + 16, &total, 4);
    for (int i = 20; i < 28; ++i)
        fin[i] = char(0x40 + i); // second stamp
    return fin;
}

// Bytes 4 to 7 hold 0xFF and bytes 8 to 23 hold zero until the repair overwrites them; bytes 0 to
// 3 and 24 to 31 must come through unchanged.
QByteArray streamingHeader()
{
    QByteArray header(32, '\0');
    header[0] = char(0x0B);
    header[1] = char(0xBA);
    header[2] = 20;
    std::memset(header.data() + 4, 0xFF, 4);
    header[24] = 'x'; // bytes 24 to 31 stay
    return header;
}

// Member order matters: `path` is computed from `root`, so `root` has to be declared first.
// Destruction runs in reverse, so the sink goes before the log capture and the directory.
struct Fixture
{
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    QString path = root("/stick/LS.001.qmx");
    stovik::FileDataSink sink{QStringLiteral("USB Stick Copy")};
    // Writing this file makes the `/stick` directory exist, without which opening the sink would
    // fail.
    Fixture() { root.writeFile(QStringLiteral("/stick/.keep"), QByteArray()); }
    bool write(const QByteArray& bytes) { return sink.transfer(bytes.constData(), size_t(bytes.size())); }
    QByteArray content() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
};

TEST(FileDataSink, RefusesBlocksWhileCancelledOrFailedAndResumesWhenOk)
{
    Fixture f;
    ASSERT_TRUE(f.sink.open(f.path));
    EXPECT_TRUE(f.write(QByteArray()));
    EXPECT_TRUE(f.write("ab"));
    f.sink.cancelTransfer();
    EXPECT_EQ(f.sink.getTransferState(), session::TRANSFER_CANCELED);
    EXPECT_FALSE(f.write("cd"));
    f.sink.setTransferState(session::TRANSFER_FAILED);
    EXPECT_FALSE(f.write("ef"));
    f.sink.setTransferState(session::TRANSFER_OK);
    EXPECT_TRUE(f.write("gh"));
    EXPECT_EQ(f.content(), QByteArray("abgh"));
    // Each refused block logs the state that refused it: "cd" gives the cancelled line and "ef"
    // the failed one, once each.
    EXPECT_EQ(f.log.count("file_data_sink_logger", "INFO", "Transfer canceled!"), 1);
    EXPECT_EQ(f.log.count("file_data_sink_logger", "INFO", "Transfer failed!"), 1);

    // Opening again empties the file; the state carries over.
    f.sink.cancelTransfer();
    ASSERT_TRUE(f.sink.open(f.path));
    EXPECT_EQ(f.content(), QByteArray());
    EXPECT_EQ(f.sink.getTransferState(), session::TRANSFER_CANCELED);
    f.sink.deleteFile();
    EXPECT_FALSE(QFile::exists(f.path));

    EXPECT_FALSE(f.sink.open(f.root("/no/such/dir/x.qmx")));
    EXPECT_TRUE(f.log.contains("Failed to open " + f.root("/no/such/dir/x.qmx").toStdString() + " file."));
}

TEST(FileDataSink, SinkIdIsTheUtf8OfTheOwner)
{
    stovik::FileDataSink sink(QStringLiteral("Kopie \u00fc"));
    // U+00FC is the two bytes 0xC3 0xBC in UTF-8.
    EXPECT_STREQ(sink.getSinkId(), "Kopie \xc3\xbc");
}

TEST(FileDataSink, HeaderTakesTheFinTablesLengthAndStampsOnly)
{
    const QByteArray body(100, 'b');
    Fixture f;
    ASSERT_TRUE(f.sink.open(f.path));
    ASSERT_TRUE(f.write(streamingHeader()) && f.write(body) && f.write(finTable()));
    ASSERT_TRUE(f.sink.endsWithFinTable());
    ASSERT_TRUE(f.sink.adjustHeaderData());
    f.sink.close();

    const QByteArray fin = finTable();
    QByteArray expected = streamingHeader();
    // Header bytes 4 to 7 come from table bytes 16 to 19, 8 to 15 from 4 to 11, and 16 to 23 from
    // 20 to 27. Each replacement keeps the length, so the body does not move.
    expected.replace(4, 4, fin.mid(16, 4));
    expected.replace(8, 8, fin.mid(4, 8));
    expected.replace(16, 8, fin.mid(20, 8));
    EXPECT_EQ(f.content(), expected + body + fin);
}

// The header repair takes the last 64 bytes for the FIN table whatever they
// hold; only a file too short for one stays unchanged. Telling a reply that
// stopped early is endsWithFinTable's.
TEST(FileDataSink, TheRepairTakesTheLast64BytesWhateverTheyHold)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        bool endsWithFin;
        bool repaired;
    };
    const QByteArray body(40, 'b');
    // The third case is 32 + 40 + 64 = 136 bytes, so the repair reads from offset 72. Its type of
    // 17 makes `endsWithFinTable` false, yet the header is still rewritten. The first two cases,
    // 63 and 32 bytes long, fall short of 64 and are refused.
    const Case cases[] = {
        {"shorter than a FIN table", QByteArray(63, 'x'), false, false},
        {"a negative reply alone", streamingHeader(), false, false},
        {"last bytes of another table", streamingHeader() + body + finTable(17, 64), false, true},
        {"wrong length", streamingHeader() + body + finTable(49, 12), false, true},
        {"a FIN table", streamingHeader() + body + finTable(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.sink.open(f.path));
        ASSERT_TRUE(f.write(c.content));
        EXPECT_EQ(f.sink.endsWithFinTable(), c.endsWithFin);
        EXPECT_EQ(f.sink.adjustHeaderData(), c.repaired);
        f.sink.close();
        QByteArray expected = c.content;
        if (c.repaired) {
            const QByteArray fin = c.content.right(64);
            expected.replace(4, 4, fin.mid(16, 4));
            expected.replace(8, 8, fin.mid(4, 8));
            expected.replace(16, 8, fin.mid(20, 8));
        } else {
            EXPECT_TRUE(f.log.contains("Failed to seek to the end of the file")) << f.log.dump();
        }
        EXPECT_EQ(f.content(), expected);
    }
}

} // namespace
