#include "stovik/filesystemtrigger.h"

#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString WATCHING = QStringLiteral("Watching /dev for new devices.");

class FileSystemTriggerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        stovik::FileSystemTrigger::registerMetaType();
        ASSERT_EQ(::pipe(stopPipe), 0);
        trigger = new stovik::FileSystemTrigger(stopPipe[0]);
        // Queued: the paths are collected by the test's own thread.
        QObject::connect(
            trigger, &stovik::FileSystemTrigger::newDeviceDetected, qApp,
            [this](const std::string& path) { reported.append(QString::fromStdString(path)); }, Qt::QueuedConnection);
    }
    void TearDown() override
    {
        stovik::FileSystemTrigger::safeDelete(trigger);
        for (int fd : stopPipe)
            if (fd >= 0)
                ::close(fd);
    }

    void start()
    {
        trigger->start();
        ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains(WATCHING); }, 10000)) << log.dump();
    }
    void create(const char* name) { root.writeFile(QStringLiteral("/dev/") + QLatin1String(name), QByteArray()); }
    bool waitForReports(int count)
    {
        return nivra_test::waitFor([&] { return reported.size() >= count; }, 10000);
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    stovik::FileSystemTrigger* trigger = nullptr;
    QStringList reported;
    // Stands in for the program's stop descriptor: a byte written makes
    // it readable.
    int stopPipe[2] = {-1, -1};
};

TEST_F(FileSystemTriggerTest, ReportsNewWholeDiskNodesOnly)
{
    ASSERT_TRUE(QDir().mkpath(root("/dev")));
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* name : {"sda1", "sdab", "sg0", "sdz", "sd9", "sda"})
        create(name);
    ASSERT_TRUE(waitForReports(3)) << log.dump();
    // A removal is no news; the next disk is.
    ASSERT_TRUE(QFile::remove(root("/dev/sdz")));
    create("sdb");
    ASSERT_TRUE(waitForReports(4)) << log.dump();

    EXPECT_EQ(reported, (QStringList{"/dev/sdz", "/dev/sd9", "/dev/sda", "/dev/sdb"}));
    EXPECT_EQ(log.count(QStringLiteral("usb-update_logger"), QStringLiteral("INFO"),
                        QStringLiteral("New device detected: /dev/sda")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("New device detected: ")), 4);
}

TEST_F(FileSystemTriggerTest, AWatchThatCannotBeSetUpIsLoggedOnceAndRetried)
{
    trigger->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains("Cannot watch /dev for new devices"); }, 10000));
    ASSERT_TRUE(QDir().mkpath(root("/dev")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains(WATCHING); }, 10000)) << log.dump();
    create("sda");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reported.first(), QStringLiteral("/dev/sda"));
    EXPECT_EQ(log.count(QStringLiteral("usb-update_logger"), QStringLiteral("ERROR"),
                        QStringLiteral("Cannot watch /dev for new devices, reason: No such file or directory")),
              1)
        << log.dump();
}

TEST_F(FileSystemTriggerTest, StopsOnRequestAndIsJoined)
{
    ASSERT_TRUE(QDir().mkpath(root("/dev")));
    ASSERT_NO_FATAL_FAILURE(start());
    bool finished = false;
    QObject::connect(trigger, &QThread::finished, [&] { finished = true; });
    stovik::FileSystemTrigger::safeDelete(trigger);
    trigger = nullptr;
    EXPECT_TRUE(finished);
    stovik::FileSystemTrigger::safeDelete(nullptr);
}

// Once the program is asked to stop, the thread ends by itself at once,
// not at its next wake-up; until then the stop descriptor is no news.
TEST_F(FileSystemTriggerTest, EndsWhenTheProgramIsAskedToStop)
{
    ASSERT_TRUE(QDir().mkpath(root("/dev")));
    ASSERT_NO_FATAL_FAILURE(start());
    create("sda");
    ASSERT_TRUE(waitForReports(1)) << log.dump();
    EXPECT_FALSE(trigger->isFinished());
    ASSERT_EQ(::write(stopPipe[1], "x", 1), 1);
    EXPECT_TRUE(trigger->wait(5000));
}

// A stop that wakes the detection ends it at once; one that waits for its
// wake-up passes the end's report time, and the end says so. A detection
// without a stop descriptor, its wake period well past that time, is the
// one that waits; with its descriptor turned readable it does not.
TEST(FileSystemTrigger, AStopEndsTheDetectionAtOnceOnlyWhenTheStopDescriptorWakesIt)
{
    constexpr int WAKE_PERIOD_MS = 8000;
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root("/dev")));
    const nivra_test::ScopedEnv wake(stovik::FileSystemTrigger::WAKE_PERIOD_VARIABLE,
                                     QByteArray::number(WAKE_PERIOD_MS).constData());
    int stopPipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(stopPipe), 0);
    for (const bool wired : {true, false}) {
        nivra_test::LogCapture log;
        auto* trigger = new stovik::FileSystemTrigger(wired ? stopPipe[0] : -1);
        trigger->start();
        ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains(WATCHING); }, 10000)) << log.dump();
        if (wired) {
            ASSERT_EQ(::write(stopPipe[1], "x", 1), 1);
        }
        stovik::FileSystemTrigger::safeDelete(trigger);
        EXPECT_EQ(log.contains("File system trigger thread did not stop within"), !wired) << wired << log.dump();
    }
    for (int fd : stopPipe)
        ::close(fd);
}

} // namespace
