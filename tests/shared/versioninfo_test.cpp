/*
 * Writes version records below a temporary root and reads them back one by one, all together or
 * compared with a caller's list. Each test creates its TempRoot before the first VersionInfo call,
 * so that the device path resolves below it. A record is a text file named after its component,
 * with one entry per line.
 */
#include "system/versioninfo.h"

#include "support/filesizelimit.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using nivra_system::VersionInfo;
using nivra_test::TempRoot;

TEST(VersionInfo, WriteReadRoundTripAppendsToTheList)
{
    TempRoot root;
    const QStringList lines{"Meltra", "T4719_1.3", "Feb 29 2016 15:44:48", QString(40, QLatin1Char('a'))};
    ASSERT_TRUE(VersionInfo::writeVersionInfo("meltra", lines));
    EXPECT_EQ(root.readFile("/var/lib/nivra/versions/meltra.info"),
              QByteArray("Meltra\nT4719_1.3\nFeb 29 2016 15:44:48\n") + QByteArray(40, 'a') + "\n");
    // Filled beforehand to show that reading appends and keeps what the caller already has.
    QStringList read{"x", "y"};
    ASSERT_TRUE(VersionInfo::readVersionInfo("meltra", read));
    EXPECT_EQ(read, QStringList({"x", "y"}) + lines);
}

TEST(VersionInfo, MissingRecordsAndFallbacks)
{
    TempRoot root;
    QStringList lines;
    EXPECT_FALSE(VersionInfo::readVersionInfo("brisko", lines));
    EXPECT_EQ(VersionInfo::getPlatformVersionInfo(), QStringList({"Firmware", "?.?", " ", " "}));
    // The return value tells a missing record from a differing one; equal is not looked at here.
    bool equal = true;
    EXPECT_FALSE(VersionInfo::compareVersionInfo("brisko", lines, equal));
}

TEST(VersionInfo, AllRecordsSkipPlatformAndForeignFiles)
{
    TempRoot root;
    VersionInfo::writeVersionInfo("platform", {"Firmware", "2.0"});
    // Lacks the .info ending and so is no record.
    root.writeFile("/var/lib/nivra/versions/notes.txt", "x\n");
    EXPECT_TRUE(VersionInfo::getAllVersionInfos().isEmpty());
    VersionInfo::writeVersionInfo("vantel", {"GUI", "T4719_1.0"});
    VersionInfo::writeVersionInfo("webrin", {"Web", "T4719_1.0"});
    const QList<QStringList> all = VersionInfo::getAllVersionInfos();
    EXPECT_EQ(all.size(), 2);
    // Looked up by content, as the order of the records is not fixed here.
    EXPECT_TRUE(all.contains(QStringList({"GUI", "T4719_1.0"})));
    EXPECT_EQ(VersionInfo::getPlatformVersionInfo(), QStringList({"Firmware", "2.0"}));
}

TEST(VersionInfo, CompareIgnoresOrderAndSortsCallersList)
{
    TempRoot root;
    VersionInfo::writeVersionInfo("dsp", {"DSP Firmware", "T4719_2.1", "Jan  1 2016 00:00:00", "abc"});
    QStringList reversed{"abc", "Jan  1 2016 00:00:00", "T4719_2.1", "DSP Firmware"};
    bool equal = false;
    ASSERT_TRUE(VersionInfo::compareVersionInfo("dsp", reversed, equal));
    EXPECT_TRUE(equal);
    // Sorted by character code, so capitals come before "abc".
    EXPECT_EQ(reversed, QStringList({"DSP Firmware", "Jan  1 2016 00:00:00", "T4719_2.1", "abc"}));
    QStringList shorter{"DSP Firmware"};
    ASSERT_TRUE(VersionInfo::compareVersionInfo("dsp", shorter, equal));
    EXPECT_FALSE(equal);
}

TEST(VersionInfo, FailedWriteReportsFailureAndKeepsOldRecord)
{
    TempRoot root;
    ASSERT_TRUE(VersionInfo::writeVersionInfo("stovik", {"old"}));
    const QByteArray old = root.readFile("/var/lib/nivra/versions/stovik.info");
    {
        // One byte is less than the new record needs, so the write fails midway. The block lifts
        // the limit before the old record is checked.
        nivra_test::FileSizeLimit full(1);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(VersionInfo::writeVersionInfo("stovik", {"a new record longer than the old"}));
    }
    EXPECT_EQ(root.readFile("/var/lib/nivra/versions/stovik.info"), old);
    QStringList lines;
    ASSERT_TRUE(VersionInfo::readVersionInfo("stovik", lines));
    EXPECT_EQ(lines, QStringList{"old"});

    // A file where the directory should be makes every write fail.
    TempRoot other;
    other.writeFile("/var/lib/nivra/versions", "not a directory");
    EXPECT_FALSE(VersionInfo::writeVersionInfo("stovik", {"new"}));
}
