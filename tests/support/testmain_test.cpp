// The test programs' shared main: a test or suite that leaves an
// environment variable, a signal's disposition, the signal mask, the default
// or the C library's locale, the working directory, the umask, a resource
// limit or the child-subreaper flag changed, or a descriptor open, fails;
// the program starts with every signal at its default whoever started it,
// and a skipped test is written down with its reason for the suite's
// report. The planted cases below are disabled; each
// check runs this program again with one of them.
#include "support/childprocess.h"
#include "support/filesizelimit.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two TestMain tests start this same executable as a child, with a filter that picks planted cases
// and the option that lets disabled ones run. The planted cases make a change, or make it and undo
// it, and mostly leave the verdict to the child's main. The parent then compares the child's exit,
// its merged output, its skip record and what is left in the root it was given. The expected texts
// depend on the state the parent prepares, such as variables, locale, directory and umask, so a
// planted case and its table row must be changed together.
void plantedHandler(int) { }

// `handler` for `signal`, with no flags and an empty mask.
void plant(int signal, void (*handler)(int))
{
    // The flags have to stay zero: the row for LeavesASignalIgnored expects a bare "ignored",
    // while flags or a mask would be printed in brackets, as the row for LeavesOtherFlags shows.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

TEST(DISABLED_PlantedEnvironment, LeavesAVariableSet)
{
    ::setenv("NIVRA_PLANTED_LEAK", "left", 1);
}

// Counts as a change only because the parent sets the variable to "there" before it starts the
// child.
TEST(DISABLED_PlantedEnvironment, LeavesAVariableUnset)
{
    ::unsetenv("NIVRA_PLANTED_PRESENT");
}

TEST(DISABLED_PlantedEnvironment, GivesItBack)
{
    // Covers both ways back: this variable existed and must return to "there", the next one did
    // not exist and must be unset again.
    const nivra_test::ScopedEnv changed("NIVRA_PLANTED_PRESENT", "changed");
    const nivra_test::ScopedEnv added("NIVRA_PLANTED_LEAK", "added");
}

// The variable is set before the first test begins, so the expected message blames the test suite
// and not the test.
class DISABLED_PlantedSuiteLeak : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ::setenv("NIVRA_PLANTED_LEAK", "suite", 1); }
};

TEST_F(DISABLED_PlantedSuiteLeak, SeesTheSuitesVariable)
{
    // Shows that the suite's variable really was set while the test ran; an unset variable gives
    // null, which EXPECT_STREQ counts as different from "suite".
    EXPECT_STREQ(std::getenv("NIVRA_PLANTED_LEAK"), "suite");
}

// A change meant for the whole suite, given back at its end.
class DISABLED_PlantedSuiteChange : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ::setenv("NIVRA_PLANTED_LEAK", "suite", 1); }
    static void TearDownTestSuite() { ::unsetenv("NIVRA_PLANTED_LEAK"); }
};

// The variable is the same before and after this test, and the suite unsets it at its end, so
// neither the test nor the suite may be reported.
TEST_F(DISABLED_PlantedSuiteChange, SeesTheSuitesVariable)
{
    EXPECT_STREQ(std::getenv("NIVRA_PLANTED_LEAK"), "suite");
}

TEST(DISABLED_PlantedSignals, LeavesAHandler)
{
    // The handler's address differs from build to build and run to run, so the expected text stops
    // after "0x".
    plant(SIGUSR2, plantedHandler);
}

TEST(DISABLED_PlantedSignals, LeavesASignalIgnored)
{
    plant(SIGHUP, SIG_IGN);
}

// Back to the default through signal(), which leaves its own flags and mask.
TEST(DISABLED_PlantedSignals, LeavesOtherFlags)
{
    // The handler is the default again, yet the case must fail: the expected text is "the default
    // (SA_RESTART, masking SIGUSR1) instead of the default".
    std::signal(SIGUSR1, SIG_DFL);
}

