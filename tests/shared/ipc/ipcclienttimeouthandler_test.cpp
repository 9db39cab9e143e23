// Patient requests from a worker thread to a stand-in vantel over real
// sockets: late answers, silence, owed responses and the readers' checks.
#include "ipc/ipcclienttimeouthandler.h"

#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/lockdevice.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>
#include <memory>

namespace {

using nivra_test::runInWorker;

const QString HANDLER = QStringLiteral("ipc_client_timeout_handler_logger");
const QString TRANSFER_FAILED = QStringLiteral("Failed to transfer IPC_MSG_LOCK_DEVICE message, will try ");
const QString BAILING_OUT = QStringLiteral("Unable to retrieve response even after 3 tries. Bailing out...");

// The client waits at least 3000 ms each time, so these are the shortest
// extra waits; apart they show which wait is named.
const ipc::IpcClientTimeoutHandler::ExtraWaits SHORT_WAITS = {{3000, 3100, 3200}};

ipc::LOCK_DEVICE lockRequest(const char* holder)
{
    ipc::LOCK_DEVICE record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.holder, holder, sizeof(record.holder) - 1);
    record.lock = 1;
    record.type = ipc::LOCK_TYPE_LOCK_SCREEN;
    return record;
}

class IpcClientTimeoutHandlerTest : public ::testing::Test
{
protected:
    IpcClientTimeoutHandlerTest()
    {
        client = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        handler.reset(new ipc::IpcClientTimeoutHandler(client.get()));
    }

    // One lock request from a worker thread.
    bool sendLock(const char* holder, bool keepPending)
    {
        bool sent = false;
        runInWorker([&] { sent = handler->sendRequest(ipc::IPC_MSG_LOCK_DEVICE, lockRequest(holder), keepPending); });
        return sent;
    }

    // Before the sockets: their notifiers need the application.
    const bool applicationReady = (nivra_test::ensureApplication(), true);
    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    std::unique_ptr<ipc::IpcClient> client;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> handler;
    nivra_test::LogCapture log;
};

TEST_F(IpcClientTimeoutHandlerTest, AnAnswerAfterFourSecondsComesInTheFirstExtraWait)
{
    vantel.answerAfter(ipc::IPC_MSG_LOCK_DEVICE, 4000);

    ASSERT_TRUE(sendLock("PC 1", true)) << log.dump();

    EXPECT_EQ(1, log.count(HANDLER, "WARN", TRANSFER_FAILED)) << log.dump();
    EXPECT_EQ(1, log.count(HANDLER, "WARN", TRANSFER_FAILED + "5000ms timeout now...")) << log.dump();
    EXPECT_EQ(1, log.count("ipc_client_logger", "WARN", "Synchronous response timeout")) << log.dump();
    EXPECT_EQ(1, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE)) << "never sent twice";
    ipc::LOCK_DEVICE answer;
    ASSERT_TRUE(handler->getSynchronousResponseData(answer));
    EXPECT_STREQ("PC 1", answer.holder);
    EXPECT_EQ(1, answer.result);
    EXPECT_TRUE(handler->pendingRequests().isEmpty());
}

// The answer comes while the waiting thread is between its first wait and
// the next, naming the next (held there for a while, as on a busy
// machine): it is the awaited answer all the same, not a late one.
TEST_F(IpcClientTimeoutHandlerTest, AnAnswerBetweenTwoWaitsIsTaken)
{
    const nivra_test::HeldLogLine betweenWaits(HANDLER.toStdString(), TRANSFER_FAILED.toStdString(), 1500);
    vantel.answerAfter(ipc::IPC_MSG_LOCK_DEVICE, 3500);

    ASSERT_TRUE(sendLock("PC 1", true)) << log.dump();

    EXPECT_EQ(1, log.count(HANDLER, "WARN", TRANSFER_FAILED)) << log.dump();
    EXPECT_EQ(0, log.count("was ignored")) << log.dump();
    EXPECT_EQ(1, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE));
    ipc::LOCK_DEVICE answer;
    ASSERT_TRUE(handler->getSynchronousResponseData(answer));
    EXPECT_STREQ("PC 1", answer.holder);
    EXPECT_TRUE(handler->pendingRequests().isEmpty());
}

