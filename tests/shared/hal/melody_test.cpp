/*
 * Drives the buzzer class against a file at /dev/mldalm below a temporary root and compares the
 * records it wrote there. A tone must leave three of them, type, start and stop, and the
 * descriptor must read -1 again afterwards. Durations are checked as lower bounds, so a slow
 * machine cannot fail a beep. The last case builds no device tree and expects logged errors with
 * the same wait.
 */
#include "melody/melody.h"

#include "setup-root/fakesysfs.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using melody::Melody;
using nivra_test::LogCapture;
using nivra_test::TempRoot;

namespace {

// The last eight digits are the tone's type, low byte first: d0 07 00 00 is 0x7d0, or 2000.
const QByteArray TYPE_2000 = "40086d00 01000000d0070000\n";
const QByteArray START = "40016d01 01\n";
const QByteArray STOP = "40016d01 00\n";

QByteArray buzzerRecord(const TempRoot& root)
{
    return root.readFile(QStringLiteral("/dev/mldalm"));
}

} // namespace

TEST(Melody, ConstructionAndTonesSendTypeStartStop)
{
    TempRoot root;
    ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
    Melody buzzer;
    EXPECT_EQ(buzzerRecord(root), TYPE_2000 + START + STOP);
    EXPECT_EQ(buzzer.descriptor(), -1);

    // Emptied so that the records of the construction do not count towards the next comparison.
    root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
    QElapsedTimer timer;
    timer.start();
    buzzer.melodyPlay(0x12345678, 0);
    // A zero-length tone has nothing to wait for; only a hang reaches this.
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_EQ(buzzerRecord(root), "40086d00 0100000078563412\n" + START + STOP);
    EXPECT_EQ(buzzer.descriptor(), -1);
}

TEST(Melody, FixedBeepsTakeTheirTime)
{
    TempRoot root;
    ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
    Melody buzzer;
    struct Case {
        void (Melody::*beep)();
        int minMs;
        // Factor for the three-record group: a double beep must leave 2 * 3 = 6 lines.
        int tones;
    } cases[] = {{&Melody::playShortBeep, 30, 1}, {&Melody::playDoubleBeep, 190, 2}, {&Melody::playLongBeep, 500, 1}};
    for (const Case& c : cases) {
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        QElapsedTimer timer;
        timer.start();
        (buzzer.*c.beep)();
        EXPECT_GE(timer.elapsed(), c.minMs);
        EXPECT_EQ(buzzerRecord(root), (TYPE_2000 + START + STOP).repeated(c.tones));
        EXPECT_EQ(buzzer.descriptor(), -1);
    }
}

TEST(Melody, MissingDeviceLogsEachRequestAndStillWaits)
{
    TempRoot root;
    // The capture starts before the construction, which already sends requests. Errno 9 is EBADF,
    // the error for a descriptor that is not open.
    LogCapture log;
    Melody buzzer;
    QElapsedTimer timer;
    timer.start();
    buzzer.playShortBeep();
    EXPECT_GE(timer.elapsed(), 30);
    EXPECT_EQ(buzzer.descriptor(), -1);
    const std::string text = log.text();
    for (const char* line : {"Melody type cannot be sent -> ERRNO : 9", "Melody START cannot be sent -> ERRNO : 9",
                             "Melody STOP cannot be sent -> ERRNO : 9"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("ERROR"), std::string::npos);
    EXPECT_NE(text.find("spi_logger"), std::string::npos);
}
