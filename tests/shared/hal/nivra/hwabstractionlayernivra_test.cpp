/*
 * Exercises the one hardware layer of the process, with the GPIO files, the buzzer file and the
 * flash file all below a temporary root. The fixture builds the fake tree and names the flash file
 * before a case first calls getInstance(), because that call builds the layer. The cases then call
 * the layer and read the files back to see which line or record was reached. Two cases do without
 * the fixture: one has no devices at all, the other changes the root while the process runs.
 */
#include "hal/nivra/hwabstractionlayer.h"

#include "setup-root/fakesysfs.h"
#include "support/hardwarelayerend.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <thread>

using hal::HwAbstractionLayer;
using nivra_test::LogCapture;
using nivra_test::TempRoot;

// The layer is one object per root: each case, on a root of its own, builds
// it there, whether it runs alone or after the others.
namespace {

class HwAbstractionLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes GoogleTest skip the case's body, so no layer is built on
        // an incomplete tree.
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        flashFile.set((root.path() + QStringLiteral("/flash.bin")).toLocal8Bit().constData());
    }

    // Reads one attribute file of a GPIO: line(48, "value") gives the content of
    // /sys/class/gpio/gpio48/value.
    QByteArray line(int number, const char* file) const
    {
        return root.readFile(QStringLiteral("/sys/class/gpio/gpio%1/%2").arg(number).arg(QLatin1String(file)));
    }

    // Members are destroyed from the last to the first. layerEnd therefore ends while the flash
    // variable and the root still exist; keep it last.
    TempRoot root;
    nivra_test::ScopedEnv flashFile{"NIVRA_SPI_FLASH_FILE"};
    const nivra_test::HardwareLayerEnd layerEnd;
};

} // namespace

TEST_F(HwAbstractionLayerTest, OneInstanceForConcurrentCallers)
{
    HwAbstractionLayer* first = nullptr;
    HwAbstractionLayer* second = nullptr;
    std::thread a([&] { first = HwAbstractionLayer::getInstance(); });
    std::thread b([&] { second = HwAbstractionLayer::getInstance(); });
    a.join();
    b.join();
    // Two null pointers would compare equal below, so null is ruled out first.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(HwAbstractionLayer::getInstance(), first);
    // Built once: the buzzer's set-up sequence was sent once.
    EXPECT_EQ(root.readFile(QStringLiteral("/dev/mldalm")),
              "40086d00 01000000d0070000\n40016d01 01\n40016d01 00\n");
}

TEST_F(HwAbstractionLayerTest, OutputLinesReachTheirGpios)
{
    HwAbstractionLayer* layer = HwAbstractionLayer::getInstance();
    // Creating the layer configures no line.
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/export")), "");

    layer->setDspResetLine(0);
    EXPECT_EQ(layer->getDspResetLine(), 0);
    EXPECT_EQ(line(48, "value"), "0");
    EXPECT_EQ(line(48, "direction"), "out");

    layer->setCalibrationWriteEnable(1);
    EXPECT_EQ(line(51, "value"), "1");
    EXPECT_EQ(layer->getCalibrationWriteEnable(), 1);

    layer->setLedA(1);
    layer->toggleLedA();
    EXPECT_EQ(line(49, "value"), "0");
    layer->setLedB(layer->getLedA());
    layer->toggleLedB();
    EXPECT_EQ(line(143, "value"), "1");
    EXPECT_EQ(layer->getLedB(), 1);
    // With active_low at 0 sysfs does not invert, so the values read above are the levels on the
    // lines.
    for (int gpio : {48, 51, 49, 143})
        EXPECT_EQ(line(gpio, "active_low"), "0") << gpio;
}