TEST(DISABLED_PlantedSignals, LeavesASignalBlocked)
{
    // SIG_BLOCK adds this set to the thread's mask, so SIGUSR1 is the one signal newly blocked and
    // the report reads "SIGUSR1 instead of none".
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

TEST(DISABLED_PlantedSignals, GivesThemBack)
{
    const nivra_test::ScopedSignalAction handled(SIGUSR2, plantedHandler);
    const nivra_test::ScopedSignalAction ignored(SIGHUP, SIG_IGN);
    // Without this check the case would also pass if neither action had been installed, since
    // there would be nothing to give back.
    EXPECT_TRUE(handled.valid() && ignored.valid());
}

class DISABLED_PlantedSuiteSignal : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { plant(SIGHUP, SIG_IGN); }
};

TEST_F(DISABLED_PlantedSuiteSignal, SeesTheSignalIgnored)
{
    // With a null new action, sigaction only reads the current one, so looking changes nothing.
    struct sigaction action {};
    ::sigaction(SIGHUP, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}

// Started with SIGINT and SIGTERM ignored and SIGUSR1 blocked. SIGTERM
// has the program's own handler, which removes its roots and ends it.
TEST(DISABLED_PlantedStart, SignalsAreAtTheirDefault)
{
    // An ignored signal stays ignored across exec, which is how the env launcher in the table
    // hands these two down to the program.
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        ::sigaction(signal, nullptr, &action);
        if (signal == SIGTERM)
            EXPECT_NE(action.sa_handler, SIG_IGN);
        else
            EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
    // With a null set the first argument has no effect and the call only fetches the current mask,
    // which also survives exec.
    sigset_t blocked;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGUSR1));
}

