// The test programs' shared main: a test or suite that leaves an
// environment variable changed fails, and a skipped test is written down
// with its reason for the whole-run report. The planted cases below are
// disabled; each check runs this program again with one of them.
#include "support/scopedstate.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DISABLED_PlantedEnvironment, LeavesAVariableSet)
{
    ::setenv("NIVRA_PLANTED_LEAK", "left", 1);
}

TEST(DISABLED_PlantedEnvironment, LeavesAVariableUnset)
{
    ::unsetenv("NIVRA_PLANTED_PRESENT");
}

TEST(DISABLED_PlantedEnvironment, GivesItBack)
{
    const nivra_test::ScopedEnv changed("NIVRA_PLANTED_PRESENT", "changed");
    const nivra_test::ScopedEnv added("NIVRA_PLANTED_LEAK", "added");
}

class DISABLED_PlantedSuiteLeak : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ::setenv("NIVRA_PLANTED_LEAK", "suite", 1); }
};

TEST_F(DISABLED_PlantedSuiteLeak, SeesTheSuitesVariable)
{
    EXPECT_STREQ(std::getenv("NIVRA_PLANTED_LEAK"), "suite");
}

// A change meant for the whole suite, given back at its end.
class DISABLED_PlantedSuiteChange : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ::setenv("NIVRA_PLANTED_LEAK", "suite", 1); }
    static void TearDownTestSuite() { ::unsetenv("NIVRA_PLANTED_LEAK"); }
};

TEST_F(DISABLED_PlantedSuiteChange, SeesTheSuitesVariable)
{
    EXPECT_STREQ(std::getenv("NIVRA_PLANTED_LEAK"), "suite");
}

TEST(DISABLED_PlantedSkip, Skips)
{
    GTEST_SKIP() << "no browser\nhere";
}

TEST(DISABLED_PlantedSkip, SkipsSilently)
{
    GTEST_SKIP();
}

TEST(TestMain, FailsWhatLeavesTheEnvironmentChangedAndRecordsSkips)
{
    struct Case {
        const char* filter;
        bool passes;
        const char* output;
        const char* skipped;
    };
    const Case cases[] = {
        {"DISABLED_PlantedEnvironment.LeavesAVariableSet", false,
         "the test left the environment changed: NIVRA_PLANTED_LEAK: \"left\" instead of unset", ""},
        {"DISABLED_PlantedEnvironment.LeavesAVariableUnset", false,
         "the test left the environment changed: NIVRA_PLANTED_PRESENT: unset instead of \"there\"", ""},
        {"DISABLED_PlantedEnvironment.GivesItBack", true, "[  PASSED  ] 1 test.", ""},
        {"DISABLED_PlantedSuiteLeak.*", false,
         "the test suite left the environment changed: NIVRA_PLANTED_LEAK: \"suite\" instead of unset", ""},
        {"DISABLED_PlantedSuiteChange.*", true, "[  PASSED  ] 1 test.", ""},
        {"DISABLED_PlantedSkip.*", true, "[  SKIPPED ] 2 tests",
         "DISABLED_PlantedSkip.Skips: no browser here\nDISABLED_PlantedSkip.SkipsSilently: no reason given\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString skipped = dir.filePath(QStringLiteral("skipped"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("NIVRA_PLANTED_LEAK"));
        environment.insert(QStringLiteral("NIVRA_PLANTED_PRESENT"), QStringLiteral("there"));
        environment.insert(QStringLiteral("NIVRA_SKIPPED_TESTS"), skipped);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=") + QLatin1String(c.filter)});
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray output = program.readAll();
        EXPECT_EQ(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, c.passes) << output.constData();
        EXPECT_TRUE(output.contains(c.output)) << output.constData();
        QFile record(skipped);
        const QByteArray recorded = record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
        EXPECT_EQ(recorded.toStdString(), c.skipped);
    }
}

} // namespace
