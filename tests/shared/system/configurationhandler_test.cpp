// The configuration file: its exact image, reload, and the defaults that
// callers keep when the file is missing, cut short or damaged.
#include "system/configurationhandler.h"

#include "support/filesizelimit.h"
#include "support/recordimage.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

using nivra_test::imageOf;

using namespace nivra_system;
using nivra_test::TempRoot;

namespace {

// The path as the instrument knows it. The handler and root.readFile() both take it as it stands
// and look below the temporary root, while plain Qt file calls need root(PATH).
const QString PATH = QStringLiteral("/var/lib/nivra/config.d/status-manager.config");

// Starts from the defaults, so the fields not set here hold known values. Language 42 replaces the
// default 31, and the 123 ms of the backup time show whether milliseconds survive the file.
CONFIGURATION changedConfiguration()
{
    CONFIGURATION configuration;
    setDefaultConfiguration(configuration);
    configuration.dspConfig.topology = 9;
    configuration.dspConfig.nominalVoltage = 230.0f;
    configuration.instrumentConfig.language = 42;
    configuration.instrumentConfig.languageSelected = 1;
    configuration.backupTime = QDateTime(QDate(2016, 2, 29), QTime(15, 44, 48, 123), Qt::UTC);
    return configuration;
}

// Leaves out dspRecoveryFlag, which is not part of the file: a load keeps the value the caller
// had. The records are compared as byte images, so a difference in any field counts.
void expectSameStoredParts(const CONFIGURATION& a, const CONFIGURATION& b)
{
    EXPECT_EQ(imageOf(a.dspConfig), imageOf(b.dspConfig));
    EXPECT_EQ(imageOf(a.instrumentConfig), imageOf(b.instrumentConfig));
    EXPECT_EQ(a.backupTime, b.backupTime);
}

} // namespace

