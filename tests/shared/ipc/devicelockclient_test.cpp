// The lock client against the real lock server in a stand-in vantel: one
// table of calls in order, each with its answer, its log line and the
// request it sent; then the failures.
#include "ipc/devicelockclient.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using nivra_test::runInWorker;

// Two owners that must differ: with A as the holder, a request from B has to be refused, and the
// log lines end in the holder's text.
const QString A = QStringLiteral("PC 192.168.1.20:50123");
const QString B = QStringLiteral("USB Stick Copy");
// 70 bytes of UTF-8; the server keeps 63 of them.
const QString LONG_OWNER = QString(60, QLatin1Char('x')) + QStringLiteral("0123456789");

// Chooses the client method that run() calls for a step.
enum class Call { Lock, Unlock, IsLockedBy, IsLocked };

// One row of the table. The rows share one lock server, so each relies on the lock state the row
// before it left: moving a row changes the right answers of those after it.
struct Step
{
    const char* what;
    Call call;
    QString owner;
    ipc::LOCK_TYPE type;
    int expected;       // LOCK_RESULT, or the bool of a query
    QString line;       // INFO line of "device_lock_client_logger"
    QString holder;     // the server's holder afterwards; empty: not locked
    ipc::LOCK_DEVICE sent; // holder (as sent), lock, queryOnly, type
};

// Builds the request record a step should have put on the wire. An owner of 70 bytes goes in as
// its first 63, so the last byte of the 64-byte holder field stays zero and ends the text.
ipc::LOCK_DEVICE sent(const QString& owner, uint8_t lock, uint8_t queryOnly, ipc::LOCK_TYPE type)
{
    ipc::LOCK_DEVICE record;
    // The test compares whole records byte by byte, so the rest of the holder field and the result
    // must be zero, not what the stack held.
    std::memset(&record, 0, sizeof(record));
    // Cut after the conversion, so the limit counts bytes, not characters.
    const QByteArray text = owner.toUtf8().left(63);
    std::memcpy(record.holder, text.constData(), size_t(text.size()));
    record.lock = lock;
    record.queryOnly = queryOnly;
    record.type = type;
    return record;
}

const ipc::LOCK_TYPE NONE = ipc::LOCK_TYPE_UNSPECIFIED;
const ipc::LOCK_TYPE SCREEN = ipc::LOCK_TYPE_LOCK_SCREEN;

