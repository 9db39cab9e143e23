// The asynchronous file appender seen through its file: bursts, a disk
// that fills up, size roll-over, and odd cache sizes.
#include "support/childprocess.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

using nivra_test::ChildProcess;
using nivra_test::TempRoot;

namespace {

QString runProbe(const TempRoot& root, const QStringList& env, const QStringList& args, int* exitCode = nullptr,
                 QByteArray* errors = nullptr, const QString& folder = QStringLiteral("/logs"))
{
    ChildProcess probe;
    QStringList full{QStringLiteral("LOG4CPLUS_LOGGERS"), QStringLiteral("LOG4CPLUS_APPENDER=FILE"),
                     QStringLiteral("LOG4CPLUS_FILE_DIR=%1").arg(root(folder))};
    full << env;
    EXPECT_TRUE(probe.start(QStringLiteral("tests/shared/programs/logprobe"), args, full));
    EXPECT_TRUE(probe.waitForExit());
    if (exitCode)
        *exitCode = probe.exitCode();
    if (errors)
        *errors = probe.errors();
    return QString::fromUtf8(root.readFile(folder + QStringLiteral("/logprobe.log")));
}

} // namespace

// A burst beyond the cache before the next (long) period: the logging
// thread writes the full cache itself instead of dropping lines.
TEST(AsyncRollingFileAppender, ABurstBeyondTheCacheLosesNoLine)
{
    TempRoot root;
    const QString file = runProbe(
        root,
        {QStringLiteral("LOG4CPLUS_FILE_CACHE_SIZE=5"), QStringLiteral("LOG4CPLUS_FILE_COMMIT_PERIOD_MSEC=60000")},
        {"probe", "INFO", "1", "first", "probe", "INFO", "12", "burst"});
    EXPECT_FALSE(file.contains(QLatin1String("WARNING"))) << file.toStdString();
    const QStringList lines = file.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral(" burst "));
    ASSERT_EQ(lines.size(), 12) << file.toStdString();
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("burst %1").arg(i))) << lines[i].toStdString();
}

// The disk fills up in the middle of a write and frees space later: the
// file goes on from its last whole line, and every line logged meanwhile is
// either in it or counted as lost, the newest kept.
TEST(AsyncRollingFileAppender, AFileThatCouldNotBeWrittenIsReopenedAndCountsWhatItLost)
{
    TempRoot root;
    // One line first and a pause, so the commit thread has surely run once;
    // from then on only a full cache and the exit write the file.
    const QString file = runProbe(
        root,
        {QStringLiteral("LOG4CPLUS_FILE_CACHE_SIZE=5"), QStringLiteral("LOG4CPLUS_FILE_COMMIT_PERIOD_MSEC=60000")},
        QStringLiteral("probe INFO 1 first sleep 300 probe INFO 7 before filelimit +30 "
                       "probe INFO 20 during filelimit off probe INFO 3 after")
            .split(QLatin1Char(' ')));
    const QRegularExpression warning(QStringLiteral(
        "--- WARNING: Writing the log file failed; it was reopened. ---\n"
        "--- WARNING: Log messages overflowed the cache! Lost (\\d+) messages before the next message. ---\\n"));
    const auto match = warning.match(file);
    ASSERT_TRUE(match.hasMatch()) << file.toStdString();
    const int lost = match.captured(1).toInt();

    // No line is cut off, none written twice, and none missing uncounted.
    const QRegularExpression logged(QStringLiteral(" (first|before|during|after) \\d+$"));
    QStringList written;
    for (const QString& line : file.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("*")) || line.startsWith(QLatin1String("--- WARNING")))
            continue;
        EXPECT_TRUE(logged.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(written.contains(line)) << line.toStdString();
        written << line;
    }
    EXPECT_EQ(written.size() + lost, 1 + 7 + 20 + 3) << file.toStdString();

    // The five newest lines follow the warnings, in order.
    const QStringList after = file.mid(match.capturedEnd()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList newest{QStringLiteral("during 18"), QStringLiteral("during 19"), QStringLiteral("after 0"),
                             QStringLiteral("after 1"), QStringLiteral("after 2")};
    ASSERT_EQ(after.size(), newest.size()) << file.toStdString();
    for (int i = 0; i < newest.size(); ++i)
        EXPECT_TRUE(after[i].endsWith(newest[i])) << after[i].toStdString();
}

