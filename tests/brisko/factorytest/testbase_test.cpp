// Command lines run for the factory tools, called directly.
#include "brisko/factorytest/testbase.h"

#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sys/wait.h>
#include <vector>

using nivra_test::waitFor;

namespace {

// Whether this process still has any child, running or unreaped.
bool hasChildren()
{
    int status = 0;
    // With WNOHANG the call gives 0 while children still run and a pid for one that had ended
    // unreaped, which this call then reaps. Only -1 with ECHILD means that none is left. __WALL
    // also covers children made by clone.
    const pid_t pid = waitpid(-1, &status, WNOHANG | __WALL);
    return !(pid == -1 && errno == ECHILD);
}

// Gives each test its own root directory with a small script in it. The script's log file is the
// evidence: its lines show which commands ran, how often and in what order.
class TestBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        // Appends its second argument to the file named first: shows how
        // often and what a deferred command ran.
        root.writeFile("/bin/record", "#!/bin/sh\necho \"$2\" >> \"$1\"\n");
        QFile::setPermissions(root("/bin/record"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Nothing is quoted, so a word with a space would reach the script as two arguments and only
    // its first part would be logged.
    QString recordLine(const QString& word) const
    {
        return root("/bin/record") + " " + root("/log") + " " + word;
    }

    QByteArray log() const
    {
        // A log not yet created reads as empty, so tests can poll this before any command has run.
        QFile file(root("/log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    nivra_test::TempRoot root;
};

TEST_F(TestBaseTest, SynchronousRunGivesTheOutput)
{
    // Error output counts as output, and the result ends at a zero byte. The pipe and semicolon
    // reach echo as plain words, since no shell is involved unless the line starts one. A program
    // that cannot start and an empty line both give ERROR.
    const std::vector<std::pair<QString, QString>> cases = {
        {"echo hi", "hi\n"},
        {"sh -c \"echo oops >&2\"", "oops\n"},
        {"printf a\\000b", "a"},
        {"echo a | cat; rm x", "a | cat; rm x\n"},
        {"/nonexistent/program", "ERROR"},
        {"", "ERROR"},
    };
    brisko::TestBase base;
    for (const auto& c : cases) {
        QString result;
        base.executeSysCallCommand(c.first, result);
        EXPECT_EQ(result, c.second) << c.first.toStdString();
    }
    EXPECT_FALSE(hasChildren());
}

TEST_F(TestBaseTest, OverlongRunIsStoppedAndReaped)
{
    nivra_test::LogCapture capture;
    brisko::TestBase base;
    // A starting value other than ERROR proves that the failed run overwrites the result.
    QString result = "unchanged";
    base.executeSysCallCommand("sleep 10", result);
    EXPECT_EQ(result, "ERROR");
    EXPECT_EQ(capture.count("brisko_logger", "ERROR",
                            "Invalid command or command execution is more than 5 seconds"),
              1)
        << capture.dump();
    EXPECT_FALSE(hasChildren());
}

TEST_F(TestBaseTest, DeferredCommandRunsOnceWithTheLastLine)
{
    nivra_test::LogCapture capture;
    brisko::TestBase base;
    base.scheduleCommand(recordLine("first"), 100);
    // Scheduled before any waiting, so this line has to replace the first one, not join it.
    base.scheduleCommand(recordLine("second"), 100);
    // Waits for content, not for the file: the shell creates the file before echo writes to it.
    ASSERT_TRUE(waitFor([&] { return !log().isEmpty(); }, 10000));
    // Several more periods of the timer: a repeat would show up here.
    waitFor([] { return false; }, 500);
    EXPECT_EQ(log(), "second\n");
    EXPECT_TRUE(capture.contains("Timeout expired, command " + recordLine("second") + " executed! "))
        << capture.dump();
}

TEST_F(TestBaseTest, SynchronousRunLeavesTheDeferredLineAlone)
{
    brisko::TestBase base;
    // The delay leaves the synchronous run time to finish first, which the assertion on the log
    // below relies on.
    base.scheduleCommand(recordLine("deferred"), 200);
    QString result;
    base.executeSysCallCommand(recordLine("now"), result);
    ASSERT_EQ(log(), "now\n");
    ASSERT_TRUE(waitFor([&] { return log() != "now\n"; }, 10000));
    EXPECT_EQ(log(), "now\ndeferred\n");
}

TEST_F(TestBaseTest, DeferredCommandDiesWithTheObject)
{
    {
        // The inner scope destroys the object right after scheduling, before the 50 ms are up. The
        // wait that follows is ten times that delay, so a surviving command would have left a log.
        brisko::TestBase base;
        base.scheduleCommand(recordLine("late"), 50);
    }
    waitFor([] { return false; }, 500);
    EXPECT_FALSE(QFileInfo::exists(root("/log")));
}

} // namespace
