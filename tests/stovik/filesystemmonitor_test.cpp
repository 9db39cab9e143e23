/*
 * These tests drive `stovik::FileSystemMonitor` with real inotify events from a temporary `/dev`.
 * A watch is added first, then files are created, and each `watch` call returns one event or a
 * timeout.
 */
#include "stovik/filesystemmonitor.h"

#include "support/temproot.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/inotify.h>

TEST(FileSystemMonitor, EveryEventOfOneReadIsHandedOutInOrder)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root("/dev")));
    stovik::FileSystemMonitor monitor;
    ASSERT_TRUE(monitor.addWatch(IN_CREATE, root("/dev").toUtf8().constData()));
    // Both nodes are created before the first wait, so one read gets both.
    root.writeFile(QStringLiteral("/dev/sg0"), QByteArray());
    root.writeFile(QStringLiteral("/dev/sda"), QByteArray());

    for (const char* expected : {"sg0", "sda"}) {
        unsigned int mask = 0;
        std::string name;
        ASSERT_EQ(monitor.watch(5000, mask, name), stovik::FileSystemMonitor::WATCH_EVENT) << expected;
        EXPECT_EQ(name, expected);
        EXPECT_TRUE(mask & IN_CREATE);
    }
    unsigned int mask = 0;
    std::string name;
    // With a zero timeout this returns at once and shows that the two creations produced no
    // further event.
    EXPECT_EQ(monitor.watch(0, mask, name), stovik::FileSystemMonitor::WATCH_TIMEOUT);
    EXPECT_TRUE(monitor.removeWatch());
}

TEST(FileSystemMonitor, AMissingDirectoryLeavesNothingOpenAndWaitsOnlyTimeOut)
{
    nivra_test::TempRoot root;
    stovik::FileSystemMonitor monitor;
    // Cleared so that the ENOENT checked below has to come from `addWatch`, which must leave errno
    // intact for its caller.
    errno = 0;
    EXPECT_FALSE(monitor.addWatch(IN_CREATE, root("/dev").toUtf8().constData()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(monitor.isWatching());
    unsigned int mask = 0;
    std::string name;
    EXPECT_EQ(monitor.watch(10, mask, name), stovik::FileSystemMonitor::WATCH_TIMEOUT);
    // Removing a watch that was not set up counts as success.
    EXPECT_TRUE(monitor.removeWatch());
}
