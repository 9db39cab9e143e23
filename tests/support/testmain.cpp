#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Widgets must never need a display in the suite.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tests read their own log output; keep the console quiet unless asked.
    setenv("LOG4CPLUS_APPENDER", "CONSOLE", 0);
    // The logging library starts threads of its own, so forked death-test
    // children must start from scratch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
