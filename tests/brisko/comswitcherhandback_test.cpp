// The line switch in the test process: a hand-back with no remote mode in
// progress (the second of two for one mode) leaves one switcher device.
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

} // namespace