// Silence: three extra waits, each named, then failure with the request
// still owed. The next request is sent at once; its answer settles both.
TEST_F(IpcClientTimeoutHandlerTest, SilenceFailsAfterThreeWaitsAndTheNextAnswerSettlesTheOwedOne)
{
    handler->setExtraWaits(SHORT_WAITS);
    vantel.silence(ipc::IPC_MSG_LOCK_DEVICE);

    EXPECT_FALSE(sendLock("PC 1", true));

    for (const char* wait : {"3000ms", "3100ms", "3200ms"})
        EXPECT_EQ(1, log.count(HANDLER, "WARN", TRANSFER_FAILED + wait)) << wait << log.dump();
    EXPECT_EQ(1, log.count(HANDLER, "ERROR", BAILING_OUT)) << log.dump();
    EXPECT_EQ(1, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE));
    EXPECT_EQ(QList<ipc::IPC_MSG>{ipc::IPC_MSG_LOCK_DEVICE}, handler->pendingRequests());

    vantel.serveLocks();
    log.clear();
    EXPECT_TRUE(sendLock("PC 1", false)) << log.dump();
    EXPECT_EQ(2, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE));
    EXPECT_EQ(1, log.count(HANDLER, "WARN", TRANSFER_FAILED)) << "the catch-up names the new request" << log.dump();
    EXPECT_TRUE(handler->pendingRequests().isEmpty());
    EXPECT_TRUE(vantel.lockServer().isLocked());
}

// A vantel that restarted twice lost two requests: the next request waits
// for the oldest, gives up on both and fails unsent; the one after it is
// sent and answered.
TEST_F(IpcClientTimeoutHandlerTest, TwoLostAnswersAreGivenUpSoThatTheNextButOneRequestSucceeds)
{
    handler->setExtraWaits(SHORT_WAITS);
    vantel.silence(ipc::IPC_MSG_LOCK_DEVICE);
    EXPECT_FALSE(sendLock("PC 1", true));
    EXPECT_FALSE(sendLock("PC 1", true));
    ASSERT_EQ(2, handler->pendingRequests().size());
    ASSERT_EQ(2, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE)) << "one owed response does not hold a request back";

    vantel.serveLocks();
    log.clear();
    EXPECT_FALSE(sendLock("PC 1", true));
    EXPECT_EQ(2, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE)) << "the catch-up failed: nothing sent";
    EXPECT_EQ(1, log.count(HANDLER, "WARN",
                           "No longer waiting for the responses to IPC_MSG_LOCK_DEVICE, IPC_MSG_LOCK_DEVICE"))
        << log.dump();
    EXPECT_TRUE(handler->pendingRequests().isEmpty());

    EXPECT_TRUE(sendLock("PC 1", true));
    EXPECT_EQ(3, vantel.requestCount(ipc::IPC_MSG_LOCK_DEVICE));
    ipc::LOCK_DEVICE answer;
    EXPECT_TRUE(handler->getSynchronousResponseData(answer));
    EXPECT_TRUE(vantel.lockServer().isLocked());
}

TEST_F(IpcClientTimeoutHandlerTest, AReaderTakesTheOneOwedResponseOnlyWhenItFits)
{
    // A 72-byte lock answer read as a 2-byte response: refused, but consumed.
    ASSERT_TRUE(sendLock("PC 1", true));
    EXPECT_EQ(0, log.count(HANDLER, "WARN", "")) << "an answer within the first wait is not worth a line";
    ipc::DEFAULT_RESPONSE wrong{0xABCD};
    EXPECT_FALSE(handler->getSynchronousResponseData(wrong));
    EXPECT_EQ(0xABCD, wrong.status);
    EXPECT_TRUE(handler->pendingRequests().isEmpty());

    ipc::LOCK_DEVICE answer;
    EXPECT_FALSE(handler->getSynchronousResponseData(answer));
    EXPECT_EQ(1, log.count(HANDLER, "ERROR", "Expected at least one response to be available.")) << log.dump();
    QStringList list;
    EXPECT_FALSE(handler->getSynchronousResponseSerializedData(list));
    EXPECT_EQ(1, log.count(HANDLER, "ERROR", "Expected at least one serialized response to be available."));

    // The serialised forms both ways; a request without payload that the
    // caller does not read.
    ipc::IpcMessage names(ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_ORIGIN_SERVER_VANTEL);
    names.appendSerialized(QStringList{"2026-01-01", "2026-01-02"});
    vantel.answer(ipc::IPC_MSG_REMOVE_SESSIONS, names.getPayload());
    vantel.answer(ipc::IPC_MSG_UNLOCK_USER_INTERFACE, QByteArray());
    bool sent = false;
    bool sentPlain = false;
    runInWorker([&] {
        sent = handler->sendSerializedRequest(ipc::IPC_MSG_REMOVE_SESSIONS, QStringList{"2026-01-01"}, true);
        if (sent)
            handler->getSynchronousResponseSerializedData(list);
        sentPlain = handler->sendRequest(ipc::IPC_MSG_UNLOCK_USER_INTERFACE, false);
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ((QStringList{"2026-01-01", "2026-01-02"}), list);
    QStringList received;
    QDataStream stream(vantel.service().lastRequest(ipc::IPC_MSG_REMOVE_SESSIONS).getPayload());
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    stream >> received;
    EXPECT_EQ(QStringList{"2026-01-01"}, received);
    EXPECT_TRUE(sentPlain);
    EXPECT_TRUE(handler->pendingRequests().isEmpty());
}

} // namespace
