// The session index counter file shared by several programs.
#include "session/counter.h"

#include "nivra/common.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path as the programs know it; the temporary root maps it below its own directory.
const QString FILE_NAME = QStringLiteral("/var/lib/nivra/config.d/file_index_counter.txt");

} // namespace

// next() only looks, advance() moves on: two advances take the stored 1 to 3.
TEST(Counter, CreatesDirectoryAndFileHoldingOne)
{
    nivra_test::TempRoot root;
    session::Counter counter(999, FILE_NAME);
    EXPECT_EQ(root.readFile(FILE_NAME), QByteArray("1\n"));
    EXPECT_EQ(counter.next(), 1u);
    EXPECT_TRUE(counter.advance());
    EXPECT_TRUE(counter.advance());
    EXPECT_EQ(root.readFile(FILE_NAME), QByteArray("3\n"));
}

// Numbers are read with C prefixes: 0x10 is 16 and 010 is 8. Text behind the digits is dropped, no
// digits count as 0, and 999, the limit given, is followed by 1.
TEST(Counter, FileContentsTable)
{
    struct Case {
        QByteArray content;
        unsigned next;
        QByteArray afterAdvance;
    };
    const Case cases[] = {
        {"999\n", 999, "1\n"},
        {"5 and more text", 5, "6\n"},
        {"no digits", 0, "1\n"},
        {"0x10\n", 16, "17\n"},
        {"010\n", 8, "9\n"},
        {"42\n", 42, "43\n"},
    };
    for (const Case& c : cases) {
        nivra_test::TempRoot root;
        root.writeFile(FILE_NAME, c.content);
        session::Counter counter(999, FILE_NAME);
        EXPECT_EQ(counter.next(), c.next) << c.content.constData();
        EXPECT_TRUE(counter.advance());
        EXPECT_EQ(root.readFile(FILE_NAME), c.afterAdvance) << c.content.constData();
    }
}

TEST(Counter, UnwritableFileReportsFailure)
{
    nivra_test::TempRoot root;
    // A directory where the file should be can be neither read nor replaced.
    QDir().mkpath(root(FILE_NAME));
    session::Counter counter(999, FILE_NAME);
    // 0 stands for a counter that could not be read.
    EXPECT_EQ(counter.next(), 0u);
    EXPECT_FALSE(counter.advance());
}

TEST(Counter, ConcurrentProcessesNeverLoseAnAdvance)
{
    nivra_test::TempRoot root;
    {
        // Creates the file before the forks, so the children compete only in advancing.
        session::Counter init(100000, FILE_NAME);
    }
    constexpr int CHILDREN = 4;
    constexpr int STEPS = 100;
    pid_t pids[CHILDREN];
    for (pid_t& pid : pids) {
        pid = fork();
        if (pid == 0) {
            session::Counter counter(100000, FILE_NAME);
            bool ok = true;
            // advance() stands first so that a failure does not skip the remaining steps.
            for (int i = 0; i < STEPS; ++i)
                ok = counter.advance() && ok;
            // Leaves without running destructors; the child's copy of `root` must not clean up the
            // directory the others still use.
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 1 + 4 * 100 = 401. Two processes reading the same value before writing would end lower.
    EXPECT_EQ(root.readFile(FILE_NAME), QByteArray::number(1 + CHILDREN * STEPS) + '\n');
}
