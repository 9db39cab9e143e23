#include "stovik/commandrunner.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

using stovik::CommandRunner;

// A command stopped at its limit takes its own children with it: the one
// its script recorded in var/log/sleeper ends (or only waits to be reaped).
void expectTheSleeperEnded(const nivra_test::TempRoot& root)
{
    const pid_t sleeper = pid_t(root.readFile(QStringLiteral("/var/log/sleeper")).trimmed().toInt());
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper));
            return ::kill(sleeper, 0) != 0 || (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "));
        },
        5000));
}

struct HangCase
{
    const char* name;
    CommandRunner::AtServiceEnd atEnd;
};

void PrintTo(const HangCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hang : public ::testing::TestWithParam<HangCase>
{ };

// A command that never ends is stopped at the time limit with all it
// started, and says so in the log. One that is to outlive the service is
// spared by the stop of the service, never by the limit, and its record
// goes with it.
TEST_P(Hang, IsStoppedAtTheTimeLimitWithAllItStarted)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
    const std::vector<std::string> command{"sh", "-c", "sleep 30 & echo $! > \"$NIVRA_ROOT/var/log/sleeper\"; wait"};
    // Long enough for a loaded machine to start the command's child
    // before the limit, which the case is about.
    CommandRunner::setJobTimeLimit(std::chrono::seconds(4));

    nivra_test::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    const int status =
        CommandRunner::run(command, nullptr, 0, CommandRunner::NO_FILE_SIZE_LIMIT, nullptr, nullptr, GetParam().atEnd);
    const auto took = std::chrono::steady_clock::now() - start;
    CommandRunner::setJobTimeLimit(std::chrono::minutes(10));

    EXPECT_EQ(status, CommandRunner::TIMED_OUT) << log.dump();
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(log.count(QStringLiteral("ERROR usb-update_logger \"%1\" did not end within the update job's 4 s and "
                                       "was stopped")
                            .arg(QString::fromStdString(CommandRunner::commandLine(command)))),
              1)
        << log.dump();
    expectTheSleeperEnded(root);
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/prepare.pid"))));
}

const HangCase HANGS[] = {
    {"EndsWithTheService", CommandRunner::AtServiceEnd::ENDS},
    {"OutlivesTheService", CommandRunner::AtServiceEnd::RUNS_ON},
};

INSTANTIATE_TEST_SUITE_P(CommandRunner, Hang, ::testing::ValuesIn(HANGS),
                         [](const auto& info) { return std::string(info.param.name); });

// A command that outlives the service is let go only once its record is
// written: its first step finds the record in place, however long the
// write takes. The write here waits until the command's first step has
// run, or as long as a command let go before the write would need to take
// it: a command that could not run unrecorded costs the test that wait.
TEST(CommandRunner, ACommandThatOutlivesTheServiceFindsItsRecordAtItsFirstStep)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/log"))));
    const QString seen = root(QStringLiteral("/var/log/seen"));
    CommandRunner::setBeforeRecordStep([&] { nivra_test::waitFor([&] { return QFileInfo::exists(seen); }, 5000); });
    nivra_test::LogCapture log;
    // The file stands once the step has ended, with what it read.
    const std::string step = "cd \"$NIVRA_ROOT/var/log\" && "
                             "{ cat ../lib/nivra/prepare.pid || echo none; } > seen.new && mv seen.new seen";
    const int status = CommandRunner::run({"sh", "-c", step}, nullptr, 0, CommandRunner::NO_FILE_SIZE_LIMIT, nullptr,
                                          nullptr, CommandRunner::AtServiceEnd::RUNS_ON);
    CommandRunner::setBeforeRecordStep({});

    EXPECT_EQ(status, 0) << log.dump();
    const QByteArray record = root.readFile(QStringLiteral("/var/log/seen")).trimmed();
    const QList<QByteArray> fields = record.split(' ');
    ASSERT_EQ(fields.size(), 3) << record.constData();
    EXPECT_GT(fields[0].toLongLong(), 0) << record.constData();
    // Gone once the command has ended.
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/var/lib/nivra/prepare.pid"))));
}

} // namespace
