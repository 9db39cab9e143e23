#include "stovik/firmwarearchive.h"

#include "support/firmwarepackage.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using stovik::FirmwareArchive;
using Members = std::vector<FirmwareArchive::ListedMember>;

const char* const ALL_UPDATE_MEMBERS = "4719_firmware/update/*";

// The package that the helpers of the test support put on the stick below
// the root.
std::string stickPackage(const nivra_test::TempRoot& root)
{
    return root(QStringLiteral("/update/Tarvo4719/4719_firmware_2.0.zip")).toStdString();
}

// Lists the update folder of `package` and unpacks its members one by one
// below the root's data directory, as an installation does: false at the
// first refusal.
bool unpackAll(const nivra_test::TempRoot& root, const std::string& package)
{
    const std::string target = root(QStringLiteral("/var/lib/nivra")).toStdString();
    Members members;
    if (!FirmwareArchive::listMembers(package, {ALL_UPDATE_MEMBERS}, members))
        return false;
    for (const FirmwareArchive::ListedMember& member : members) {
        if (!FirmwareArchive::unpackMember(package, member, target))
            return false;
    }
    return FirmwareArchive::unpackedAsListed(package, members, target);
}

struct ListingLineCase
{
    const char* name;
    std::string line;
    bool parsed;
    std::string memberName;
    uint64_t bytes;
};

void PrintTo(const ListingLineCase& c, std::ostream* os)
{
    *os << c.name;
}

using ListingLine = ::testing::TestWithParam<ListingLineCase>;

TEST_P(ListingLine, GivesTheNameAndSizeOfAWholeLineOnly)
{
    const ListingLineCase& c = GetParam();
    FirmwareArchive::ListedMember member{"unchanged", 7};
    EXPECT_EQ(FirmwareArchive::parseListingLine(c.line, member), c.parsed);
    if (c.parsed) {
        EXPECT_EQ(member.name, c.memberName);
        EXPECT_EQ(member.bytes, c.bytes);
    }
}

const ListingLineCase LISTING_LINES[] = {
    {"AFile", "-rw-r--r--  3.0 unx      166 tx defN 26-Jan-01 00:00 4719_firmware/update/checkversion.sh", true,
     "4719_firmware/update/checkversion.sh", 166},
    // Only the one blank after the time parts the fields from the name.
    {"ANameWithBlanks", "-rw-r--r--  3.0 unx        4 tx stor 26-Jan-01 00:00  a  b ", true, " a  b ", 4},
    {"ADirectory", "drwxr-xr-x  3.0 unx        0 bx stor 26-Jan-01 00:00 4719_firmware/update/", true,
     "4719_firmware/update/", 0},
    {"TheLargestSize", "-rw-r--r--  3.0 unx 18446744073709551615 tx defN 26-Jan-01 00:00 big", true, "big",
     std::numeric_limits<uint64_t>::max()},
    {"ASizeBeyondTheLargest", "-rw-r--r--  3.0 unx 18446744073709551616 tx defN 26-Jan-01 00:00 big", false, "", 0},
    {"ASizeThatIsNoNumber", "-rw-r--r--  3.0 unx      4k tx stor 26-Jan-01 00:00 name", false, "", 0},
    {"ANegativeSize", "-rw-r--r--  3.0 unx       -4 tx stor 26-Jan-01 00:00 name", false, "", 0},
    {"NoName", "-rw-r--r--  3.0 unx        4 tx stor 26-Jan-01 00:00", false, "", 0},
    {"NoNameAfterTheBlank", "-rw-r--r--  3.0 unx        4 tx stor 26-Jan-01 00:00 ", false, "", 0},
    {"TooFewFields", "-rw-r--r--  3.0 unx", false, "", 0},
};

