/*
 * These tests fill temporary directories with real entries and check which names
 * `stovik::entryList` appends for each predicate. The first two cover picking by name and by type,
 * and the third feeds `entryType` directory records whose type has been blanked. The last one is
 * separate and pins the numbers of some `ipc` status values. `STICK_ENTRIES` and
 * `makeStickEntries` describe the same six entries, so a change to one needs the same change in
 * the other.
 */
#include "stovik/entrylist.h"

#include "ipc/fwinfo.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A failed ASSERT returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A Unix socket bound at `path`; the name stays when the socket is closed.
void bindSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The zeroed structure supplies the terminator of `sun_path`, because the memcpy below copies
    // the name without one.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less leaves room for at least one zero byte after the name.
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    // The result is checked after the close, so a failed bind does not leave the descriptor open.
    ASSERT_EQ(bound, 0) << std::strerror(errno);
}

// Every kind of entry a stick can hold, each named as a firmware package,
// with the type lstat gives it.
const std::map<QString, unsigned char> STICK_ENTRIES = {
    {QStringLiteral("4719_firmware_file.zip"), DT_REG},   {QStringLiteral("4719_firmware_tofile.zip"), DT_LNK},
    {QStringLiteral("4719_firmware_tofifo.zip"), DT_LNK}, {QStringLiteral("4719_firmware_socket.zip"), DT_SOCK},
    {QStringLiteral("4719_firmware_fifo.zip"), DT_FIFO},  {QStringLiteral("4719_firmware_dir.zip"), DT_DIR},
};

void makeStickEntries(const QTemporaryDir& dir)
{
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    ASSERT_NO_FATAL_FAILURE(touch(path("4719_firmware_file.zip")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("4719_firmware_fifo.zip")).constData(), 0600), 0);
    // The link target is a bare name, which resolves in the directory holding the link, so it
    // works wherever the temporary directory lies.
    ASSERT_TRUE(QFile::link(QStringLiteral("4719_firmware_file.zip"), path("4719_firmware_tofile.zip")));
    ASSERT_TRUE(QFile::link(QStringLiteral("4719_firmware_fifo.zip"), path("4719_firmware_tofifo.zip")));
    ASSERT_NO_FATAL_FAILURE(bindSocket(path("4719_firmware_socket.zip")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("4719_firmware_dir.zip")));
}

} // namespace

TEST(EntryList, PredicatesPickByNameAndTypeAndAppend)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Of these six, the package predicate takes `4719_firmware_1.0.zip` and
    // `x4719_firmware_2.0.bin`. Text before the number is accepted, while a further extension and
    // upper case in the name or the extension are not.
    for (const char* name : {"4719_firmware_1.0.zip", "x4719_firmware_2.0.bin", "4719_firmware_2.0.zip.txt",
                             "4719_FIRMWARE_3.0.zip", "4719_firmware_3.0.ZIP", "log.txt"})
        ASSERT_NO_FATAL_FAILURE(touch(dir.filePath(QString::fromLatin1(name))));
    // The name alone would pass as a package, so its absence from the results shows that the type
    // is checked too.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("4719_firmware_4.0.zip")));

    // An entry already in the list must survive the call, which proves that names are appended and
    // the list is not cleared.
    QStringList names{QStringLiteral("kept")};
    ASSERT_TRUE(stovik::entryList(dir.path(), stovik::isFirmwarePackage, names));
    // Directory order is unspecified, so the lists with several names are sorted before they are
    // compared.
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
    // A directory that cannot be opened gives false and adds nothing to the list.
    EXPECT_FALSE(stovik::entryList(dir.filePath(QStringLiteral("missing")), stovik::isRegularFile, none));
    EXPECT_TRUE(none.isEmpty());
}

// A link (to a file or to a FIFO), a socket, a FIFO and a directory are no
// package and nothing to copy, however they are named; only the regular
// file is.
TEST(EntryList, OnlyRegularFilesPassTheFilters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(makeStickEntries(dir));
    const QStringList regular{QStringLiteral("4719_firmware_file.zip")};

    QStringList packages;
    ASSERT_TRUE(stovik::entryList(dir.path(), stovik::isFirmwarePackage, packages));
    EXPECT_EQ(packages, regular);
    QStringList files;
    ASSERT_TRUE(stovik::entryList(dir.path(), stovik::isRegularFile, files));
    EXPECT_EQ(files, regular);
    QStringList zips;
    ASSERT_TRUE(stovik::entryList(dir.path(), stovik::RegularFileWithExtensionPredicate(QStringLiteral(".zip")), zips));
    EXPECT_EQ(zips, regular);
}

// Where the directory gives no type, lstat's is taken: a link stays a link.
TEST(EntryList, AnEntryOfUnknownTypeIsLookedAtWithLstat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(makeStickEntries(dir));
    DIR* stream = ::opendir(QFile::encodeName(dir.path()).constData());
    ASSERT_NE(stream, nullptr);
    std::map<QString, unsigned char> types;
    while (const dirent* entry = ::readdir(stream)) {
        // The type is blanked in a copy, which forces `entryType` to find it from the name and the
        // open stream.
        dirent unknown = *entry;
        unknown.d_type = DT_UNKNOWN;
        const QString name = QFile::decodeName(entry->d_name);
        // The two dot entries have no counterpart in `STICK_ENTRIES` and would break the
        // comparison of the maps.
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            types[name] = stovik::entryType(stream, unknown);
    }
    // No entry has this name, so the lookup fails and the type stays DT_UNKNOWN. The check has to
    // come before `closedir`, as it still uses the stream.
    dirent gone = {};
    std::strcpy(gone.d_name, "gone");
    EXPECT_EQ(stovik::entryType(stream, gone), DT_UNKNOWN);
    ::closedir(stream);
    EXPECT_EQ(types, STICK_ENTRIES);
}

// The numbers are written out so that inserting or reordering an enumerator fails here, even
// though code using the names would still compile.
TEST(EntryList, FirmwareStatusValuesAreTheWireValues)
{
    EXPECT_EQ(ipc::FW_STATUS_OK, 0);
    EXPECT_EQ(ipc::FW_STATUS_UNPACKING_FAILED, 5);
    EXPECT_EQ(ipc::FW_STATUS_UPDATE_STARTED, 9);
    EXPECT_EQ(ipc::FW_STATUS_NO_MODEL_DIRECTORY, 11);
    EXPECT_EQ(ipc::FW_STATUS_SOFTWARE_BUG, 12);
}