std::vector<Step> steps()
{
    // isLocked() takes no owner and sends this text as the holder. That is why its log line says
    // "Locked by other" while the call returns true: the holder is never called "Query" here.
    const QString query = QStringLiteral("Query");
    // The 60 x's and "012". The text is plain ASCII, so 63 characters are also 63 bytes. The
    // client logs the full 70 characters when it gets the lock, but the server knows only these
    // 63, so isLockedBy() with the full text answers false.
    const QString cut = LONG_OWNER.left(63);
    return {
        {"lock while free", Call::Lock, A, SCREEN, ipc::LOCK_RESULT_LOCKED_BY_ME, "LOCK Response: Locked by me: " + A,
         A, sent(A, 1, 0, SCREEN)},
        {"the same lock again renews it", Call::Lock, A, SCREEN, ipc::LOCK_RESULT_LOCKED_BY_ME,
         "LOCK Response: Locked by me: " + A, A, sent(A, 1, 0, SCREEN)},
        {"another owner is refused", Call::Lock, B, ipc::LOCK_TYPE_WITHOUT_SCREEN, ipc::LOCK_RESULT_LOCKED_BY_OTHER,
         "LOCK Request: Locked by other: " + A, A, sent(B, 1, 0, ipc::LOCK_TYPE_WITHOUT_SCREEN)},
        {"holder asks", Call::IsLockedBy, A, NONE, true, "LOCK Query: Locked by me: " + A, A, sent(A, 0, 1, NONE)},
        {"another asks", Call::IsLockedBy, B, NONE, false, "LOCK Query: Locked by other: " + A, A,
         sent(B, 0, 1, NONE)},
        {"anyone asks", Call::IsLocked, QString(), NONE, true, "LOCK Query: Locked by other: " + A, A,
         sent(query, 0, 1, NONE)},
        {"another cannot unlock", Call::Unlock, B, NONE, ipc::LOCK_RESULT_LOCKED_BY_OTHER,
         "LOCK Request: Locked by other: " + A, A, sent(B, 0, 0, NONE)},
        {"holder unlocks", Call::Unlock, A, NONE, ipc::LOCK_RESULT_UNLOCKED, "LOCK Response: Unlocked.", QString(),
         sent(A, 0, 0, NONE)},
        {"unlock while free", Call::Unlock, A, NONE, ipc::LOCK_RESULT_UNLOCKED, "LOCK Response: Unlocked.", QString(),
         sent(A, 0, 0, NONE)},
        {"ask while free", Call::IsLockedBy, A, NONE, false, "LOCK Query: Not locked.", QString(),
         sent(A, 0, 1, NONE)},
        {"anyone asks while free", Call::IsLocked, QString(), NONE, false, "LOCK Query: Not locked.", QString(),
         sent(query, 0, 1, NONE)},
        {"a 70-byte owner is sent as 63 bytes", Call::Lock, LONG_OWNER, SCREEN, ipc::LOCK_RESULT_LOCKED_BY_ME,
         "LOCK Response: Locked by me: " + LONG_OWNER, cut, sent(LONG_OWNER, 1, 0, SCREEN)},
        {"so its full text finds another owner", Call::IsLockedBy, LONG_OWNER, NONE, false,
         "LOCK Query: Locked by other: " + cut, cut, sent(LONG_OWNER, 0, 1, NONE)},
    };
}

class DeviceLockClientTest : public ::testing::Test
{
protected:
    DeviceLockClientTest()
    {
        client = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        handler.reset(new ipc::IpcClientTimeoutHandler(client.get()));
        // The shortest waits the client keeps to. A request that stays unanswered still takes at
        // least 12 s: the first wait and these three.
        handler->setExtraWaits({{3000, 3000, 3000}});
        // The lock client and the handler get plain pointers. The members below are declared in
        // the order client, handler, lockClient, so they are destroyed in reverse and each user
        // goes before what it uses.
        lockClient.reset(new ipc::DeviceLockClient(handler.get()));
    }

    // Makes the step's call on a worker thread and returns its answer. Only call, type and owner
    // are read here; the expected fields are for the caller, so tests may leave them empty.
    int run(const Step& step)
    {
        // Not a possible bool answer, so a query that was not made cannot pass for one that was.
        int result = -1;
        runInWorker([&] {
            switch (step.call) {
            case Call::Lock:
                result = lockClient->lock(step.type, step.owner);
                break;
            case Call::Unlock:
                result = lockClient->unlock(step.owner);
                break;
            case Call::IsLockedBy:
                // The bool becomes 0 or 1, so one int column can hold the answers of queries and
                // of lock requests.
                result = lockClient->isLockedBy(step.owner);
                break;
            case Call::IsLocked:
                result = lockClient->isLocked();
                break;
            }
        });
        return result;
    }

    // Before the sockets: their notifiers need the application.
    const bool applicationReady = (nivra_test::ensureApplication(), true);
    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    std::unique_ptr<ipc::IpcClient> client;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> handler;
    std::unique_ptr<ipc::DeviceLockClient> lockClient;
    nivra_test::LogCapture log;
};

