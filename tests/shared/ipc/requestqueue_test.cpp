// The request queue's passes when a request runs a nested event loop, as a
// message box does: the pass that enters again waits, says so once, and the
// request behind the running one is carried out after it. And one client's
// flood over real sockets, which costs another client at most one request.
#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "ipc/requestqueue.h"
#include "nivra/loggernames.h"
#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <QEventLoop>

#include <functional>

#include <gtest/gtest.h>

namespace {

class NestingQueue : public ipc::RequestQueue
{
public:
    explicit NestingQueue(Postponing postponing) : RequestQueue(nivra::loggers::NIVRA_UI, postponing) { }

    QList<ipc::IPC_MSG> done;
    bool nested = false;

protected:
    void carryOut(const ipc::IpcMessage& request) override
    {
        if (!nested) {
            nested = true;
            // The pass already posted for the next request comes first.
            QEventLoop loop;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            loop.exec();
        }
        done << request.getId();
    }
};

TEST(RequestQueue, APassEnteredFromANestedLoopWaitsAndSaysSoOnce)
{
    ipc_test::ensureApplication();
    ipc::IpcServer::createInstance();
    for (const auto postponing : {ipc::RequestQueue::Postponing::Logged, ipc::RequestQueue::Postponing::Quiet}) {
        nivra_test::LogCapture log;
        NestingQueue queue(postponing);
        queue.queueRequestFromIpc(
            ipc::IpcMessage(ipc::IPC_MSG_EMULATE_MESSAGE_BOX, ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE));
        queue.queueRequestFromIpc(ipc::IpcMessage(ipc::IPC_MSG_EMULATE_KEY, ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE));
        ASSERT_TRUE(nivra_test::waitFor([&] { return queue.done.size() == 2; }));
        EXPECT_EQ(queue.done, (QList<ipc::IPC_MSG>{ipc::IPC_MSG_EMULATE_MESSAGE_BOX, ipc::IPC_MSG_EMULATE_KEY}));
        EXPECT_EQ(log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("INFO"),
                            QStringLiteral("Postponing processing of new request.")),
                  postponing == ipc::RequestQueue::Postponing::Logged ? 1 : 0);
    }
    ipc::IpcServer::reset();
}

// A service whose first request takes its time: while it runs, a flood
// from one client comes in, and then one request from another client.
class SlowQueue : public ipc::RequestQueue
{
public:
    std::function<void()> whileFirstRuns;
    QList<ipc::IPC_ORIGIN> served;

protected:
    void carryOut(const ipc::IpcMessage& request) override
    {
        served << request.getOrigin();
        if (served.size() == 1)
            whileFirstRuns();
        ipc::IpcServer::getInstance()->sendResponse(request.getOrigin(), request.getId(), ipc::DEFAULT_RESPONSE{0});
    }
};

TEST(RequestQueue, AFloodingClientCostsAnotherOneAtMostOneRequest)
{
    ipc_test::ensureApplication();
    nivra_test::TempRoot root;
    const ipc::IPC_ORIGIN FLOODER = ipc::IPC_ORIGIN_CLIENT_VANTEL;
    const ipc::IPC_ORIGIN OTHER = ipc::IPC_ORIGIN_CLIENT_VOLTIS;
    const std::string requests = ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA);
    const std::string events = ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA);
    const std::string flooderResponses = ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA);
    const std::string otherResponses = ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA);
    ipc::IpcServer* server = ipc::IpcServer::createInstance();
    server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, requests.c_str(), events.c_str());
    server->addResponseEndpoint(FLOODER, flooderResponses.c_str());
    server->addResponseEndpoint(OTHER, otherResponses.c_str());
    {
        SlowQueue queue;
        ipc::IpcClient flooder(true);
        ipc::IpcClient other(true);
        flooder.connectToServer(FLOODER, requests.c_str(), flooderResponses.c_str(), events.c_str());
        other.connectToServer(OTHER, requests.c_str(), otherResponses.c_str(), events.c_str());
        bool otherAnswered = false;
        QObject::connect(&other, &ipc::IpcClient::responseReceived, [&] { otherAnswered = true; });
        const int share = ipc::ClientRequestQueue::DEFAULT_MAX_PER_CLIENT;
        queue.whileFirstRuns = [&] {
            // The rest of the flooder's share waits, then the other client
            // asks.
            ASSERT_TRUE(nivra_test::waitFor([&] { return queue.queueLength() == share - 1; }, 20000));
            ASSERT_TRUE(other.postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
            ASSERT_TRUE(nivra_test::waitFor([&] { return queue.queueLength() == share; }, 20000));
        };
        // As many as its share: none is refused, whether the first is taken
        // before the last came in or after.
        for (int i = 0; i < share; ++i)
            ASSERT_TRUE(flooder.postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
        ASSERT_TRUE(nivra_test::waitFor([&] { return queue.served.size() == share + 1; }, 20000));
        const int otherAt = int(queue.served.indexOf(OTHER));
        ASSERT_GE(otherAt, 1);
        // Served after the request that ran when it came, and at most one
        // more of the flooder's.
        EXPECT_LE(otherAt - 1, 1) << "flooder's requests served before the other client's";
        EXPECT_TRUE(nivra_test::waitFor([&] { return otherAnswered; }, 20000));
    }
    ipc::IpcServer::reset();
}

} // namespace
