/*
 * Tests erasing, programming, checking and reading back the flash, with a file as the chip and a
 * GPIO file as the DSP's reset line. Environment variables select the chip file and its faults,
 * and each case sets them before it builds its Priven. The good paths erase, program an image and
 * compare the chip file or the saved copy with the expected bytes. The failure paths look at the
 * result, the log and whether a file was left behind. Whether an operation succeeds or fails, the
 * reset line must read 1 afterwards, or the DSP would stay in reset.
 */
#include "priven/priven.h"

#include "setup-root/fakesysfs.h"
#include "support/hardwarelayerend.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <random>

using nivra_test::LogCapture;
using nivra_test::ScopedEnv;
using nivra_test::TempRoot;
using priven::Priven;

namespace {

// The standard fixes the output of mt19937 for a given seed, so a case sees the same bytes on each
// run and a failure can be repeated.
QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The flash access against the emulated chip (a file below the test root),
// with the DSP reset line on the fake sysfs tree.
class PrivenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        // Programmed all over, so only a real erase brings back 0xFF.
        root.writeFile(QStringLiteral("/flash.bin"), QByteArray(Priven::FLASH_SIZE, '\0'));
        flashFile.set(flashPath().toLocal8Bit().constData());
    }

    QString flashPath() const { return root.path() + QStringLiteral("/flash.bin"); }
    QByteArray flash() const { return root.readFile(QStringLiteral("/flash.bin")); }
    // Writes the content below the root and returns its full path. Calls without a name share
    // /image.bin, so a later image replaces the one before.
    QString image(const QByteArray& content, const QString& name = QStringLiteral("/image.bin")) const
    {
        root.writeFile(name, content);
        return root(name);
    }
    QByteArray resetLine() const { return root.readFile(QStringLiteral("/sys/class/gpio/gpio48/value")); }

    // The order matters at the end of a case: layerEnd is destroyed first, then the variables, and
    // the root with the chip file last.
    TempRoot root;
    ScopedEnv flashFile{"NIVRA_SPI_FLASH_FILE"};
    const ScopedEnv eraseRetry{"NIVRA_SPI_ERASE_RETRY_MS", "10"};
    // No fault to begin with; the cases that need one set it before they build their Priven.
    ScopedEnv flashFault{"NIVRA_SPI_FLASH_FAULT", nullptr};
    ScopedEnv busDevice{"SPI_BUS_DEVICE", nullptr};
    const nivra_test::HardwareLayerEnd layerEnd;
};

} // namespace