TEST_F(DeviceLockClientTest, AnswersAndLinesAgainstTheLockServer)
{
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.what);
        // The first two steps log the same line; without clearing, the second would count it
        // twice.
        log.clear();
        EXPECT_EQ(step.expected, run(step));
        EXPECT_EQ(1, log.count("device_lock_client_logger", "INFO", step.line)) << log.dump();
        EXPECT_EQ(!step.holder.isEmpty(), vantel.lockServer().isLocked());
        // A free server has no holder to compare, so only isLocked() is checked then.
        if (!step.holder.isEmpty()) {
            EXPECT_EQ(step.holder, vantel.lockServer().getHolder());
        }
        ipc::LOCK_DEVICE request;
        // A failed read ends the test here, before the comparison would use a record that was
        // never filled.
        ASSERT_TRUE(vantel.service().lastRequest(ipc::IPC_MSG_LOCK_DEVICE).readRecord(request));
        request.result = 0; // unused in a request: what the last answer left there
        // Compared as hex so that a failure prints the differing bytes, including those after the
        // holder's text.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&step.sent), int(sizeof(step.sent))).toHex().toStdString(),
                  QByteArray(reinterpret_cast<const char*>(&request), int(sizeof(request))).toHex().toStdString());
    }
}

TEST_F(DeviceLockClientTest, TheRefusingHolderIsTheLockOwner)
{
    run({"", Call::Lock, A, SCREEN, 0, {}, {}, {}});
    // The refusal carries the current holder back, which is where getLockOwner() below gets A
    // although B asked last.
    EXPECT_EQ(ipc::LOCK_RESULT_LOCKED_BY_OTHER, run({"", Call::Lock, B, SCREEN, 0, {}, {}, {}}));
    QString owner;
    lockClient->getLockOwner(owner);
    EXPECT_EQ(A, owner);
}

TEST_F(DeviceLockClientTest, NoFittingAnswerIsAFailure)
{
    // The wrong size: vantel answered, but not with a lock record.
    vantel.answer(ipc::IPC_MSG_LOCK_DEVICE, QByteArray(2, '\0'));
    // The request was sent and answered; it fails only when the 2 bytes are read as a lock record.
    EXPECT_EQ(ipc::LOCK_RESULT_FAILED, run({"", Call::Lock, A, SCREEN, 0, {}, {}, {}}));
    EXPECT_EQ(1, log.count("device_lock_client_logger", "ERROR", "Failed to retrieve synchronous response data."));
    EXPECT_EQ(1, log.count("device_lock_client_logger", "ERROR",
                           "Failed to send and retrieve IPC_MSG_LOCK_DEVICE message."));
    QString owner;
    lockClient->getLockOwner(owner);
    EXPECT_EQ(A, owner) << "the record still holds the request";

    // No answer at all.
    vantel.silence(ipc::IPC_MSG_LOCK_DEVICE);
    // The closing line "Failed to send and retrieve" is logged in both halves, so the count must
    // start again.
    log.clear();
    // The failed query returns 0, the same as "not locked": only the log tells the two apart.
    EXPECT_EQ(0, run({"", Call::IsLocked, QString(), NONE, 0, {}, {}, {}}));
    // This line marks a missing answer, where the wrong size above gave "Failed to retrieve
    // synchronous response data."
    EXPECT_EQ(1, log.count("device_lock_client_logger", "ERROR", "Unable to transfer lock data. Bailing out."))
        << log.dump();
    EXPECT_EQ(1, log.count("device_lock_client_logger", "ERROR",
                           "Failed to send and retrieve IPC_MSG_LOCK_DEVICE message."));
}

// No answer while the program stops (its waits cut): the user interface
// may have ended first, which is no error.
TEST_F(DeviceLockClientTest, NoAnswerWhileTheProgramStopsIsNoError)
{
    vantel.silence(ipc::IPC_MSG_LOCK_DEVICE);
    // Cut before the request is made, so the call below already finds its waits ended.
    client->cutWaits();
    // The caller still gets a failure; what changes is that the log reports it as INFO rather than
    // ERROR.
    EXPECT_EQ(ipc::LOCK_RESULT_FAILED, run({"", Call::Unlock, A, NONE, 0, {}, {}, {}}));
    EXPECT_EQ(0, log.count("device_lock_client_logger", "ERROR", QString())) << log.dump();
    EXPECT_EQ(1, log.count("device_lock_client_logger", "INFO",
                           "The program stops: the device lock request of " + A +
                               " was left without an answer from the user interface."))
        << log.dump();
}

} // namespace