TEST_F(HwAbstractionLayerTest, PowerButtonIsConfiguredOnFirstUseAndWaitedOn)
{
    HwAbstractionLayer* layer = HwAbstractionLayer::getInstance();
    EXPECT_EQ(layer->getPowerButtonValue(), 1);
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/export")), "2");
    // The button's line is inverted by sysfs, unlike the output lines, which keep active_low at 0.
    EXPECT_EQ(line(2, "active_low"), "1");
    EXPECT_EQ(line(2, "direction"), "in");

    // Nobody presses here, so the wait has to run out after its one second and report false.
    EXPECT_FALSE(layer->waitForPowerButton(1, -1));

    const QString value = root(QStringLiteral("/sys/class/gpio/gpio2/value"));
    const QString edge = root(QStringLiteral("/sys/class/gpio/gpio2/edge"));
    // The wait above may have left "falling" in this file. Setting it back means that the thread
    // can only see the choice made by the next wait.
    root.writeFile(QStringLiteral("/sys/class/gpio/gpio2/edge"), "none");
    // The paths are captured by value, so the thread shares no string with the case. It polls at
    // most 500 times 10 ms, about 5 s, and then goes on even if the edge never appeared.
    std::thread press([value, edge] {
        // The wait reads the value right after it chose its edge; a press
        // before that read would be its starting value, not an edge.
        for (int i = 0; i < 500; ++i) {
            QFile chosen(edge);
            if (chosen.open(QIODevice::ReadOnly) && chosen.readAll() == "falling")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The edge file shows that the edge was chosen, not that the value has been read since.
        // The pause leaves time for that read.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        QFile file(value);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("0");
    });
    // An edge, not the end of the 5 s wait.
    EXPECT_TRUE(layer->waitForPowerButton(5, -1));
    // The check above does not leave the case when it fails, so the join is always reached.
    // Destroying a thread that was not joined would end the whole program.
    press.join();
    EXPECT_EQ(line(2, "edge"), "falling");
    EXPECT_EQ(layer->getPowerButtonValue(), 0);
}

TEST_F(HwAbstractionLayerTest, BeepsAndFlashGoThroughTheLayer)
{
    HwAbstractionLayer* layer = HwAbstractionLayer::getInstance();
    // Drops the three records sent when the layer was built, so only the beeps are counted.
    root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
    layer->playShortBeep();
    layer->playDoubleBeep();
    // One tone from the short beep and two from the double beep, three records each: 3 * 3 = 9
    // lines.
    EXPECT_EQ(root.readFile(QStringLiteral("/dev/mldalm")).count('\n'), 9);

    root.writeFile(QStringLiteral("/image.bin"), "firmware");
    EXPECT_TRUE(layer->erasePriven());
    EXPECT_TRUE(layer->updatePriven(root(QStringLiteral("/image.bin"))));
    EXPECT_TRUE(layer->checkPriven(root(QStringLiteral("/image.bin"))));
    EXPECT_TRUE(layer->readPriven(root(QStringLiteral("/saved.bin"))));
    const QByteArray saved = root.readFile(QStringLiteral("/saved.bin"));
    // The 8 image bytes and 248 zeros make one page of 256. The 257th byte is the first of the
    // next page and must still be 0xFF from the erase.
    EXPECT_EQ(saved.left(257), QByteArray("firmware") + QByteArray(248, '\0') + '\xFF');
    EXPECT_EQ(line(48, "value"), "1");
}

TEST(HwAbstractionLayerWithoutDevices, LogsAndCarriesOn)
{
    TempRoot root;
    // Captures from before the layer is built, because its construction already talks to the
    // buzzer.
    LogCapture log;
    HwAbstractionLayer* layer = HwAbstractionLayer::getInstance();
    // -1 stands apart from the two real levels, 0 and 1, and tells the caller that no value could
    // be read.
    EXPECT_EQ(layer->getPowerButtonValue(), -1);
    EXPECT_FALSE(layer->waitForPowerButton(1, -1));
    layer->setLedA(1);
    layer->toggleLedB();
    EXPECT_FALSE(layer->erasePriven());
    const std::string text = log.text();
    for (const char* part : {"SPI_IOC_WR_MODE() failed.", "Melody type cannot be sent -> ERRNO : 9",
                             "SPI message cannot be sent -> ERRNO : 9"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(HwAbstractionLayerRoots, EachRootGetsALayerOfItsOwn)
{
    const nivra_test::HardwareLayerEnd layerEnd;
    HwAbstractionLayer* first = nullptr;
    {
        TempRoot root;
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        first = HwAbstractionLayer::getInstance();
        first->setLedA(1);
        EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/gpio49/value")), "1");
    }
    TempRoot root;
    ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
    HwAbstractionLayer* layer = HwAbstractionLayer::getInstance();
    // The first layer serves only as an address to compare with. Its root is gone, so nothing is
    // called on it any more.
    EXPECT_NE(layer, first);
    EXPECT_EQ(HwAbstractionLayer::getInstance(), layer);
    layer->setLedA(1);
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/gpio49/value")), "1");
    EXPECT_EQ(root.readFile(QStringLiteral("/sys/class/gpio/export")), "49");
}
