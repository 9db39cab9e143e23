// Version records below a fresh root, read into version tables.
#include "paldo/versiontable.h"

#include "support/logcapture.h"
#include "support/temproot.h"
#include "system/versioninfo.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionTable, ReadsTheVersionLineOfARecord)
{
    // The major number goes into the upper 16 bits and the minor into the lower, so 2.17 gives
    // 0x00020011. What follows the minor number is kept as text.
    struct Case
    {
        const char* line; // nullptr: no record
        uint32_t version;
        const char* text;
        bool logged; // "Failed to match version string: "
    };
    const Case cases[] = {
        {"T4719_1.3", 0x00010003, "", false},
        {"1.3rc2", 0x00010003, "rc2", false},
        {"2.17.4-12-gabc123f-dirty", 0x00020011, ".4-12-gabc123f-dirty", false},
        {"V1.3", 0, "", true}, // a prefix needs an underscore
        {"1.3-dirty", 0, "", true},
        {nullptr, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no record");
        // A new root for each case keeps the record of the previous one from being found, which
        // the case without a record relies on.
        nivra_test::TempRoot root;
        nivra_test::LogCapture log;
        if (c.line) {
            ASSERT_TRUE(nivra_system::VersionInfo::writeVersionInfo(
                QStringLiteral("platform"), {QStringLiteral("Platform"), QString::fromLatin1(c.line)}));
        }
        const paldo::VersionTable table("platform", paldo::ALDO_TTYP_VER_PLATFORM);
        EXPECT_EQ(paldo::ALDO_TTYP_VER_PLATFORM, table.table().header.type);
        EXPECT_EQ(c.version, table.table().version);
        EXPECT_EQ(QByteArray(c.text), table.text());
        // The length covers 16 fixed bytes plus the text without a terminator: "rc2" gives 19.
        EXPECT_EQ(16 + qstrlen(c.text), table.table().header.length);
        // A missing record and an unmatched line both give version 0 and no text; only the
        // unmatched line is logged, exactly once.
        EXPECT_EQ(c.logged ? 1 : 0,
                  log.count("PALDO_logger", "ERROR", QStringLiteral("Failed to match version string: ") + c.line));
    }
}

// Each half is judged separately: "1" keeps its major number and gets FFFF only for the missing
// minor.
TEST(VersionTable, UnreadableNumbersCountAsFFFF)
{
    EXPECT_EQ(0x00010003u, paldo::VersionTable::versionStringToNumber(QStringLiteral("1 3")));
    EXPECT_EQ(0x0001FFFFu, paldo::VersionTable::versionStringToNumber(QStringLiteral("1")));
    EXPECT_EQ(0xFFFFFFFFu, paldo::VersionTable::versionStringToNumber(QStringLiteral("x y")));
}

} // namespace
