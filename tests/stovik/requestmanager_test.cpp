// The request manager in the test process with the real IPC server; the
// jobs it starts are left unanswered or answered by hand.
#include "stovik/requestmanager.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

TEST(RequestManager, ARequestBehindARunningOneWaitsWithoutSpinning)
{
    int argc = 1;
    char name[] = "stovik";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    ipc::IpcServer::createInstance()->bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_STOVIK);
    stovik::RequestManager* manager = stovik::RequestManager::createInstance();
    int infoJobs = 0;
    QObject::connect(manager, &stovik::RequestManager::getFwInfo, [&] { ++infoJobs; });

    // One burst: 32, 34 (not served) and 32.
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_GET_FW_INFO, ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION, ipc::IPC_MSG_GET_FW_INFO})
        manager->queueRequestFromIpc(ipc::IpcMessage(id, ipc::IPC_ORIGIN_CLIENT_VANTEL));
    nivra_test::waitFor([] { return false; }, 500);
    EXPECT_EQ(infoJobs, 1);
    EXPECT_EQ(log.count("Postponing processing of new request."), 1);

    // A status for another request leaves the running one in progress.
    manager->installFwRespond(ipc::FW_STATUS_OK);
    EXPECT_EQ(log.count("Attempt to respond to wrong message."), 1);
    nivra_test::waitFor([] { return false; }, 200);
    EXPECT_EQ(infoJobs, 1);

    // Its answer lets the next one start: 34 passes, the second 32 runs.
    ipc::FW_INFO info;
    std::memset(&info, 0, sizeof(info));
    manager->getFwInfoRespond(info);
    EXPECT_TRUE(nivra_test::waitFor([&] { return infoJobs == 2; }));
    nivra_test::waitFor([] { return false; }, 200);
    EXPECT_EQ(infoJobs, 2);
    EXPECT_EQ(log.count("Postponing processing of new request."), 1);
    stovik::RequestManager::reset();
    ipc::IpcServer::reset();
}

// A client that floods stovik's request endpoint while a job runs gets its
// bounded share of the queue and no more; another client is still served
// in its turn, right behind that share.
TEST(RequestManager, AFloodingClientIsHeldToItsShare)
{
    int argc = 1;
    char name[] = "stovik";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    ipc::IpcServer::createInstance()->bindServerEndpoints(ipc::IPC_ORIGIN_SERVER_STOVIK);
    stovik::RequestManager* manager = stovik::RequestManager::createInstance();
    const int bound = ipc::ClientRequestQueue::DEFAULT_MAX_PER_CLIENT;

    // The jobs are answered by hand, up to a given one.
    int jobs = 0;
    int answerUpTo = 0;
    ipc::FW_INFO info;
    std::memset(&info, 0, sizeof(info));
    QObject::connect(manager, &stovik::RequestManager::getFwInfo, [&] {
        if (++jobs <= answerUpTo)
            QMetaObject::invokeMethod(
                manager, [&] { manager->getFwInfoRespond(info); }, Qt::QueuedConnection);
    });

    struct Client
    {
        ipc::IPC_ORIGIN origin;
        ipc::IPC_ENDPOINT responses;
        std::unique_ptr<ipc::IpcClient> client;
        QList<ipc::IpcMessage> answers;
    } flooder{ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_STOVIK, nullptr, {}},
        other{ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK, nullptr, {}};
    int longest = 0;
    auto waitFor = [&](const std::function<bool()>& condition) {
        return nivra_test::waitFor(
            [&] {
                longest = std::max(longest, manager->queueLength());
                return condition();
            },
            30000);
    };
    // A request answered proves each connection is up.
    answerUpTo = 2;
    for (Client* c : {&flooder, &other}) {
        c->client = std::make_unique<ipc::IpcClient>(true);
        c->client->connectToServer(c->origin, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK).c_str(),
                                   ipc::localEndpoint(c->responses).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK).c_str());
        QObject::connect(c->client.get(), &ipc::IpcClient::responseReceived,
                         [c](const ipc::IpcMessage& m) { c->answers << m; });
        ASSERT_TRUE(c->client->postRequest(ipc::IPC_MSG_GET_FW_INFO));
        ASSERT_TRUE(waitFor([&] { return c->answers.size() == 1; }));
    }
    // The other client's job runs, unanswered, while the flood comes.
    ASSERT_TRUE(other.client->postRequest(ipc::IPC_MSG_GET_FW_INFO));
    ASSERT_TRUE(waitFor([&] { return jobs == 3; }));

    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(flooder.client->postRequest(ipc::IPC_MSG_GET_FW_INFO));
    ASSERT_TRUE(waitFor([&] {
        return log.contains("Requests from IPC_ORIGIN_CLIENT_VANTEL are refused: 16 are already waiting.");
    })) << log.dump();
    ASSERT_TRUE(other.client->postRequest(ipc::IPC_MSG_GET_FW_INFO));
    ASSERT_TRUE(waitFor([&] { return manager->queueLength() == bound + 1; }));

    // The running job, the flooder's share and the other client's request.
    answerUpTo = 3 + bound + 1;
    manager->getFwInfoRespond(info);
    ASSERT_TRUE(waitFor([&] { return other.answers.size() == 3 && flooder.answers.size() >= 1 + bound; }))
        << jobs << " jobs, " << flooder.answers.size() << " answers to the flooder";
    EXPECT_EQ(flooder.answers.size(), 1 + bound);
    EXPECT_LE(longest, bound + 1);
    EXPECT_EQ(log.count("are refused"), 1);

    flooder.client.reset();
    other.client.reset();
    stovik::RequestManager::reset();
    ipc::IpcServer::reset();
}

} // namespace
