#include "stovik/progresssink.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "stovik/filedatasink.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/vantelstandin.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ProgressSink, ReportStepsAndEstimates)
{
    // The three largest totals give the total divided by 1024, to the nearest whole number:
    // 167772160 gives 163840, and 4294967295 gives 4194304, not 4194303. A total of 0 still gives
    // a step of 1.
    const struct
    {
        uint32_t total;
        uint32_t step;
    } steps[] = {{0, 1},
                 {4, 1},
                 {1000, 199},
                 {10485760, 152658},
                 {167772160, 163840},
                 {167772161, 163840},
                 {4294967295u, 4194304}};
    for (const auto& c : steps)
        EXPECT_EQ(stovik::ProgressSink::reportStep(c.total), c.step) << c.total;

    // The expected seconds fit the whole multiples of 302080 bytes left, raised to the next
    // multiple of five above them: 1510400 is 5 * 302080 and gives 10, one byte less gives 5.
    // Nothing left still gives 5.
    const struct
    {
        uint32_t left;
        int32_t seconds;
    } estimates[] = {{0, 5}, {1000, 5}, {1510400, 10}, {2114560, 10}, {302080 * 5 - 1, 5}, {302080 * 9, 10}};
    for (const auto& c : estimates)
        EXPECT_EQ(stovik::ProgressSink::estimateSeconds(c.left), c.seconds) << c.left;
}

TEST(ProgressSink, CurrentFileFillsNameAndFolderBelowTheMountPoint)
{
    // No handler is needed, as the test only reads the sink's own record and sends no report.
    stovik::ProgressSink sink(nullptr, 0, 10, 1);
    sink.setCurrentFile(QStringLiteral("/update/Tarvo4719/000056789/screenshots/a.png"));
    EXPECT_STREQ(sink.progress().fileName, "a.png");
    EXPECT_STREQ(sink.progress().destination, "Tarvo4719/000056789/screenshots");

    // A name of 200 bytes fills the field without a terminating zero.
    const QString longName(200, QLatin1Char('n'));
    sink.setCurrentFile(QStringLiteral("/update/x/") + longName);
    // Compared by length: a string comparison would read on past the field in search of a zero.
    EXPECT_EQ(QByteArray(sink.progress().fileName, 128), QByteArray(128, 'n'));
    EXPECT_STREQ(sink.progress().destination, "x");
    EXPECT_EQ(sink.progress().remainingSeconds, -1);
}

// A progress sink in front of a file sink, reporting to the vantel stand-in
// from a worker thread as a copy job does.
struct Chain
{
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    nivra_test::VantelStandIn vantel;
    std::unique_ptr<ipc::IpcClient> client = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY);
    ipc::IpcClientTimeoutHandler handler{client.get()};
    stovik::FileDataSink file{QStringLiteral("USB Stick Copy")};

    Chain()
    {
        handler.setExtraWaits({{0, 0, 0}});
        root.writeFile(QStringLiteral("/stick/.keep"), QByteArray());
        // gtest allows no ASSERT in a constructor, so a failed open is recorded and the test goes
        // on.
        EXPECT_TRUE(file.open(root("/stick/f")));
    }
};

TEST(ProgressSink, ReportsTheFirstBlockEachStepAndEveryBlockPastTheTotal)
{
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Chain chain;
    bool finalized = false;
    nivra_test::runInWorker([&] {
        // Twelve blocks of 100 bytes against a total of 1000: the tenth reaches the total, and the
        // last two go past it.
        stovik::ProgressSink sink(&chain.handler, 0, 1000, 2);
        sink.setDataSink(&chain.file);
        const QByteArray block(100, 'x');
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(sink.transfer(block.constData(), size_t(block.size())));
        sink.setDataSink(nullptr);
        finalized = sink.reportFinalizing();
        sink.unlockUserInterface();
    });
    EXPECT_TRUE(finalized);
    // The count is capped at the total, so the four reports of 1000 are blocks 10, 11 and 12 and
    // the final one. The first report does not shift the steps: 199 bytes counted from it would
    // make the second report 300, not 200.
    const QList<ipc::FILE_COPY_PROGRESS> reports = chain.vantel.progressReports();
    QList<uint32_t> done;
    for (const auto& r : reports)
        done.append(r.doneBytes);
    // Step 199: 100 (first block), 200, 400, 600, 800, then 1000 and every
    // block past it, then the final report.
    EXPECT_EQ(done, (QList<uint32_t>{100, 200, 400, 600, 800, 1000, 1000, 1000, 1000}));
    // 900 bytes are left after the first block, which gives the smallest estimate.
    EXPECT_EQ(reports.at(0).remainingSeconds, 5);
    EXPECT_EQ(reports.at(0).fileCount, 2u);
    EXPECT_EQ(reports.last().finalizing, 1);
    EXPECT_EQ(reports.last().fileName[0], 0);
    ASSERT_TRUE(chain.vantel.waitForRequest(ipc::IPC_MSG_UNLOCK_USER_INTERFACE));
}

TEST(ProgressSink, TheGuisCancelReachesTheChainAfterTheBlockIsWritten)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Chain chain;
    chain.vantel.cancelCopyFrom(2);
    bool results[3] = {};
    session::ETransferState state = session::TRANSFER_OK;
    bool finalReport = true;
    nivra_test::runInWorker([&] {
        // With a total of 0 every block counts as past the total and is reported, so the report
        // for "cd" is the second one, the first to be answered with a cancel.
        stovik::ProgressSink sink(&chain.handler, 0, 0, 1);
        sink.setDataSink(&chain.file);
        results[0] = sink.transfer("ab", 2);
        results[1] = sink.transfer("cd", 2);
        results[2] = sink.transfer("ef", 2);
        state = sink.getTransferState();
        sink.setDataSink(nullptr);
        finalReport = sink.reportFinalizing();
    });
    EXPECT_TRUE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_FALSE(results[2]); // refused by the cancelled file sink: the chain fails
    EXPECT_EQ(state, session::TRANSFER_FAILED);
    // The final report still hears the cancel, with no chain left to pass
    // it to: the report fails and the detached chain is logged.
    EXPECT_FALSE(finalReport);
    EXPECT_EQ(chain.log.count("progress_sink_logger", "ERROR",
                              " SW BUG: m_pDataSink is NULL and it should not be, transfer state was not set."),
              1)
        << chain.log.dump();
    // Closed before reading, so that nothing is still held in a buffer.
    chain.file.close();
    EXPECT_EQ(chain.root.readFile(QStringLiteral("/stick/f")), QByteArray("abcd"));
}

} // namespace
