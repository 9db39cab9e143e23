// The renewing sink over a recording sink, renewing against the real lock
// server of a stand-in vantel. The wrapped sink's id names the call that
// asked for it, so each lock request tells which call renewed.
#include "paldo/lockingdatasink.h"

#include "ipc/devicelockclient.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "recordingsink.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nivra_test::runInWorker;

class LockingDataSinkTest : public ::testing::Test
{
protected:
    LockingDataSinkTest()
    {
        client = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        handler.reset(new ipc::IpcClientTimeoutHandler(client.get()));
        lockClient.reset(new ipc::DeviceLockClient(handler.get()));
        // The id changes with every call, so each renewal shows its call.
        wrapped.afterCall = [this](int call) { wrapped.id = "call " + std::to_string(call); };
    }

    // Runs `calls` transfers; returns the owners of the lock requests sent.
    QStringList run(int calls)
    {
        paldo::LockingDataSink sink(&wrapped, paldo::LockingDataSink::DEFAULT_RENEWAL_PERIOD, lockClient.get(),
                                    ipc::LOCK_TYPE_LOCK_SCREEN);
        const char byte = 'x';
        runInWorker([&] {
            for (int i = 1; i <= calls; ++i)
                results.append(sink.transfer(&byte, 1));
        });
        QStringList owners;
        // Other message types, and requests whose record cannot be read, are skipped; what remains
        // are the renewals in the order they were recorded.
        for (const ipc::IpcMessage& request : vantel.service().requests()) {
            ipc::LOCK_DEVICE record;
            if (request.getId() == ipc::IPC_MSG_LOCK_DEVICE && request.readRecord(record)) {
                owners << QString::fromUtf8(record.holder);
                EXPECT_EQ(ipc::LOCK_TYPE_LOCK_SCREEN, record.type);
                EXPECT_EQ(1, record.lock);
            }
        }
        return owners;
    }

    const bool applicationReady = (nivra_test::ensureApplication(), true);
    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    std::unique_ptr<ipc::IpcClient> client;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> handler;
    std::unique_ptr<ipc::DeviceLockClient> lockClient;
    paldo_test::RecordingSink wrapped;
    // Index i holds the result of call i + 1, as calls count from 1.
    QList<bool> results;
};

// The period is 4895 calls, so 10000 calls renew at 4895 and 9790; the next renewal would be at
// 14685. The owner names the renewing call itself, which shows that the wrapped sink is written
// first and its id read afterwards.
TEST_F(LockingDataSinkTest, RenewsOnEveryPeriodthCallOnly)
{
    EXPECT_EQ(QStringList({"call 4895", "call 9790"}), run(10000));
    EXPECT_EQ(10000, wrapped.writes.size());
    EXPECT_FALSE(results.contains(false));
}

TEST_F(LockingDataSinkTest, AFailedPeriodthCallRenewsNothingButCounts)
{
    // Had the refused call not counted, the renewal would come at a later call than 9790.
    wrapped.refusedCalls = {4895};
    EXPECT_EQ(QStringList({"call 9790"}), run(10000));
    EXPECT_FALSE(results.at(4894)) << "the wrapped sink's failure is returned";
    EXPECT_EQ(9999, results.count(true));
}

TEST_F(LockingDataSinkTest, StateAndIdAreTheWrappedSinks)
{
    paldo::LockingDataSink sink(&wrapped, paldo::LockingDataSink::DEFAULT_RENEWAL_PERIOD, lockClient.get(),
                                ipc::LOCK_TYPE_WITHOUT_SCREEN);
    sink.setTransferState(session::TRANSFER_CANCELED);
    EXPECT_EQ(session::TRANSFER_CANCELED, wrapped.state);
    // The state is changed behind the sink's back here: a copy kept in the locking sink would
    // still say canceled.
    wrapped.state = session::TRANSFER_FAILED;
    EXPECT_EQ(session::TRANSFER_FAILED, sink.getTransferState());
    EXPECT_EQ(wrapped.getSinkId(), sink.getSinkId());
    EXPECT_FALSE(sink.transfer("x", 1)) << "a sink that is not OK writes nothing";
    EXPECT_EQ(0, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE));
}

} // namespace