INSTANTIATE_TEST_SUITE_P(FirmwareArchive, ListingLine, ::testing::ValuesIn(LISTING_LINES),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoomCase
{
    const char* name;
    Members members;
    uint64_t blocks;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

using Room = ::testing::TestWithParam<RoomCase>;

// In blocks of 4096 bytes.
TEST_P(Room, IsCountedInWholeBlocks)
{
    EXPECT_EQ(FirmwareArchive::unpackedBytes(GetParam().members, 4096), GetParam().blocks * 4096);
}

const RoomCase ROOMS[] = {
    {"NothingListed", {}, 0},
    {"AnEmptyFileTakesABlock", {{"a", 0}}, 1},
    {"AFileOfABlock", {{"a", 4096}}, 1},
    {"AFileOneByteLonger", {{"a", 4097}}, 2},
    // The folders made for a member count as the listed ones do, each once.
    {"FoldersListedOrMadeCountOnce", {{"d/", 0}, {"d/e/x", 1}, {"d/e/y", 1}, {"d/z", 1}}, 5},
};

INSTANTIATE_TEST_SUITE_P(FirmwareArchive, Room, ::testing::ValuesIn(ROOMS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareArchive, TheRoomOfMembersOfForgedSizesStopsAtTheLargestNumber)
{
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(FirmwareArchive::unpackedBytes({{"a", most}}, 4096), most);
    EXPECT_EQ(FirmwareArchive::unpackedBytes({{"a", most / 2}, {"b", most / 2}}, 1), most - 1);
    EXPECT_EQ(FirmwareArchive::unpackedBytes({{"a", most / 2}, {"b", most / 2}, {"c", 1}, {"d", 1}}, 1), most);
}

// With its README and two scripts, a package of 997 images holds as many
// members as a package may; one more image is too many, which the listing
// alone shows.
TEST(FirmwareArchive, ListsAsManyMembersAsAPackageMayHoldAndRefusesOneMore)
{
    nivra_test::TempRoot root;
    auto makePackage = [&](int images) {
        nivra_test::makeFirmwarePackageWithZeros(root(QStringLiteral("/update")), "2.0",
                                                 nivra_test::oneByteImages(images));
    };
    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(makePackage(997));
    Members members;
    EXPECT_TRUE(FirmwareArchive::listMembers(stickPackage(root), {ALL_UPDATE_MEMBERS}, members)) << log.dump();
    EXPECT_EQ(members.size(), FirmwareArchive::MAX_PACKAGE_MEMBERS);

    ASSERT_NO_FATAL_FAILURE(makePackage(998));
    members.clear();
    EXPECT_FALSE(FirmwareArchive::listMembers(stickPackage(root), {ALL_UPDATE_MEMBERS}, members));
    EXPECT_EQ(log.count(QStringLiteral("ERROR usb-update_logger Firmware %1 lists 1001 members for "
                                       "\"4719_firmware/update/*\", more than the 1000 a firmware package may hold: "
                                       "it is not unpacked")
                            .arg(QString::fromStdString(stickPackage(root)))),
              1)
        << log.dump();
}

// A package that unzip refuses, or that unpacks a member to another size
// than it lists, is refused with a line that names it and says why; where
// unzip refused it, with unzip's reason, not only in what unzip printed.
struct RefusalCase
{
    const char* name;
    std::function<void(const QString& stick)> makePackage;
    const char* refusal;
    const char* unzipSays; // nullptr: the line ends with the refusal
};

// A forged package whose listing gives one of its scripts a size other
// than the one it unpacks to. Its largest honest member is the version
// script of 166 bytes.
std::function<void(const QString& stick)> forgedPackage(quint64 trueBytes, quint64 listedBytes)
{
    return [=](const QString& stick) {
        nivra_test::makeFirmwarePackageWithZeros(stick, "2.0", QStringLiteral("forged.sh"), trueBytes, listedBytes);
    };
}

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

using Refusal = ::testing::TestWithParam<RefusalCase>;

TEST_P(Refusal, IsLoggedWithItsReason)
{
    const RefusalCase& c = GetParam();
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    ASSERT_NO_FATAL_FAILURE(c.makePackage(root(QStringLiteral("/update"))));

    nivra_test::LogCapture log;
    EXPECT_FALSE(unpackAll(root, stickPackage(root))) << log.dump();
    const QString refusal = QStringLiteral("ERROR usb-update_logger Firmware %1 %2")
                                .arg(QString::fromStdString(stickPackage(root)), QLatin1String(c.refusal));
    const QStringList lines = log.lines().filter(refusal);
    ASSERT_EQ(lines.size(), 1) << log.dump();
    if (c.unzipSays) {
        EXPECT_TRUE(lines.first().contains(QStringLiteral(": unzip says \""))) << log.dump();
        EXPECT_TRUE(lines.first().contains(QLatin1String(c.unzipSays))) << log.dump();
    } else {
        EXPECT_TRUE(lines.first().endsWith(refusal)) << log.dump();
    }
}

const RefusalCase REFUSALS[] = {
    // unzip lists the name with "^J" for the line feed; no pattern matches
    // the member then.
    {"MemberNameWithALineFeed",
     [](const QString& stick) {
         nivra_test::makeFirmwarePackageWithZeros(stick, "2.0", QStringLiteral("a\nb.sh"), 10);
     },
     "fails to unpack its member 4719_firmware/update/a", "filename not matched"},
    {"NotAZipArchive",
     [](const QString& stick) {
         QFile file(stick + QStringLiteral("/Tarvo4719/4719_firmware_2.0.zip"));
         ASSERT_TRUE(QDir().mkpath(stick + QStringLiteral("/Tarvo4719")));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("not an archive\n");
     },
     "cannot be listed, it is not unpacked", "End-of-central-directory signature not found"},
    // Cut off by the unpack itself, at its own listed size.
    {"FarLargerThanListed", forgedPackage(32u << 20, 100),
     "unpacks its member 4719_firmware/update/forged.sh to more than the 100 bytes it lists: it is not unpacked",
     nullptr},
    // Within the largest size listed, still past its own.
    {"LargerThanListed", forgedPackage(150, 100),
     "unpacks its member 4719_firmware/update/forged.sh to more than the 100 bytes it lists: it is not unpacked",
     nullptr},
    // Held to one byte more than it lists, a member that is one byte longer
    // unpacks whole and is refused for its true size; one held to its
    // listed size would look like an honest member cut off.
    {"OneByteLongerThanListed", forgedPackage(101, 100),
     "unpacks its member 4719_firmware/update/forged.sh to 101 bytes where it lists 100: it is not unpacked", nullptr},
    {"SmallerThanListed", forgedPackage(10, 1000),
     "unpacks its member 4719_firmware/update/forged.sh to 10 bytes where it lists 1000: it is not unpacked", nullptr},
};

INSTANTIATE_TEST_SUITE_P(FirmwareArchive, Refusal, ::testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// unzip reads the names it is given as patterns: each member still
// unpacks as itself, beside the member its name would match as a pattern.
TEST(FirmwareArchive, MemberNamesWithWildcardCharactersUnpackAsThemselves)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra"))));
    const QStringList names{QStringLiteral("image1.bin"), QStringLiteral("image[1].bin"), QStringLiteral("a*b"),
                            QStringLiteral("a?b"), QStringLiteral("a\\b")};
    std::vector<nivra_test::PackageMember> members = nivra_test::firmwarePackageMembers("2.0");
    for (const QString& name : names)
        members.push_back({name, name.toUtf8() + QByteArray(100, '.')});
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageOf(root(QStringLiteral("/update")), "2.0", members));

    nivra_test::LogCapture log;
    ASSERT_TRUE(unpackAll(root, stickPackage(root))) << log.dump();
    for (const QString& name : names) {
        EXPECT_EQ(root.readFile(QStringLiteral("/var/lib/nivra/4719_firmware/update/") + name),
                  name.toUtf8() + QByteArray(100, '.'));
    }
}

} // namespace