TEST_F(PrivenTest, ProgramsA300ByteImageInTwoPages)
{
    Priven flashAccess;
    // The chip file starts as zeros, so the 0xFF bytes expected further down depend on this erase.
    ASSERT_TRUE(flashAccess.erasePriven());
    EXPECT_EQ(flash(), QByteArray(Priven::FLASH_SIZE, '\xFF'));
    EXPECT_EQ(resetLine(), "1");

    const QByteArray content = randomBytes(300, 1);
    LogCapture log;
    ASSERT_TRUE(flashAccess.updatePriven(image(content)));
    EXPECT_TRUE(log.contains("Start programming the Priven... 300 bytes! ")) << log.text();
    EXPECT_EQ(resetLine(), "1");

    // Page 1 is filled up with zeros after the image's end.
    const QByteArray expected = content + QByteArray(212, '\0') + QByteArray(Priven::FLASH_SIZE - 512, '\xFF');
    // 300 image bytes and 212 zeros fill two pages of 256, 512 bytes in all. The pages behind them
    // must keep the erased 0xFF.
    EXPECT_EQ(flash(), expected);

    const QString saved = root(QStringLiteral("/saved.bin"));
    // Reading back covers the whole chip, so the saved file also holds the padding and the erased
    // rest, not just the 300 bytes.
    ASSERT_TRUE(flashAccess.readPriven(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_TRUE(flashAccess.checkPriven(image(content)));
}

// An image of exactly FLASH_SIZE bytes is the largest one accepted; one byte more is refused in a
// case further down.
TEST_F(PrivenTest, FullSizeImageRoundTrip)
{
    Priven flashAccess;
    const QByteArray content = randomBytes(Priven::FLASH_SIZE, 2);
    ASSERT_TRUE(flashAccess.erasePriven());
    ASSERT_TRUE(flashAccess.updatePriven(image(content)));
    EXPECT_EQ(flash(), content);
    LogCapture log;
    EXPECT_TRUE(flashAccess.checkPriven(image(content)));
    EXPECT_TRUE(log.contains("Requested DSP FW is UP-TO-DATE")) << log.text();
    ASSERT_TRUE(flashAccess.readPriven(root(QStringLiteral("/saved.bin"))));
    EXPECT_EQ(root.readFile(QStringLiteral("/saved.bin")), content);
    EXPECT_EQ(resetLine(), "1");
}

TEST_F(PrivenTest, EmptyImageProgramsNothing)
{
    Priven flashAccess;
    ASSERT_TRUE(flashAccess.erasePriven());
    // Zero bytes need zero pages, and that counts as success. The comparison below shows that not
    // even a page of padding was written.
    EXPECT_TRUE(flashAccess.updatePriven(image(QByteArray())));
    EXPECT_EQ(flash(), QByteArray(Priven::FLASH_SIZE, '\xFF'));
}

TEST_F(PrivenTest, CheckComparesOnlyTheImagesBytes)
{
    Priven flashAccess;
    const QByteArray content = randomBytes(Priven::FLASH_SIZE, 3);
    ASSERT_TRUE(flashAccess.erasePriven());
    ASSERT_TRUE(flashAccess.updatePriven(image(content)));

    QByteArray changed = content.left(1000);
    // Flipping one bit makes the byte differ whatever its random value was. It is the last of
    // 1000, behind the three full pages (768 bytes), so a check that covered only full pages would
    // miss it.
    changed[999] = static_cast<char>(changed[999] ^ 0x01);
    // In the third case all bytes of the flash match and only the length, FLASH_SIZE + 1, is
    // wrong. A check that stopped at the end of the flash would wrongly accept it.
    struct Case {
        const char* what;
        QByteArray image;
        bool upToDate;
    } cases[] = {
        {"first 1000 bytes", content.left(1000), true},
        {"last byte differs", changed, false},
        {"longer than the flash", content + "x", false},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from the case before cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(flashAccess.checkPriven(image(c.image)), c.upToDate) << c.what;
        EXPECT_TRUE(log.contains(c.upToDate ? "Requested DSP FW is UP-TO-DATE" : "Requested DSP FW is NOT actual..."))
            << c.what << log.text();
        EXPECT_EQ(resetLine(), "1") << c.what;
    }
}

TEST_F(PrivenTest, UnreadableImageIsNeverUpToDate)
{
    Priven flashAccess;
    ASSERT_TRUE(flashAccess.erasePriven());
    LogCapture log;
    // An image that cannot be read must not pass for an empty one, which would have no byte that
    // differs.
    EXPECT_FALSE(flashAccess.checkPriven(root(QStringLiteral("/missing.bin"))));
    EXPECT_FALSE(flashAccess.updatePriven(root(QStringLiteral("/missing.bin"))));
    EXPECT_FALSE(log.contains("UP-TO-DATE")) << log.text();
    EXPECT_EQ(resetLine(), "1");
}

TEST_F(PrivenTest, ImageLargerThanTheFlashIsRefusedBeforeAnyTransfer)
{
    Priven flashAccess;
    ASSERT_TRUE(flashAccess.erasePriven());
    LogCapture log;
    // The image is all zeros while the erased chip is all 0xFF, so even one programmed byte would
    // show in the comparison below.
    EXPECT_FALSE(flashAccess.updatePriven(image(QByteArray(Priven::FLASH_SIZE + 1, '\0'))));
    EXPECT_FALSE(log.contains("Start programming")) << log.text();
    EXPECT_EQ(flash(), QByteArray(Priven::FLASH_SIZE, '\xFF'));
    EXPECT_EQ(resetLine(), "1");
}

// With the chip reporting busy for good, erasing, programming and reading must each give up and
// return false instead of waiting forever.
TEST_F(PrivenTest, FlashStuckBusyTimesOutAndReleasesTheDsp)
{
    flashFault.set("busy");
    Priven flashAccess;
    LogCapture log;
    EXPECT_FALSE(flashAccess.erasePriven());
    EXPECT_FALSE(flashAccess.updatePriven(image(randomBytes(300, 4))));
    EXPECT_FALSE(flashAccess.readPriven(root(QStringLiteral("/saved.bin"))));
    const std::string text = log.text();
    EXPECT_NE(text.find("Start erasing the whole Priven... "), std::string::npos) << text;
    EXPECT_NE(text.find("Flash is not ready!!! "), std::string::npos) << text;
    EXPECT_EQ(resetLine(), "1");
    // A failed read must leave no file that could be taken for a real copy of the flash.
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/saved.bin"))));
}

TEST_F(PrivenTest, FailedTransfersAreLoggedWithTheirError)
{
    flashFault.set("fail");
    Priven flashAccess;
    LogCapture log;
    EXPECT_FALSE(flashAccess.erasePriven());
    // When the flash cannot be read the answer is false, the same as for a different image.
    EXPECT_FALSE(flashAccess.checkPriven(image("abc")));
    EXPECT_FALSE(flashAccess.readPriven(root(QStringLiteral("/saved.bin"))));
    // Errno 5 is EIO, the error of the transfer itself; a descriptor that is not open would give
    // 9.
    EXPECT_TRUE(log.contains("SPI message cannot be sent -> ERRNO : 5")) << log.text();
    EXPECT_EQ(resetLine(), "1");
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("/saved.bin"))));
}