TEST(ConfigurationHandler, DefaultsAndPath)
{
    // Starting from a record that already differs, with its flag set, shows that the defaults
    // really overwrite old values.
    CONFIGURATION configuration = changedConfiguration();
    configuration.dspRecoveryFlag = true;
    setDefaultConfiguration(configuration);
    EXPECT_EQ(imageOf(configuration.dspConfig), imageOf(kova::DEFAULT_DSP_CONFIG));
    EXPECT_EQ(imageOf(configuration.instrumentConfig), imageOf(DEFAULT_INSTRUMENT_CONFIG));
    EXPECT_EQ(configuration.backupTime, QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(configuration.dspRecoveryFlag);
    EXPECT_EQ(ConfigurationHandler::defaultPath(), PATH);

    // The stamp must lie between two readings of the clock. Both bounds are inclusive, since all
    // three readings can fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    setConfigurationTimestamp(configuration);
    EXPECT_GE(configuration.backupTime, before);
    EXPECT_LE(configuration.backupTime, QDateTime::currentDateTimeUtc());
    // QDateTime compares instants, so a stamp kept in local time would pass both bounds above; the
    // time spec needs its own check.
    EXPECT_EQ(configuration.backupTime.timeSpec(), Qt::UTC);
}

TEST(ConfigurationHandler, SavedImageAndReload)
{
    TempRoot root;
    CONFIGURATION defaults;
    setDefaultConfiguration(defaults);
    ASSERT_TRUE(ConfigurationHandler::saveConfiguration(PATH, defaults));
    const QByteArray image = root.readFile(PATH);
    // 12 bytes of header, 916 of instrument configuration, 136 of DSP configuration and 9 of date
    // and time: the parts start at offsets 0, 12, 928 and 1064.
    ASSERT_EQ(image.size(), 1073);
    // Three big-endian 32-bit words: the magic 0xBABE, the format 16 and the stream version 12.
    // The length is given because the literal contains zero bytes, which would otherwise end it.
    EXPECT_EQ(image.left(12), QByteArray("\x00\x00\xBA\xBE\x00\x00\x00\x10\x00\x00\x00\x0C", 12));
    EXPECT_EQ(image.mid(12, 916), imageOf(DEFAULT_INSTRUMENT_CONFIG));
    EXPECT_EQ(image.mid(928, 136), imageOf(kova::DEFAULT_DSP_CONFIG));
    // 2012-01-01 is Julian day 2455928, midnight, and the stream's code of UTC.
    EXPECT_EQ(image.mid(1064), QByteArray("\x00\x25\x79\x78\x00\x00\x00\x00\x02", 9));

    const CONFIGURATION changed = changedConfiguration();
    // Saving over an existing file must replace it; appending would give 2146 bytes.
    ASSERT_TRUE(ConfigurationHandler::saveConfiguration(PATH, changed));
    EXPECT_EQ(root.readFile(PATH).size(), 1073);
    CONFIGURATION loaded;
    setDefaultConfiguration(loaded);
    loaded.dspRecoveryFlag = true;
    ASSERT_TRUE(ConfigurationHandler::loadConfiguration(PATH, loaded));
    expectSameStoredParts(loaded, changed);
    EXPECT_TRUE(loaded.dspRecoveryFlag);
    // The caller may hand in the path already relocated below the root.
    CONFIGURATION again;
    setDefaultConfiguration(again);
    ASSERT_TRUE(ConfigurationHandler::loadConfiguration(root(PATH), again));
    expectSameStoredParts(again, changed);
}

// The valid image holds values that differ from the defaults, and each load starts from defaults.
// A reader that applied the instrument part before it failed in the DSP part or the date would
// therefore be caught.
TEST(ConfigurationHandler, BrokenFilesAreNeverHalfApplied)
{
    TempRoot root;
    const CONFIGURATION saved = changedConfiguration();
    ASSERT_TRUE(ConfigurationHandler::saveConfiguration(PATH, saved));
    const QByteArray good = root.readFile(PATH);

    // Each of these three images changes the low byte of one header word: 12 becomes 13 at offset
    // 11, 0xBE becomes 0xBF at offset 3, and 16 becomes 15 at offset 7.
    QByteArray wrongStreamVersion = good;
    wrongStreamVersion[11] = 13;
    QByteArray wrongMagic = good;
    wrongMagic[3] = '\xBF';
    QByteArray wrongFormat = good;
    wrongFormat[7] = 15;
    QByteArray garbage(1073, '\0');
    // A fixed pattern of the right length, so only the content can be refused. It begins 11, 48,
    // 85, 122, which is not the magic.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 37 + 11);

    // The expected log text tells at which part the reader gave up. Cut at 500, 500 - 12 = 488
    // bytes are left for the instrument part; cut at 1000, 1000 - 928 = 72 are left for the DSP
    // part; at 1072 the date lacks its last byte.
    const struct {
        const char* name;
        QByteArray content;
        const char* log;
    } cases[] = {
        {"empty", QByteArray(), "Header of the configuration file"},
        {"header only", good.left(12), "\"buffer\", read bytes: 0, expected bytes: 916"},
        {"cut at 500", good.left(500), "\"buffer\", read bytes: 488, expected bytes: 916"},
        {"cut in the DSP part", good.left(1000),
         "\"KOVA_DSP_CONFIG\", read bytes: 72, expected bytes: 136"},
        {"cut in the date", good.left(1072), "could not be read"},
        {"stream version", wrongStreamVersion, "Header of the configuration file"},
        {"magic", wrongMagic, "Header of the configuration file"},
        {"format", wrongFormat, "Header of the configuration file"},
        {"garbage", garbage, "Header of the configuration file"},
    };
    for (const auto& c : cases) {
        root.writeFile(PATH, c.content);
        CONFIGURATION configuration;
        setDefaultConfiguration(configuration);
        // Googletest allows one capture of stdout at a time, so it must end in every round. The
        // check in between is an EXPECT, which does not leave the loop early.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ConfigurationHandler::loadConfiguration(PATH, configuration)) << c.name;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.log), std::string::npos) << c.name << ": " << output;
        CONFIGURATION defaults;
        setDefaultConfiguration(defaults);
        expectSameStoredParts(configuration, defaults);
    }
}

// A record saved before its first stamp (a null time) keeps everything the
// user set; only its clock backup is unknown.
TEST(ConfigurationHandler, UnstampedRecordLoads)
{
    TempRoot root;
    CONFIGURATION unstamped = changedConfiguration();
    unstamped.backupTime = QDateTime();
    ASSERT_TRUE(ConfigurationHandler::saveConfiguration(PATH, unstamped));
    // A null time takes the same 9 bytes as a valid one, so the size cannot tell an unstamped
    // record.
    EXPECT_EQ(root.readFile(PATH).size(), 1073);

    CONFIGURATION loaded;
    setDefaultConfiguration(loaded);
    ASSERT_TRUE(ConfigurationHandler::loadConfiguration(PATH, loaded));
    EXPECT_EQ(imageOf(loaded.dspConfig), imageOf(unstamped.dspConfig));
    EXPECT_EQ(imageOf(loaded.instrumentConfig), imageOf(unstamped.instrumentConfig));
    EXPECT_FALSE(loaded.backupTime.isValid());
}

TEST(ConfigurationHandler, MissingFileAndFailedSave)
{
    TempRoot root;
    // Not the defaults, so that a load which reset the record on a missing file would show.
    CONFIGURATION configuration = changedConfiguration();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConfigurationHandler::loadConfiguration(PATH, configuration));
    // A missing file is no fault and leaves no log line, unlike the damaged files above.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expectSameStoredParts(configuration, changedConfiguration());

    // The configuration directory is created on the first save.
    EXPECT_FALSE(QFileInfo::exists(root("/var/lib/nivra/config.d")));
    ASSERT_TRUE(ConfigurationHandler::saveConfiguration(PATH, configuration));

    // A save that cannot complete (here: the file may not grow past 100
    // bytes, which holds for root too) is a failure and leaves the old file.
    const QByteArray before = root.readFile(PATH);
    // Holds the defaults while the file holds the changed record, so the comparison below can tell
    // the old content from the new.
    CONFIGURATION other;
    setDefaultConfiguration(other);
    {
        // The image needs 1073 bytes, so writing must stop part way. The braces lift the limit
        // before the later file operations.
        nivra_test::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(ConfigurationHandler::saveConfiguration(PATH, other));
    }
    EXPECT_EQ(root.readFile(PATH), before);
    // The failed save must not leave a temporary file beside the configuration either.
    EXPECT_EQ(QDir(root("/var/lib/nivra/config.d")).entryList(QDir::Files), QStringList{"status-manager.config"});
    // A directory where the file belongs cannot be replaced either.
    const QByteArray current = root.readFile(PATH);
    const QString blocked = QStringLiteral("/var/lib/nivra/config.d/blocked");
    ASSERT_TRUE(QDir().mkpath(root(blocked)));
    EXPECT_FALSE(ConfigurationHandler::saveConfiguration(blocked, other));
    // Nor can a file whose directory is a regular file be written.
    root.writeFile(QStringLiteral("/var/lib/nivra/plain"), "x");
    EXPECT_FALSE(ConfigurationHandler::saveConfiguration(QStringLiteral("/var/lib/nivra/plain/status-manager.config"),
                                                         other));
    EXPECT_EQ(root.readFile(PATH), current);
}
