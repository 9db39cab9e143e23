// The log set-up as a started program sees it: appenders chosen by the
// environment, logger levels, the line layout and the default file.
#include "support/childprocess.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using nivra_test::ChildProcess;
using nivra_test::TempRoot;

namespace {

// Both texts are read and converted once the process has ended, so a ProbeRun stays valid after
// its TempRoot has gone.
struct ProbeRun
{
    QString out;
    QString file;
    int exitCode;
};

// Runs the probe once and collects its results. The arguments come in groups of four: logger,
// level, number of messages and text. The messages are numbered from 0, so "probe INFO 2 hello"
// yields "hello 0" and "hello 1".
ProbeRun runProbe(const TempRoot& root, const QStringList& env, const QStringList& args)
{
    ChildProcess probe;
    // Nothing inherited from the test's own environment; the caller's
    // entries are applied after the removals.
    const QStringList ordered = QStringList{QStringLiteral("LOG4CPLUS_LOGGERS"), QStringLiteral("LOG4CPLUS_APPENDER")}
        + env;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. A failed start is recorded and the run goes on to the return.
    EXPECT_TRUE(probe.start(QStringLiteral("tests/shared/programs/logprobe"), args, ordered));
    EXPECT_TRUE(probe.waitForExit());
    return ProbeRun{QString::fromUtf8(probe.output()),
               QString::fromUtf8(root.readFile(QStringLiteral("/var/lib/nivra/log/logprobe.log"))),
               probe.exitCode()};
}

} // namespace

TEST(Logging, LineLayoutAndUptimePrefix)
{
    TempRoot root;
    const ProbeRun run = runProbe(root, {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")},
                             {"probe", "INFO", "2", "hello"});
    EXPECT_EQ(run.exitCode, 0);
    // The multiline option lets ^ and $ match at line ends, so the line may stand anywhere in the
    // output. The first message must show an uptime of exactly zero.
    const QRegularExpression line(QStringLiteral(
        "^INFO P:\\d+ T:\\S+ \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} UTC:\\d\\d:\\d\\d\\] "
        "probe_logger \\S*logprobe\\.cpp:\\d+ \\[0\\.000000 sec\\] - hello 0$"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(run.out).hasMatch()) << run.out.toStdString();
    // Time has passed by the second message, so only the six decimals are fixed, not the value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{6} sec\\] - hello 1\\n")).match(run.out).hasMatch());
    EXPECT_TRUE(run.out.contains(QLatin1String("\nLOG4CPLUS_APPENDER=CONSOLE\n")));
}

TEST(Logging, AppenderSelection)
{
    // A null appender leaves the variable unset, which selects both outputs. An unknown name such
    // as "foo" selects neither and does not fall back to the default.
    struct Case {
        const char* appender;
        bool console;
        bool file;
    } cases[] = {{nullptr, true, true}, {"CONSOLE", true, false}, {"FILE", false, true}, {"foo", false, false}};
    for (const Case& c : cases) {
        // A new root for each case: the file written by the unset case would otherwise still hold
        // "marker 0" when CONSOLE is checked.
        TempRoot root;
        QStringList env;
        if (c.appender)
            env << QStringLiteral("LOG4CPLUS_APPENDER=%1").arg(QLatin1String(c.appender));
        const ProbeRun run = runProbe(root, env, {"probe", "INFO", "1", "marker"});
        EXPECT_EQ(run.out.contains(QLatin1String("marker 0")), c.console) << (c.appender ? c.appender : "unset");
        EXPECT_EQ(run.file.contains(QLatin1String("marker 0")), c.file) << (c.appender ? c.appender : "unset");
    }
}

TEST(Logging, LoggerLevelsFromEnvironment)
{
    TempRoot root;
    // Entries may be separated by ";" or ",", and an empty one does no harm. "other" has no entry
    // and goes by ALL:WARN, so its INFO is dropped and its WARN printed. "spi" without a level
    // lets even TRACE through. "x:verbose" silences a WARN that ALL:WARN alone would print.
    const ProbeRun run = runProbe(root,
                             {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE"),
                              QStringLiteral("LOG4CPLUS_LOGGERS=ipc_client:DEBUG;ALL:WARN,spi,,x:verbose")},
                             {"ipc_client", "DEBUG", "1", "client-debug", "other", "INFO", "1", "other-info",
                              "other", "WARN", "1", "other-warn", "spi", "TRACE", "1", "spi-trace", "x", "WARN",
                              "1", "x-warn"});
    EXPECT_TRUE(run.out.contains(QLatin1String("client-debug 0")));
    EXPECT_FALSE(run.out.contains(QLatin1String("other-info 0")));
    EXPECT_TRUE(run.out.contains(QLatin1String("other-warn 0")));
    EXPECT_TRUE(run.out.contains(QLatin1String("spi-trace 0")));
    EXPECT_FALSE(run.out.contains(QLatin1String("x-warn 0")));
}

TEST(Logging, DefaultRootLevelIsInfo)
{
    TempRoot root;
    const ProbeRun run = runProbe(root, {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")},
                             {"probe", "DEBUG", "1", "quiet", "probe", "INFO", "1", "loud"});
    EXPECT_FALSE(run.out.contains(QLatin1String("quiet 0")));
    EXPECT_TRUE(run.out.contains(QLatin1String("loud 0")));
}

TEST(Logging, FileNamedAfterExecutableWithRestartBanner)
{
    TempRoot root;
    // Both runs share one root, so the second finds the file of the first.
    runProbe(root, {QStringLiteral("LOG4CPLUS_APPENDER=FILE")}, {"probe", "INFO", "1", "first"});
    runProbe(root, {QStringLiteral("LOG4CPLUS_APPENDER=FILE")}, {"probe", "INFO", "1", "second"});
    const QString file = QString::fromUtf8(root.readFile(QStringLiteral("/var/lib/nivra/log/logprobe.log")));
    // readFile() takes the path as seen inside the root, while the banner carries the full path
    // that root() returns.
    const QString path = root(QStringLiteral("/var/lib/nivra/log/logprobe.log"));
    const QString banner = QStringLiteral("\n*\n* Process writing to %1 was restarted\n*\n\n").arg(path);
    EXPECT_TRUE(file.startsWith(banner)) << file.toStdString();
    // One banner for each start, the first included. Finding both shows that the second run
    // appends and does not truncate.
    EXPECT_EQ(file.count(banner), 2);
    EXPECT_LT(file.indexOf(QLatin1String("first 0")), file.indexOf(QLatin1String("second 0")));
}
