// A burst of one kind of log line on a clock the test moves: the first line
// in full, then one count per interval, and a quiet kind in full again.
#include "nivra/logging.h"
#include "shared/repeatedlog.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

class RepeatedLogTest : public ::testing::Test
{
protected:
    RepeatedLogTest()
    {
        repeated.setClock([this] { return clock; });
    }

    void refuse(int n, const char* who = "10.0.0.1")
    {
        for (int i = 0; i < n; ++i)
            repeated.write("refused", std::string("Refused PC connection from ") + who + ".");
    }

    nivra_test::LogCapture log;
    qint64 clock = 0;
    shared::RepeatedLog repeated{nivra::loggers::PALDO_ENGINE, nivra::LOG_LEVEL_WARN};
};

TEST_F(RepeatedLogTest, ABurstIsOneLineAndThenACountPerInterval)
{
    refuse(500);
    repeated.write("closed", "Connection 7 closed.");
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("WARN paldo_engine_logger Refused PC connection from 10.0.0.1."),
                                        QStringLiteral("WARN paldo_engine_logger Connection 7 closed.")}));

    // The burst goes on past the interval: its count, the last line's text.
    clock = 10000;
    refuse(1, "10.0.0.2");
    EXPECT_TRUE(log.contains("Refused PC connection from 10.0.0.1. (repeated 499 times in the last 10 s)"))
        << log.dump();
    clock = 15000;
    refuse(300, "10.0.0.3");
    EXPECT_EQ(log.lines().size(), 3);

    // A line of any kind writes the counts that are due; the last
    // interval's count covers the request that opened it too.
    clock = 20000;
    repeated.write("closed", "Connection 8 closed.");
    EXPECT_TRUE(log.contains("Refused PC connection from 10.0.0.3. (repeated 301 times in the last 10 s)"))
        << log.dump();
    // A kind without repeats in its interval is written in full again.
    EXPECT_TRUE(log.contains("Connection 8 closed.") && !log.contains("Connection 8 closed. (repeated"));
    EXPECT_EQ(log.lines().size(), 5);

    // Quiet for a whole interval: the next one is written in full.
    clock = 40000;
    refuse(1, "10.0.0.4");
    EXPECT_EQ(log.lines().last(), QStringLiteral("WARN paldo_engine_logger Refused PC connection from 10.0.0.4."));
}

TEST_F(RepeatedLogTest, FlushWritesWhatIsPendingAndTheIntervalIsSettable)
{
    repeated.setInterval(60000);
    refuse(3);
    clock = 30000;
    refuse(2, "10.0.0.9");
    EXPECT_EQ(log.lines().size(), 1);
    repeated.flush();
    EXPECT_EQ(log.lines().last(),
              QStringLiteral("WARN paldo_engine_logger Refused PC connection from 10.0.0.9. (repeated 4 times in "
                             "the last 30 s)"));
    // Nothing pending: a second flush writes nothing, and the next line is
    // written in full.
    repeated.flush();
    refuse(1);
    EXPECT_EQ(log.lines().size(), 3);
}

} // namespace
