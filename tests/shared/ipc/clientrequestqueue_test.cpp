// The bounded request queue on its own: each client's share, the clients
// served in turn, and the refusals as a few counted lines instead of one per request.
#include "ipc/clientrequestqueue.h"
#include "nivra/loggernames.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

ipc::IpcMessage from(ipc::IPC_ORIGIN origin, ipc::IPC_MSG id = ipc::IPC_MSG_GET_DSP_STATUS)
{
    return ipc::IpcMessage(id, origin);
}

const ipc::IPC_ORIGIN FLOODER = ipc::IPC_ORIGIN_CLIENT_VANTEL;
const ipc::IPC_ORIGIN OTHER = ipc::IPC_ORIGIN_CLIENT_STOVIK;

TEST(ClientRequestQueue, EachClientGetsABoundedShare)
{
    nivra_test::LogCapture log;
    ipc::ClientRequestQueue queue(nivra::loggers::REQUEST_MANAGER, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.push(from(FLOODER)));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(queue.push(from(FLOODER)));
    EXPECT_TRUE(queue.push(from(OTHER, ipc::IPC_MSG_GET_DSP_CONFIG)));
    EXPECT_EQ(queue.size(), 5);
    EXPECT_EQ(queue.waiting(FLOODER), 4);
    EXPECT_EQ(queue.waiting(OTHER), 1);
    // A whole flood leaves one line while the report interval lasts.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("WARN request_manager_logger Requests from "
                                                      "IPC_ORIGIN_CLIENT_VANTEL are refused: 4 are already waiting.")});

    // Caught up: the refusals of the run are counted.
    QList<ipc::IPC_ORIGIN> served;
    for (int i = 0; i < 5; ++i)
        served << queue.take()->getOrigin();
    EXPECT_EQ(served, (QList<ipc::IPC_ORIGIN>{FLOODER, OTHER, FLOODER, FLOODER, FLOODER}));
    EXPECT_TRUE(queue.push(from(FLOODER, ipc::IPC_MSG_GET_DEVICE_INFO)));
    EXPECT_TRUE(log.contains("100 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."));
    EXPECT_EQ(queue.take()->getId(), ipc::IPC_MSG_GET_DEVICE_INFO);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.waiting(FLOODER), 0);
    EXPECT_EQ(queue.take(), nullptr);

    // Emptied at once, every share is free again.
    for (int i = 0; i < 5; ++i)
        queue.push(from(FLOODER));
    queue.clear();
    EXPECT_TRUE(queue.push(from(FLOODER)));
}

// Each client with waiting requests takes one in turn, its own in arrival
// order; one that comes in while another's request is carried out goes
// before that client's next.
TEST(ClientRequestQueue, ClientsAreServedInTurn)
{
    const ipc::IPC_ORIGIN A = ipc::IPC_ORIGIN_CLIENT_VANTEL;
    const ipc::IPC_ORIGIN B = ipc::IPC_ORIGIN_CLIENT_VOLTIS;
    const ipc::IPC_ORIGIN C = ipc::IPC_ORIGIN_CLIENT_STOVIK;
    ipc::ClientRequestQueue queue(nivra::loggers::REQUEST_MANAGER);
    const ipc::IPC_MSG ids[] = {ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_MSG_GET_DSP_CONFIG,
                                ipc::IPC_MSG_GET_DEVICE_INFO};
    for (const ipc::IPC_MSG id : ids)
        queue.push(from(A, id));
    queue.push(from(B, ipc::IPC_MSG_GET_DSP_STATUS));
    queue.push(from(B, ipc::IPC_MSG_GET_DSP_CONFIG));
    QList<QPair<ipc::IPC_ORIGIN, ipc::IPC_MSG>> order;
    const auto takeOne = [&] {
        std::unique_ptr<ipc::IpcMessage> next = queue.take();
        order << qMakePair(next->getOrigin(), next->getId());
    };
    takeOne();
    queue.push(from(C));
    while (!queue.isEmpty())
        takeOne();
    // The client served last and caught up comes in again behind the others.
    queue.push(from(C, ipc::IPC_MSG_GET_DSP_CONFIG));
    queue.push(from(A, ipc::IPC_MSG_GET_DSP_STATUS));
    takeOne();
    takeOne();
    EXPECT_EQ(queue.take(), nullptr);
    const QList<QPair<ipc::IPC_ORIGIN, ipc::IPC_MSG>> expected{
        {A, ipc::IPC_MSG_GET_DSP_STATUS},  {B, ipc::IPC_MSG_GET_DSP_STATUS}, {C, ipc::IPC_MSG_GET_DSP_STATUS},
        {A, ipc::IPC_MSG_GET_DSP_CONFIG},  {B, ipc::IPC_MSG_GET_DSP_CONFIG}, {A, ipc::IPC_MSG_GET_DEVICE_INFO},
        {C, ipc::IPC_MSG_GET_DSP_CONFIG},  {A, ipc::IPC_MSG_GET_DSP_STATUS}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(queue.size(), 0);
}

// A flood that goes on while the service serves the flooder one request
// at a time: a place freed is taken at once, and that is no new line.
TEST(ClientRequestQueue, AFloodServedOneAtATimeStaysOneRun)
{
    nivra_test::LogCapture log;
    ipc::ClientRequestQueue queue(nivra::loggers::REQUEST_MANAGER, 2);
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 10; ++i)
            queue.push(from(FLOODER));
        queue.take();
    }
    EXPECT_EQ(log.lines().size(), 1) << log.dump();
    while (queue.take()) {
    }
    EXPECT_TRUE(queue.push(from(FLOODER)));
    EXPECT_TRUE(log.contains("449 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."));
}

// A flood faster than the service: the service serves the flooder's whole
// share, the flooder has caught up for a moment, and the next request
// finds the share full again. That is the same flood, not a new one.
TEST(ClientRequestQueue, AFloodThatKeepsCatchingUpIsCountedOncePerInterval)
{
    nivra_test::LogCapture log;
    {
        ipc::ClientRequestQueue queue(nivra::loggers::REQUEST_MANAGER, 4);
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < 10; ++i)
                queue.push(from(FLOODER));
            while (queue.take()) {
            }
        }
        // The opening line and the count when the flooder first caught up.
        EXPECT_EQ(log.lines().size(), 2) << log.dump();
        EXPECT_TRUE(log.contains("6 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."));
    }
    // What the interval still held goes out when the queue ends.
    EXPECT_EQ(log.lines().size(), 3) << log.dump();
    EXPECT_TRUE(log.contains("294 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."));
}

TEST(ClientRequestQueue, ALastingFloodIsCountedOncePerInterval)
{
    nivra_test::LogCapture log;
    ipc::ClientRequestQueue queue(nivra::loggers::REQUEST_MANAGER, 1);
    // Every refusal finds its interval over: each after the first one
    // reports what was refused since the last report, and none is lost.
    queue.setReportInterval(0);
    queue.push(from(FLOODER));
    for (int i = 0; i < 3; ++i)
        queue.push(from(FLOODER));
    EXPECT_EQ(log.count("are refused: 1 are already waiting."), 1);
    EXPECT_EQ(log.count("2 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."), 1);
    EXPECT_EQ(log.count("1 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."), 1);
    EXPECT_EQ(log.lines().size(), 3);
    // All reported: room again adds no line.
    queue.take();
    queue.push(from(FLOODER));
    EXPECT_EQ(log.lines().size(), 3);
}

} // namespace
