/*
 * Builds small trees under a temporary root, runs a delete function on them and checks by path
 * what is left. The functions differ in reach: deleteDirectory takes the listed files and then the
 * emptied directory, deleteDirectoryFiles leaves subdirectories alone, and
 * deleteDirectoryRecursively clears the directories directly below the given one, except a named
 * one.
 */
#include "system/systemfilehandler.h"

#include "support/scopedstate.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using nivra_system::SystemFileHandler;
using nivra_test::TempRoot;

namespace {
bool exists(const TempRoot& root, const QString& p)
{
    return QFileInfo::exists(root(p));
}
} // namespace

TEST(SystemFileHandler, DeleteDirectoryRemovesFilesAndDirectory)
{
    TempRoot root;
    root.writeFile("/d/a", "1");
    root.writeFile("/d/b", "2");
    root.writeFile("/h/a", "1");
    root.writeFile("/h/.hidden", "2");
    SystemFileHandler::deleteDirectory(root("/d"));
    SystemFileHandler::deleteDirectory(root("/h"));
    EXPECT_FALSE(exists(root, "/d"));
    // A hidden file is not listed, so the directory stays with it.
    EXPECT_FALSE(exists(root, "/h/a"));
    EXPECT_TRUE(exists(root, "/h/.hidden"));
}

TEST(SystemFileHandler, DeleteDirectoryFilesKeepsDirectories)
{
    TempRoot root;
    root.writeFile("/d/a", "1");
    root.writeFile("/d/b", "2");
    root.writeFile("/d/sub/c", "3");
    SystemFileHandler::deleteDirectoryFiles(root("/d"));
    EXPECT_FALSE(exists(root, "/d/a"));
    EXPECT_FALSE(exists(root, "/d/b"));
    EXPECT_TRUE(exists(root, "/d/sub/c"));
}

TEST(SystemFileHandler, DeleteDirectoryRecursivelyKeepsNamedAndParentFiles)
{
    TempRoot root;
    for (const char* d : {"a", "b", "c", ".d"}) {
        root.writeFile(QStringLiteral("/p/%1/f").arg(d), "1");
        root.writeFile(QStringLiteral("/p/%1/.h").arg(d), "1");
    }
    root.writeFile("/p/top", "1");
    root.writeFile("/p/c/nested/g", "1");
    SystemFileHandler::deleteDirectoryRecursively(root("/p"), "b");
    EXPECT_FALSE(exists(root, "/p/a"));
    // Hidden entries count here, unlike in deleteDirectory: .d goes although its own name and its
    // file .h start with a dot.
    EXPECT_FALSE(exists(root, "/p/.d"));
    EXPECT_TRUE(exists(root, "/p/b/f"));
    EXPECT_TRUE(exists(root, "/p/b/.h"));
    EXPECT_TRUE(exists(root, "/p/top"));
    // One level deep: a nested directory keeps its parent alive.
    EXPECT_FALSE(exists(root, "/p/c/f"));
    EXPECT_TRUE(exists(root, "/p/c/nested/g"));
}

TEST(SystemFileHandler, EmptyPathRemovesNothing)
{
    TempRoot root;
    root.writeFile("/keep", "1");
    // Declared after root, so it is destroyed before the temporary directory is.
    const nivra_test::ScopedCurrentDir before;
    // Qt takes an empty path for the current directory. Moving into the root first means that a
    // call which fails to stop at the empty path would delete keep and be noticed.
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    SystemFileHandler::deleteDirectory(QString());
    SystemFileHandler::deleteDirectoryFiles(QString());
    SystemFileHandler::deleteDirectoryRecursively(QString(), QString());
    EXPECT_TRUE(exists(root, "/keep"));
}