TEST_F(PrivenTest, MissingSpiDeviceLogsTheSetUpAndTransferFailures)
{
    // With no chip file named, the access falls to the bus device, and the one named below does
    // not exist.
    flashFile.set(nullptr);
    busDevice.set("/dev/spidev9.9");
    // Started before the construction so that messages logged there are kept as well. A failed
    // set-up does not stop the object from being built; the caller learns of it when erasePriven()
    // returns false.
    LogCapture log;
    Priven flashAccess;
    EXPECT_FALSE(flashAccess.erasePriven());
    const std::string text = log.text();
    for (const char* line : {"SPI_IOC_WR_MODE() failed.", "SPI_IOC_RD_MODE() failed.",
                             "SPI_IOC_WR_BITS_PER_WORD() failed.", "SPI_IOC_RD_BITS_PER_WORD() failed.",
                             "SPI_IOC_WR_MAX_SPEED_HZ() failed.", "SPI_IOC_RD_MAX_SPEED_HZ() failed.",
                             "SPI message cannot be sent -> ERRNO : 9"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(resetLine(), "1");
}

TEST_F(PrivenTest, SavingFailures)
{
    Priven flashAccess;
    // Two ways for saving to fail after a good read. The missing directory already prevents the
    // open, while Linux lets /dev/full be opened and fails the writes, so the result of writing
    // has to be checked too.
    struct Case {
        const char* what;
        QString target;
    } cases[] = {
        {"missing directory", root(QStringLiteral("/no/such/dir/saved.bin"))},
        {"full device (short write)", QStringLiteral("/dev/full")},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(flashAccess.readPriven(c.target)) << c.what;
        EXPECT_TRUE(log.contains("Saving the FLASH content....error!!")) << c.what << log.text();
        EXPECT_EQ(resetLine(), "1") << c.what;
    }
}
