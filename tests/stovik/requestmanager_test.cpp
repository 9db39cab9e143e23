// The request manager in the test process with the real IPC server; the
// jobs it starts are left unanswered or answered by hand.
#include "stovik/requestmanager.h"

#include "ipc/ipcserver.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
