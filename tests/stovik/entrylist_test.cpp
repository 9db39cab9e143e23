#include "stovik/entrylist.h"

#include "ipc/fwinfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(EntryList, PredicatesPickByNameAndTypeAndAppend)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"4719_firmware_1.0.zip", "x4719_firmware_2.0.bin", "4719_firmware_2.0.zip.txt",
                             "4719_FIRMWARE_3.0.zip", "4719_firmware_3.0.ZIP", "log.txt"})
        ASSERT_NO_FATAL_FAILURE(touch(dir.filePath(QString::fromLatin1(name))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("4719_firmware_4.0.zip")));

    QStringList names{QStringLiteral("kept")};
    ASSERT_TRUE(stovik::entryList(dir.path(), stovik::isFirmwarePackage, names));
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("4719_firmware_1.0.zip"), QStringLiteral("kept"),
                                  QStringLiteral("x4719_firmware_2.0.bin")}));

    QStringList texts;
    ASSERT_TRUE(
        stovik::entryList(dir.path(), stovik::RegularFileWithExtensionPredicate(QStringLiteral(".txt")), texts));
    texts.sort();
    EXPECT_EQ(texts, QStringList({QStringLiteral("4719_firmware_2.0.zip.txt"), QStringLiteral("log.txt")}));

    QStringList files;
    ASSERT_TRUE(stovik::entryList(dir.path(), stovik::isRegularFile, files));
    EXPECT_EQ(files.size(), 6); // neither the directory nor "." and ".."

    QStringList none;
    EXPECT_FALSE(stovik::entryList(dir.filePath(QStringLiteral("missing")), stovik::isRegularFile, none));
    EXPECT_TRUE(none.isEmpty());
}

TEST(EntryList, FirmwareStatusValuesAreTheWireValues)
{
    EXPECT_EQ(ipc::FW_STATUS_OK, 0);
    EXPECT_EQ(ipc::FW_STATUS_UNPACKING_FAILED, 5);
    EXPECT_EQ(ipc::FW_STATUS_UPDATE_STARTED, 9);
    EXPECT_EQ(ipc::FW_STATUS_NO_MODEL_DIRECTORY, 11);
    EXPECT_EQ(ipc::FW_STATUS_SOFTWARE_BUG, 12);
}
