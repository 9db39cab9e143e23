// The request queue's passes when a request runs a nested event loop, as a
// message box does: the pass that enters again waits, says so once, and the
// request behind the running one is carried out after it.
#include "ipc/ipcserver.h"
#include "ipc/requestqueue.h"
#include "nivra/loggernames.h"
#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <QEventLoop>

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

} // namespace
