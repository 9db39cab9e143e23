// A test's root is made in the folder the suite names, and at its end
// nothing that ran below it is left to write there: whatever still runs is
// ended before the root goes, also when the program leaves through exit()
// (a death test's child), so that the folder is empty after the tests.
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// What a folder holds, its names parted by spaces.
std::string entriesOf(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        .join(QLatin1Char(' '))
        .toStdString();
}

// A writer the test leaves running that ignores SIGTERM: it writes into
// the root once it is told to, after the root has gone.
TEST(TempRoot, EndsWhatStillRunsBelowItBeforeItGoes)
{
    QTemporaryDir folder(QStringLiteral("/tmp/nvf.XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const nivra_test::ScopedEnv roots("NIVRA_TEST_ROOTS", QFile::encodeName(folder.path()).constData());
    QProcess writer;
    QString path;
    {
        const nivra_test::TempRoot root;
        path = root.path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder.path());
        writer.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("trap '' TERM; echo ready; read line; mkdir -p \"$NIVRA_ROOT/late\"; echo written")});
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        ASSERT_EQ(writer.readAll(), "ready\n");
    }
    writer.write("go\n");
    writer.closeWriteChannel();
    EXPECT_TRUE(writer.waitForFinished(30000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAll().constData();
    EXPECT_FALSE(QFileInfo::exists(path)) << "written after the root's end: " << path.toStdString();
    EXPECT_EQ(entriesOf(folder.path()), "");
}

// Above the bound a socket below the root could not be bound.
TEST(TempRoot, TheFolderLeavesRoomForTheSocketsBelowTheRoot)
{
    QTemporaryDir base(QStringLiteral("/tmp/nvb.XXXXXX"));
    ASSERT_TRUE(base.isValid());
    // "/nv.XXXXXX" and the terminating zero follow the folder.
    const int longest = nivra_test::TempRoot::MAX_PATH_BYTES - 11;
    for (const int length : {longest, longest + 1}) {
        SCOPED_TRACE(length);
        const QString folder =
            base.path() + QLatin1Char('/') + QString(length - base.path().size() - 1, QLatin1Char('f'));
        ASSERT_EQ(folder.size(), length);
        ASSERT_TRUE(QDir().mkpath(folder));
        const nivra_test::ScopedEnv roots("NIVRA_TEST_ROOTS", QFile::encodeName(folder).constData());
        if (length == longest) {
            const nivra_test::TempRoot root;
            EXPECT_EQ(root.path().size(), nivra_test::TempRoot::MAX_PATH_BYTES - 1);
            EXPECT_TRUE(QFileInfo(root(QStringLiteral("/tmp"))).isDir());
        } else {
            EXPECT_THROW(nivra_test::TempRoot(), std::runtime_error);
        }
        EXPECT_EQ(entriesOf(folder), "");
    }
}

// Leaves through exit() while its root is held.
TEST(DISABLED_PlantedExit, LeavesThroughExit)
{
    const nivra_test::TempRoot root;
    std::printf("root %s\n", root.path().toLocal8Bit().constData());
    std::fflush(stdout);
    std::exit(0);
}

// Its fixture's root is made again in the death test's child, which ends
// through _exit(), as the GUI's watchdog ends its process.
class DISABLED_PlantedDeath : public ::testing::Test
{
protected:
    nivra_test::TempRoot root;
};

TEST_F(DISABLED_PlantedDeath, EndsWithoutItsExitHandlers)
{
    std::printf("root %s\n", root.path().toLocal8Bit().constData());
    std::fflush(stdout);
    EXPECT_EXIT(::_exit(0), ::testing::ExitedWithCode(0), "");
}

TEST(TempRoot, GoesWithAProgramThatEndsWithoutItsDestructors)
{
    for (const char* filter : {"DISABLED_PlantedExit.*", "DISABLED_PlantedDeath.*"}) {
        SCOPED_TRACE(filter);
        QTemporaryDir dir(QStringLiteral("/tmp/nve.XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        const QString roots = dir.filePath(QStringLiteral("roots"));
        const QString callerRoot = dir.filePath(QStringLiteral("root"));
        ASSERT_TRUE(QDir().mkpath(roots) && QDir().mkpath(callerRoot));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIVRA_ROOT"), callerRoot);
        environment.insert(QStringLiteral("NIVRA_TEST_ROOTS"), roots);
        for (const char* name : {"NIVRA_PROGRAM_ROOT", "NIVRA_KEEP_ROOT", "NIVRA_SKIPPED_TESTS", "NIVRA_SKIP_RECORD"})
            environment.remove(QLatin1String(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray output = program.readAll();
        EXPECT_TRUE(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0) << output.constData();
        EXPECT_TRUE(output.contains("root " + QFile::encodeName(roots) + "/nv.")) << output.constData();
        EXPECT_EQ(entriesOf(roots), "");
    }
}

} // namespace