// A link on the log file's way, at its name or at a folder above it, is
// followed only to a place below the root. One that leads out, to a file or
// to nothing yet, is left alone: nothing is written or made there, and the
// program says once where it leads.
TEST(AsyncRollingFileAppender, WritesThroughNoLinkThatLeadsOutOfTheRoot)
{
    const struct
    {
        const char* name;
        const char* link; // below the root; the log folder is /up/logs
        bool outside;
        bool targetExists;
    } cases[] = {
        {"the file, to a file outside", "/up/logs/logprobe.log", true, true},
        {"the file, to nothing outside", "/up/logs/logprobe.log", true, false},
        {"the file, to a file inside", "/up/logs/logprobe.log", false, true},
        {"the log folder, to a folder outside", "/up/logs", true, true},
        {"the log folder, to an empty folder outside", "/up/logs", true, false},
        {"the log folder, to a folder inside", "/up/logs", false, true},
        {"a folder above, to a folder outside", "/up", true, true},
        {"a folder above, to a folder inside", "/up", false, true},
    };
    for (const auto& c : cases) {
        TempRoot root;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        const QString link = root(QLatin1String(c.link));
        const bool linksTheFile = link.endsWith(QLatin1String(".log"));
        const QString target = c.outside ? elsewhere.filePath(QStringLiteral("other")) : root(QStringLiteral("/kept"));
        // The file the program would write through the link.
        const QString file = linksTheFile ? target
            : link.endsWith(QLatin1String("/up")) ? target + QStringLiteral("/logs/logprobe.log")
                                                  : target + QStringLiteral("/logprobe.log");
        QDir().mkpath(linksTheFile ? QFileInfo(target).path() : target);
        QDir().mkpath(QFileInfo(file).path());
        if (c.targetExists) {
            QFile existing(file);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly)) << c.name;
            existing.write("its own line\n");
        }
        QDir().mkpath(QFileInfo(link).path());
        ASSERT_TRUE(QFile::link(target, link)) << c.name;

        QByteArray errors;
        runProbe(root, {}, {"probe", "INFO", "30", "linked"}, nullptr, &errors, QStringLiteral("/up/logs"));
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.name;
        QFile written(file);
        if (c.outside) {
            if (c.targetExists) {
                ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
                EXPECT_EQ(written.readAll().toStdString(), "its own line\n") << c.name;
            } else {
                EXPECT_FALSE(written.exists()) << c.name;
            }
            const QString said = QString::fromUtf8(errors);
            EXPECT_EQ(said.count(QStringLiteral("not writing ")), 1) << c.name << errors.toStdString();
            EXPECT_TRUE(said.contains(root(QStringLiteral("/up/logs/logprobe.log"))) && said.contains(target))
                << c.name << errors.toStdString();
        } else {
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
            const QByteArray content = written.readAll();
            EXPECT_TRUE(content.startsWith("its own line\n")) << c.name;
            EXPECT_TRUE(content.contains("linked 29\n")) << c.name << content.toStdString();
        }
    }
}

// The log folder swapped for a link out while the file is open: the lines
// go on into the open file, and the roll-over neither renames nor opens a
// file through the link; the file that cannot be opened is named.
TEST(AsyncRollingFileAppender, AFolderSwappedForALinkOutIsNotRolledOverInto)
{
    TempRoot root;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QFile outsideFile(elsewhere.filePath(QStringLiteral("logprobe.log")));
    ASSERT_TRUE(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.write("its own line\n");
    outsideFile.close();
    QByteArray errors;
    runProbe(root, {QStringLiteral("LOG4CPLUS_FILE_SIZE=4000")},
             {"probe", "INFO", "1", "first", "sleep", "300", "relink", root(QStringLiteral("/logs")), elsewhere.path(),
              "probe", "INFO", "200", "a line that fills the file a little faster"},
             nullptr, &errors);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString(),
              "logprobe.log");
    ASSERT_TRUE(outsideFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(outsideFile.readAll().toStdString(), "its own line\n");
    EXPECT_TRUE(QString::fromUtf8(root.readFile(QStringLiteral("/logs.moved/logprobe.log"))).contains("first 0"));
    const QString said = QString::fromUtf8(errors);
    EXPECT_EQ(said.count(QStringLiteral("not writing ")), 1) << errors.toStdString();
    EXPECT_TRUE(said.contains(elsewhere.path())) << errors.toStdString();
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
