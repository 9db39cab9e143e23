// The asynchronous file appender seen through its file: overflow report,
// size roll-over, and odd cache sizes.
#include "support/childprocess.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using nivra_test::ChildProcess;
using nivra_test::TempRoot;

namespace {

QString runProbe(const TempRoot& root, const QStringList& env, const QStringList& args, int* exitCode = nullptr)
{
    ChildProcess probe;
    QStringList full{QStringLiteral("LOG4CPLUS_LOGGERS"), QStringLiteral("LOG4CPLUS_APPENDER=FILE"),
                     QStringLiteral("LOG4CPLUS_FILE_DIR=%1").arg(root(QStringLiteral("/logs")))};
    full << env;
    EXPECT_TRUE(probe.start(QStringLiteral("tests/shared/programs/logprobe"), args, full));
    EXPECT_TRUE(probe.waitForExit());
    if (exitCode)
        *exitCode = probe.exitCode();
    return QString::fromUtf8(root.readFile(QStringLiteral("/logs/logprobe.log")));
}

} // namespace

TEST(AsyncRollingFileAppender, OverflowDropsOldestAndReportsCount)
{
    TempRoot root;
    // One line first and a pause, so the commit thread has surely run once;
    // then a burst far beyond the cache before the next (long) period.
    const QString file = runProbe(root,
                                  {QStringLiteral("LOG4CPLUS_FILE_CACHE_SIZE=5"),
                                   QStringLiteral("LOG4CPLUS_FILE_COMMIT_PERIOD_MSEC=60000")},
                                  {"probe", "INFO", "1", "first", "sleep", "300", "probe", "INFO", "12", "burst"});
    const QRegularExpression warning(QStringLiteral(
        "--- WARNING: Log messages overflowed the cache! Lost (\\d+) messages before the next message. ---\\n"));
    const auto match = warning.match(file);
    ASSERT_TRUE(match.hasMatch()) << file.toStdString();
    const int lost = match.captured(1).toInt();
    EXPECT_TRUE(lost == 7 || lost == 8) << lost;
    // The five newest lines follow, in order.
    const QStringList after = file.mid(match.capturedEnd()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(after.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(after[i].endsWith(QStringLiteral("burst %1").arg(7 + i))) << after[i].toStdString();
}

TEST(AsyncRollingFileAppender, RollsOverAtMaximumSize)
{
    TempRoot root;
    const QString file = runProbe(root, {QStringLiteral("LOG4CPLUS_FILE_SIZE=4000")},
                                  {"probe", "INFO", "200", "a line that fills the file a little faster"});
    const QString backup = QString::fromUtf8(root.readFile(QStringLiteral("/logs/logprobe.log.1")));
    ASSERT_FALSE(backup.isEmpty());
    // The line that crossed the limit ends the old file; nothing is cut.
    EXPECT_TRUE(backup.endsWith(QLatin1Char('\n')));
    EXPECT_GT(backup.size(), 4000);
    EXPECT_LT(backup.size(), 4000 + 400);
    // The last line is the newest of the two files together: it may be the
    // one that rolled the file over.
    EXPECT_TRUE((backup + file).endsWith(QLatin1String("faster 199\n"))) << (backup + file).right(200).toStdString();
}

// Sizes with a unit: "kb" in any case is KiB, and only the digits before a
// point count ("1.5MB" is one MiB).
TEST(AsyncRollingFileAppender, SizeTextsWithUnits)
{
    const struct
    {
        const char* text;
        int bytes;
        const char* lines;
    } cases[] = {{"3kb", 3072, "100"}, {"1.5MB", 1048576, "9000"}};
    for (const auto& c : cases) {
        TempRoot root;
        runProbe(root,
                 {QStringLiteral("LOG4CPLUS_FILE_SIZE=%1").arg(QLatin1String(c.text)),
                  QStringLiteral("LOG4CPLUS_FILE_CACHE_SIZE=20000")},
                 {"probe", "INFO", c.lines, "a line that fills the file a little faster"});
        const int backup = root.readFile(QStringLiteral("/logs/logprobe.log.1")).size();
        EXPECT_GT(backup, c.bytes) << c.text;
        EXPECT_LT(backup, c.bytes + 400) << c.text;
    }
}

TEST(AsyncRollingFileAppender, UnusableCacheSizeFallsBackToDefault)
{
    for (const char* size : {"0", "-3", "lots"}) {
        TempRoot root;
        int exitCode = -1;
        const QString file = runProbe(root, {QStringLiteral("LOG4CPLUS_FILE_CACHE_SIZE=%1").arg(QLatin1String(size))},
                                      {"probe", "INFO", "10", "kept"}, &exitCode);
        EXPECT_EQ(exitCode, 0) << size;
        EXPECT_TRUE(file.contains(QLatin1String("kept 9"))) << size;
        EXPECT_FALSE(file.contains(QLatin1String("overflowed"))) << size;
    }
}
