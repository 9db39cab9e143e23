// The line switch in the test process: a hand-back with no remote mode in
// progress (the second of two for one mode) leaves one switcher device, and
// a line that never ends is not kept.
#include "brisko/comswitcher.h"

#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/usbgadgetline.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ComSwitcherHandBack, ASecondHandBackOnlyLogs)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    nivra_test::UsbGadgetLine line(root(QStringLiteral("/dev/ttyGS0")));
    nivra_test::LogCapture log;
    std::unique_ptr<brisko::ComSwitcher> switcher(new brisko::ComSwitcher);

    switcher->remoteProcolDone();
    EXPECT_EQ(1, log.count("brisko_logger", "INFO", "REMOTE Protocol handling has finished already."));
    ASSERT_TRUE(line.write("Q"));
    // One device reads the line: one prompt, not two.
    EXPECT_EQ(QByteArray("\nPlease write ID or send Magic number !\n"), line.readFor(1000));
}

// A line after a leading 'I' that does not end: the switch keeps none of it,
// answers its end once and detects afresh after it.
TEST(ComSwitcherLine, AnEndlessLineIsNotKept)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    nivra_test::UsbGadgetLine line(root(QStringLiteral("/dev/ttyGS0")));
    std::unique_ptr<brisko::ComSwitcher> switcher(new brisko::ComSwitcher);

    ASSERT_TRUE(line.write("IX"));
    const QByteArray junk(64 * 1024, 'x');
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(line.write(junk)) << "after " << i * junk.size() << " bytes";
        EXPECT_LE(switcher->heldBytes(), brisko::ComSwitcher::PALDO_HEADER_SIZE);
    }
    ASSERT_TRUE(line.write("\rQ"));
    const QByteArray answer = "\nUnknown command! \n"
                              "\nPlease write ID or send Magic number !\n";
    EXPECT_EQ(answer, line.read(answer.size(), 10000));
    EXPECT_EQ(QByteArray(), line.readFor(300));
}

} // namespace