TEST(DISABLED_PlantedLocale, LeavesTheDefaultLocaleChanged)
{
    // The parent starts the child with LC_ALL=C, so the report names "de_DE" instead of "C".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Qt ignores SIGPIPE once for good; a later change of it is a test's own.
TEST(DISABLED_PlantedKeptSignal, IgnoresSIGPIPE)
{
    std::signal(SIGPIPE, SIG_IGN);
}

// Relies on the test above having run first, in the order they are defined; the filter for this
// suite selects both.
TEST(DISABLED_PlantedKeptSignal, ThenLeavesAHandler)
{
    plant(SIGPIPE, plantedHandler);
}

TEST(DISABLED_PlantedProcess, LeavesTheCLocaleChanged)
{
    // setlocale returns null when the system lacks this locale; the assertion then fails here, and
    // the message the table waits for never appears.
    ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
}

TEST(DISABLED_PlantedProcess, LeavesTheWorkingDirectoryChanged)
{
    // The parent starts the child in "/", so this is a change wherever the whole run was started.
    ASSERT_EQ(::chdir("/tmp"), 0);
}

TEST(DISABLED_PlantedProcess, LeavesTheUmaskChanged)
{
    ::umask(077);
}

TEST(DISABLED_PlantedProcess, LeavesALimitChanged)
{
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Only the soft limit is lowered, which needs no privilege. The hard one keeps the machine's
    // value, so the expected text ends after "hard ".
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
}

TEST(DISABLED_PlantedProcess, LeavesTheChildSubreaperFlagSet)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

// Above every descriptor the program has anyway, so that its number is
// known.
TEST(DISABLED_PlantedProcess, LeavesADescriptorOpen)
{
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    // F_DUPFD_CLOEXEC gives the lowest free number from 50 up, so getting exactly 50 proves it was
    // free. The first descriptor is closed afterwards, leaving 50 as the only leak, the number the
    // table expects.
    ASSERT_EQ(::fcntl(opened, F_DUPFD_CLOEXEC, 50), 50);
    ::close(opened);
}

TEST(DISABLED_PlantedProcess, GivesThemBack)
{
    // Must be made before the chdir below, or "/tmp" would be the directory it finds.
    const nivra_test::ScopedCurrentDir directory;
    ASSERT_EQ(::chdir("/tmp"), 0);
    const nivra_test::ScopedChildSubreaper subreaper;
    const nivra_test::FileSizeLimit limit(4096);
    // Each helper must have taken effect, otherwise the case would pass without having had
    // anything to restore.
    EXPECT_TRUE(directory.valid() && subreaper.active() && limit.active());
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(opened, 0);
    ::close(opened);
}

// A descriptor that was open before, on a file that loses its name
// meanwhile (a log its writer renamed), is the same descriptor.
class DISABLED_PlantedSuiteFile : public ::testing::Test
{
protected:
    // Opens the file before the test starts, so the descriptor is already there when the test
    // begins and is still there when it ends.
    static void SetUpTestSuite()
    {
        // A writable array, because mkostemp replaces the X's in place; the name is copied only
        // after that.
        char name[] = "/tmp/nivra-planted.XXXXXX";
        s_descriptor = ::mkostemp(name, O_CLOEXEC);
        s_name = name;
    }
    // Closing here keeps the suite itself from leaving the descriptor open.
    static void TearDownTestSuite() { ::close(s_descriptor); }

    static int s_descriptor;
    static std::string s_name;
};

int DISABLED_PlantedSuiteFile::s_descriptor = -1;
std::string DISABLED_PlantedSuiteFile::s_name;

TEST_F(DISABLED_PlantedSuiteFile, RemovesItsName)
{
    // The suite's setup asserts nothing, so a failed mkostemp shows up here as -1.
    ASSERT_GE(s_descriptor, 0);
    // On Linux the descriptor's link under /proc then reads with " (deleted)" after the name, so
    // the same descriptor no longer has the same text.
    ASSERT_EQ(::unlink(s_name.c_str()), 0);
}

TEST(DISABLED_PlantedSkip, Skips)
{
    // The line break is deliberate: the record keeps one line for each test, so the reason must
    // come out as "no browser here".
    GTEST_SKIP() << "no browser\nhere";
}

TEST(DISABLED_PlantedSkip, SkipsSilently)
{
    // Without a reason the record must say "no reason given".
    GTEST_SKIP();
}

// The program's own root below the caller's stands in for it: writes
// there are a test's writes outside its own root.
TEST(DISABLED_PlantedRoot, WritesOutsideItsOwnRoot)
{
    QDir().mkpath(QString::fromLocal8Bit(std::getenv("NIVRA_ROOT")) + QStringLiteral("/var/lib/nivra/config.d"));
}

TEST(DISABLED_PlantedRoot, WritesInItsOwnRoot)
{
    // The same directory as in the case above, but below a root the test owns, so the case must
    // pass.
    const nivra_test::TempRoot root;
    QDir().mkpath(root(QStringLiteral("/var/lib/nivra/config.d")));
}

// Says its root, then holds it until the program is stopped.
TEST(DISABLED_PlantedStop, HoldsItsRootUntilStopped)
{
    const nivra_test::TempRoot root;
    // The parent searches for "holding " and takes the rest of the line as the path, so the
    // wording and the line break must stay as they are.
    std::printf("holding %s\n", root.path().toLocal8Bit().constData());
    // Standard output is a pipe here and therefore fully buffered; without the flush the line
    // would stay in the child and the parent would wait in vain.
    std::fflush(stdout);
    // pause returns once a handler has run, so the loop keeps the test from ending. The root's
    // destructor is never reached, which leaves the removal to the SIGTERM handler.
    for (;;)
        ::pause();
}

// Stopped by SIGTERM, as its whole run stops it at its time limit, the
// program removes its test's root and its own, and ends by the signal.
TEST(TestMain, AProgramStoppedBySigtermRemovesItsRoots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString callerRoot = dir.filePath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(callerRoot));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), callerRoot);
    // A value set for the outer run would otherwise be inherited by the child.
    environment.remove(QStringLiteral("NIVRA_KEEP_ROOT"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=DISABLED_PlantedStop.*")});
    QByteArray output;
    QString held;
    // Output can arrive in pieces, so it is gathered until the whole line is there. Each wait
    // lasts at most 60 seconds and ends early if the child exits.
    while (held.isEmpty() && program.waitForReadyRead(60000)) {
        output += program.readAll();
        const int at = output.indexOf("holding ");
        const int end = output.indexOf('\n', at);
        // For "holding /x" and a line break at the start of the output, at is 0 and end is 10, so
        // mid(8, 2) yields "/x". Requiring end beyond at skips a line that has not fully arrived.
        if (at >= 0 && end > at)
            held = QString::fromLocal8Bit(output.mid(at + 8, end - at - 8));
    }
    ASSERT_FALSE(held.isEmpty()) << output.constData();
    // The root must exist now, or its absence after the signal would prove nothing.
    ASSERT_TRUE(QFileInfo(held).isDir());
    // Exactly one entry is allowed, the program's own root. Everything from the first dot is cut
    // off because that part varies: "testsupport_test.abc" becomes "testsupport_test".
    ASSERT_EQ(QStringList{QStringLiteral("testsupport_test")},
              QDir(callerRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).replaceInStrings(
                  QRegularExpression(QStringLiteral("\\..*$")), QString()));
    ASSERT_TRUE(nivra_test::signalProcess(program.processId(), SIGTERM));
    ASSERT_TRUE(program.waitForFinished(60000));
    output += program.readAll();
    // QProcess reports death by a signal as CrashExit, so a handler that cleaned up and then
    // called exit would fail here.
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << output.constData();
    EXPECT_FALSE(QFileInfo::exists(held)) << held.toStdString();
    EXPECT_EQ(QStringList(), QDir(callerRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(TestMain, FailsWhatLeavesTheProcessChangedAndRecordsSkips)
{
    // Selects which variable names the record file, and with it the form expected: SUITE lines
    // begin with the program's name, WHOLE_RUN lines do not.
    enum Record { WHOLE_RUN, SUITE };
    struct Case {
        const char* filter;
        bool passes;
        // Needs only to occur somewhere in the child's output, whereas skipped must equal the
        // whole record.
        const char* output;
        const char* skipped = "";
        Record record = WHOLE_RUN;
        // Put in front of the program to set what it inherits. For the umask case, sh receives the
        // program's path as $0 and the options as $@, sets 022 and replaces itself with the
        // program, hence "0077 instead of 0022".
        QStringList launcher = {};
    };
    // Where an expected text ends in a line break, nothing may follow it on that line; where it
    // stops short, the rest varies between machines or runs.
    const Case cases[] = {
        {"DISABLED_PlantedEnvironment.LeavesAVariableSet", false,
         "the test left the environment changed: NIVRA_PLANTED_LEAK: \"left\" instead of unset"},
        {"DISABLED_PlantedEnvironment.LeavesAVariableUnset", false,
         "the test left the environment changed: NIVRA_PLANTED_PRESENT: unset instead of \"there\""},
        {"DISABLED_PlantedEnvironment.GivesItBack", true, "[  PASSED  ] 1 test."},
        {"DISABLED_PlantedSuiteLeak.*", false,
         "the test suite left the environment changed: NIVRA_PLANTED_LEAK: \"suite\" instead of unset"},
        {"DISABLED_PlantedSuiteChange.*", true, "[  PASSED  ] 1 test."},
        {"DISABLED_PlantedSignals.LeavesAHandler", false,
         "the test left the signal handling changed: SIGUSR2: a handler at 0x"},
        {"DISABLED_PlantedSignals.LeavesASignalIgnored", false,
         "the test left the signal handling changed: SIGHUP: ignored instead of the default\n"},
        {"DISABLED_PlantedSignals.LeavesOtherFlags", false,
         "the test left the signal handling changed: SIGUSR1: the default (SA_RESTART, masking SIGUSR1) instead of "
         "the default\n"},
        {"DISABLED_PlantedSignals.LeavesASignalBlocked", false,
         "the test left the signal handling changed: blocked: SIGUSR1 instead of none\n"},
        {"DISABLED_PlantedSignals.GivesThemBack", true, "[  PASSED  ] 1 test."},
        {"DISABLED_PlantedSuiteSignal.*", false,
         "the test suite left the signal handling changed: SIGHUP: ignored instead of the default\n"},
        {"DISABLED_PlantedStart.*", true, "[  PASSED  ] 1 test.", "", WHOLE_RUN,
         {QStringLiteral("env"), QStringLiteral("--ignore-signal=INT,TERM"), QStringLiteral("--block-signal=USR1")}},
        {"DISABLED_PlantedLocale.*", false,
         "the test left the default locale changed: \"de_DE\" instead of \"C\""},
        {"DISABLED_PlantedKeptSignal.*", false,
         "the test left the signal handling changed: SIGPIPE: a handler at 0x"},
        {"DISABLED_PlantedProcess.LeavesTheCLocaleChanged", false,
         "the test left the C library's locale changed: \"C.UTF-8\" instead of \"C\"\n"},
        {"DISABLED_PlantedProcess.LeavesTheWorkingDirectoryChanged", false,
         "the test left the working directory changed: \"/tmp\" instead of \"/\"\n"},
        {"DISABLED_PlantedProcess.LeavesTheUmaskChanged", false,
         "the test left the umask changed: 0077 instead of 0022\n", "", WHOLE_RUN,
         {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("umask 022 && exec \"$0\" \"$@\"")}},
        {"DISABLED_PlantedProcess.LeavesALimitChanged", false,
         "the test left a resource limit changed: RLIMIT_NOFILE: soft 64, hard "},
        {"DISABLED_PlantedProcess.LeavesTheChildSubreaperFlagSet", false,
         "the test left the child-subreaper flag changed: 1 instead of 0\n"},
        {"DISABLED_PlantedProcess.LeavesADescriptorOpen", false,
         "the test left open descriptor 50 (what it is: /dev/null)\n"},
        {"DISABLED_PlantedProcess.GivesThemBack", true, "[  PASSED  ] 1 test."},
        {"DISABLED_PlantedRoot.WritesOutsideItsOwnRoot", false,
         "the test wrote outside its own root, below the program's root "},
        {"DISABLED_PlantedRoot.WritesInItsOwnRoot", true, "[  PASSED  ] 1 test."},
        {"DISABLED_PlantedSuiteFile.*", true, "[  PASSED  ] 1 test."},
        {"DISABLED_PlantedSkip.*", true, "[  SKIPPED ] 2 tests",
         "DISABLED_PlantedSkip.Skips: no browser here\nDISABLED_PlantedSkip.SkipsSilently: no reason given\n"},
        // Run on its own, a program adds its skips to the suite's record.
        {"DISABLED_PlantedSkip.*", true, "[  SKIPPED ] 2 tests",
         "testsupport_test: DISABLED_PlantedSkip.Skips: no browser here\n"
         "testsupport_test: DISABLED_PlantedSkip.SkipsSilently: no reason given\n",
         SUITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString skipped = dir.filePath(QStringLiteral("skipped"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The planted variables get a known start, whatever the caller's environment holds: this
        // one unset, the next one "there".
        environment.remove(QStringLiteral("NIVRA_PLANTED_LEAK"));
        environment.insert(QStringLiteral("NIVRA_PLANTED_PRESENT"), QStringLiteral("there"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // Both are removed before one is set again, so the planted skips cannot reach a record
        // that belongs to the outer run.
        environment.remove(QStringLiteral("NIVRA_SKIPPED_TESTS"));
        environment.remove(QStringLiteral("NIVRA_SKIP_RECORD"));
        environment.insert(QLatin1String(c.record == WHOLE_RUN ? "NIVRA_SKIPPED_TESTS" : "NIVRA_SKIP_RECORD"), skipped);
        const QString callerRoot = dir.filePath(QStringLiteral("root"));
        ASSERT_TRUE(QDir().mkpath(callerRoot));
        environment.insert(QStringLiteral("NIVRA_ROOT"), callerRoot);
        QStringList command = c.launcher;
        // The link is resolved here, in this process; followed from inside a launcher,
        // /proc/self/exe would name env or sh instead.
        command << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                << QStringLiteral("--gtest_also_run_disabled_tests")
                << QStringLiteral("--gtest_filter=") + QLatin1String(c.filter);
        QProcess program;
        program.setWorkingDirectory(QStringLiteral("/"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        // The first element is the launcher if the case has one, otherwise the program itself.
        program.start(command.first(), command.mid(1));
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray output = program.readAll();
        // A crash counts as not passing too, so for a failing case the output check below is what
        // ties the failure to the planted change.
        EXPECT_EQ(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, c.passes) << output.constData();
        EXPECT_TRUE(output.contains(c.output)) << output.constData();
        QFile record(skipped);
        // A missing file reads as empty, which suits the cases that skip nothing and expect "".
        const QByteArray recorded = record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
        EXPECT_EQ(recorded.toStdString(), c.skipped);
        // The program's own root goes with it; the caller's stays as it was.
        EXPECT_EQ(QStringList(), QDir(callerRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

} // namespace
