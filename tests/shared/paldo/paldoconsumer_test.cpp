// The consumers of two PC connections sharing one lock client, as the TCP
// side builds them, against the real lock server of a stand-in vantel and a
// stand-in meltra; their answers land in recording sinks.
#include "paldo/paldoconsumer.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "paldo/paldoconsumerfactory.h"
#include "paldo/paldostructures.h"
#include "recordingsink.h"
#include "support/logcapture.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"
#include "system/versioninfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using nivra_test::runInWorker;
using paldo_test::RecordingSink;

// Copies one write into a zeroed record. A wrong size is reported but does not stop the test,
// since gtest's fatal assertions need a function returning void; the smaller of the two sizes
// keeps the copy within both buffers, and a short write leaves zeros at the end.
template <class Record>
Record read(const QByteArray& bytes)
{
    Record record{};
    EXPECT_EQ(sizeof(Record), size_t(bytes.size()));
    std::memcpy(&record, bytes.constData(), std::min(sizeof(Record), size_t(bytes.size())));
    return record;
}

// The password field takes at most 20 bytes and a longer password is cut. A shorter one is
// followed by zeros from the initialised record, so an empty password is a field of zeros.
paldo::ALDO_MSG_HELLO hello(const QByteArray& password)
{
    paldo::ALDO_MSG_HELLO msg{};
    std::memcpy(msg.password, password.constData(), size_t(std::min(password.size(), 20)));
    return msg;
}

// Two consumers from one factory share the lock client and the meltra handler, while each has its
// own sink. The sink's id is the name under which a connection holds the lock and appears in the
// log, so the tests tell the connections apart by it.
class PALDOConsumerTest : public ::testing::Test
{
protected:
    PALDOConsumerTest()
    {
        vantelClient = vantel.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        vantelHandler.reset(new ipc::IpcClientTimeoutHandler(vantelClient.get()));
        vantelHandler->setExtraWaits({{100, 100, 100}});
        lockClient.reset(new ipc::DeviceLockClient(vantelHandler.get()));
        client = meltra.connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        handler.reset(new ipc::IpcClientTimeoutHandler(client.get()));
        handler->setExtraWaits({{100, 100, 100}});
        // The factory is local to the constructor and gone before a test starts; the consumers it
        // made are owned by the fixture and work on with the shared clients.
        paldo::PALDOConsumerFactory factory(lockClient.get(), handler.get(), true);
        first.reset(factory.create());
        second.reset(factory.create());
        // Sinks are set up in the test's thread; the consumers run in a worker.
        runInWorker([&] {
            first->begin(&firstSink);
            second->begin(&secondSink);
        });
    }

    // Sends a LOCK request from `consumer` and returns what it wrote.
    QList<QByteArray> lock(paldo::IPALDOConsumer& consumer, RecordingSink& sink, uint16_t value)
    {
        // Earlier answers are dropped, so the returned list holds the answer to this request
        // alone.
        sink.writes.clear();
        auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_LOCK>(paldo::ALDO_MSG_TYPE_LOCK);
        msg.lock = value;
        // The message and the sink are captured by reference and the sink is read right after, so
        // this relies on runInWorker returning only when the lambda has finished.
        runInWorker([&] { consumer.message(&msg, &sink); });
        return sink.writes;
    }

    // Writes below the temporary root. The HELLO test calls this after begin() and still sees the
    // setting take effect, so a consumer must not depend on what the file held when the connection
    // began.
    void setPassword(const QByteArray& password)
    {
        root.writeFile(QStringLiteral("/var/lib/nivra/config.d/paldo_password"), password);
    }

    // Must stay the first member: the application has to exist before the members below are
    // constructed.
    const bool applicationReady = (nivra_test::ensureApplication(), true);
    nivra_test::TempRoot root;
    nivra_test::VantelStandIn vantel;
    nivra_test::ServiceStandIn meltra{ipc::IPC_ORIGIN_SERVER_MELTRA};
    std::unique_ptr<ipc::IpcClient> vantelClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> vantelHandler;
    std::unique_ptr<ipc::DeviceLockClient> lockClient;
    std::unique_ptr<ipc::IpcClient> client;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> handler;
    RecordingSink firstSink{"PC 192.0.2.7:50001"};
    RecordingSink secondSink{"PC 192.0.2.9:50002"};
    std::unique_ptr<paldo::IPALDOConsumer> first;
    std::unique_ptr<paldo::IPALDOConsumer> second;
    nivra_test::LogCapture log;
};

// The reply must not tell a PC whether its password was right. Two settings by three passwords
// make six HELLOs, and the same 32 bytes are expected for them; a wrong password shows only when
// the lock is requested.
TEST_F(PALDOConsumerTest, HelloIsAnsweredAlikeWithAnyPassword)
{
    // Type 41, length 0, protocol 3.119, status 0.
    const QByteArray expected = QByteArray::fromHex("0bba290000000000030077").leftJustified(32, '\0');
    // The second setting ends in a newline, as a file written by an editor or by echo would.
    for (const QByteArray& setting : {QByteArray(), QByteArray("secret\n")}) {
        setPassword(setting);
        for (const QByteArray& password : {QByteArray(), QByteArray("secret"), QByteArray("wrong")}) {
            SCOPED_TRACE(setting.toStdString() + "/" + password.toStdString());
            firstSink.writes.clear();
            const paldo::ALDO_MSG_HELLO msg = hello(password);
            first->message(&msg, &firstSink);
            ASSERT_EQ(1, firstSink.writes.size());
            // Compared as hex so that a mismatch prints readable bytes.
            EXPECT_EQ(expected.toHex(), firstSink.writes.at(0).toHex());
        }
    }
    // Three of the six HELLOs arrive while the file is empty, and the warning is expected once for
    // each of those. None may come from the three with a password set, not even for the wrong one.
    EXPECT_EQ(3, log.count("PALDO_logger", "WARN",
                           "No password is set in config.d/paldo_password: client PC 192.0.2.7:50001 may take the "
                           "device lock without one."))
        << log.dump();
}

// Follows the lock through taking, taking again, refusal to the other connection, release by end()
// and taking by the second. The steps build on each other, so their order matters.
TEST_F(PALDOConsumerTest, TheLockIsHeldPerConnectionAndFreedAtItsEnd)
{
    // The first takes it, twice.
    for (int i = 0; i < 2; ++i) {
        // The second round asks for a lock this connection already holds; it must be answered as
        // done, not as locked by another.
        const QList<QByteArray> writes = lock(*first, firstSink, 1);
        ASSERT_EQ(1, writes.size());
        const auto reply = read<paldo::ALDO_MSG_LOCK>(writes.at(0));
        EXPECT_EQ(paldo::ALDO_MSG_TYPE_LOCK, reply.type);
        EXPECT_EQ(1, reply.lock);
        // A granted lock is the reply alone, so nothing is announced as following it.
        EXPECT_EQ(0u, reply.length);
        EXPECT_EQ(paldo::ALDO_STATUS_DONE, reply.status);
    }
    EXPECT_EQ(QString("PC 192.0.2.7:50001"), vantel.lockServer().getHolder());

    // The second is refused with the holder's name; its unlock with its own.
    for (uint16_t value : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(value);
        // Taking the lock is refused with the name of the first connection, which holds it.
        // Releasing a lock that is not its own is refused too, but the text then names the asking
        // connection itself.
        const QByteArray name = value ? "PC 192.0.2.7:50001" : "PC 192.0.2.9:50002";
        const QList<QByteArray> writes = lock(*second, secondSink, value);
        // A refusal is three writes: the reply, the fixed part of the error table and the name as
        // its text.
        ASSERT_EQ(3, writes.size());
        const auto reply = read<paldo::ALDO_MSG_LOCK>(writes.at(0));
        EXPECT_EQ(0, reply.lock);
        EXPECT_EQ(paldo::ALDO_STATUS_LOCKED_BY_OTHER, reply.status);
        // The length counts what follows the reply: 20 bytes of table plus the name. Both names
        // have 18 characters, so 38 is expected in either round.
        EXPECT_EQ(20u + uint32_t(name.size()), reply.length);
        const auto table = read<paldo::ALDO_TBL_ERROR>(writes.at(1));
        EXPECT_EQ(paldo::ALDO_TBL_TYPE_ERROR, table.header.type);
        EXPECT_EQ(20 + name.size(), table.header.length);
        EXPECT_EQ(paldo::ALDO_ERROR_CODE, table.code);
        EXPECT_EQ(name.size(), table.textLength);
        EXPECT_EQ(name, writes.at(2));
    }

    // The first connection never sent an unlock, so only end() can have freed the lock. Without
    // that a PC that drops its connection would leave the device locked.
    runInWorker([&] { first->end(&firstSink); });
    EXPECT_FALSE(vantel.lockServer().isLocked());
    EXPECT_EQ(1, log.count("PALDO_logger", "INFO", "Parsing for client PC 192.0.2.7:50001 stopped."));
    const QList<QByteArray> writes = lock(*second, secondSink, 1);
    ASSERT_EQ(1, writes.size());
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, read<paldo::ALDO_MSG_LOCK>(writes.at(0)).status);
    EXPECT_EQ(QString("PC 192.0.2.9:50002"), vantel.lockServer().getHolder());
    ipc::LOCK_DEVICE request{};
    // The last lock request recorded is the second connection's, just granted.
    ASSERT_TRUE(vantel.service().lastRequest(ipc::IPC_MSG_LOCK_DEVICE).readRecord(request));
    EXPECT_EQ(ipc::LOCK_TYPE_LOCK_SCREEN, request.type) << "the communication service locks the screen";
}

// Each case runs on a new connection and asks for the lock once. The one that succeeds stands
// last, and the cases before it must leave the server unlocked.
TEST_F(PALDOConsumerTest, ALockWithoutTheConfiguredPasswordIsRefused)
{
    setPassword("s3cret");
    struct Case
    {
        // Names the case in the trace of a failure.
        const char* what;
        bool sendHello;
        QByteArray password;
        bool restart; // end and begin again after the HELLO
        int32_t status;
    };
    // "s3cres" has the right length and differs only in its last character, and "s3cret!" begins
    // with the whole password; a comparison that stops early or checks a prefix would let one of
    // them through.
    const Case cases[] = {
        {"no HELLO", false, {}, false, paldo::ALDO_STATUS_LOCK_FAILED},
        {"a HELLO without it", true, {}, false, paldo::ALDO_STATUS_LOCK_FAILED},
        {"a wrong one", true, "s3cres", false, paldo::ALDO_STATUS_LOCK_FAILED},
        {"a longer one", true, "s3cret!", false, paldo::ALDO_STATUS_LOCK_FAILED},
        {"the right one, then a new connection", true, "s3cret", true, paldo::ALDO_STATUS_LOCK_FAILED},
        {"the right one", true, "s3cret", false, paldo::ALDO_STATUS_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal is counted per case below, so messages of the case before must not add up.
        log.clear();
        runInWorker([&] {
            // Ends the connection begun by the fixture or by the case before, so that no earlier
            // HELLO counts for this case.
            first->end(&firstSink);
            first->begin(&firstSink);
            if (c.sendHello) {
                const paldo::ALDO_MSG_HELLO msg = hello(c.password);
                first->message(&msg, &firstSink);
            }
            if (c.restart) {
                // The right password was given, but to a connection that has ended; the new one
                // has to send its own HELLO.
                first->end(&firstSink);
                first->begin(&firstSink);
            }
        });
        const QList<QByteArray> writes = lock(*first, firstSink, 1);
        ASSERT_EQ(1, writes.size());
        EXPECT_EQ(c.status, read<paldo::ALDO_MSG_LOCK>(writes.at(0)).status);
        EXPECT_EQ(c.status == paldo::ALDO_STATUS_DONE, vantel.lockServer().isLocked());
        // A refusal is logged exactly once and a granted lock not at all.
        EXPECT_EQ(c.status == paldo::ALDO_STATUS_DONE ? 0 : 1,
                  log.count("PALDO_logger", "WARN",
                            "Refused ALDO_MSG_LOCK of client PC 192.0.2.7:50001: its HELLO did not carry the "
                            "password."));
    }
}

// An unanswered lock request ends with the same status as a missing password, and not as locked by
// another: no holder is known, so the reply stands alone without an error table.
TEST_F(PALDOConsumerTest, ASilentLockServerGivesMinus23)
{
    vantel.silence(ipc::IPC_MSG_LOCK_DEVICE);
    const QList<QByteArray> writes = lock(*first, firstSink, 1);
    ASSERT_EQ(1, writes.size());
    EXPECT_EQ(paldo::ALDO_STATUS_LOCK_FAILED, read<paldo::ALDO_MSG_LOCK>(writes.at(0)).status);
}

// With nothing to cancel the request is answered as done with its value returned, and the sink
// keeps its OK state, so the connection can go on writing.
TEST_F(PALDOConsumerTest, CancelWithoutADownloadEchoes)
{
    auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_CANCEL>(paldo::ALDO_MSG_TYPE_CANCEL);
    // Four different bytes with the top bit set, so a swapped, shortened or sign-extended value
    // would not compare equal.
    msg.value = 0xA1B2C3D4;
    first->message(&msg, &firstSink);
    ASSERT_EQ(1, firstSink.writes.size());
    const auto reply = read<paldo::ALDO_MSG_CANCEL>(firstSink.writes.at(0));
    EXPECT_EQ(paldo::ALDO_MSG_TYPE_CANCEL, reply.type);
    EXPECT_EQ(0xA1B2C3D4u, reply.value);
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, reply.status);
    EXPECT_EQ(session::TRANSFER_OK, firstSink.state);
}

TEST_F(PALDOConsumerTest, WhoAmINamesTheUnitWithOrWithoutASerialNumber)
{
    kova::KOVA_RES_GET_DEVICE_INFO info{};
    info.serialNumber = 1234;
    // The answered round comes first; the second then shows that a missing serial number costs
    // only that field. The reply is still done and the name of the unit still follows.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        if (answered)
            meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, info);
        else
            meltra.stopAnswering(ipc::IPC_MSG_GET_DEVICE_INFO);
        firstSink.writes.clear();
        log.clear();
        const paldo::ALDO_MSG_WHOAMI msg{};
        runInWorker([&] { first->message(&msg, &firstSink); });
        ASSERT_EQ(2, firstSink.writes.size());
        const auto reply = read<paldo::ALDO_MSG_WHOAMI>(firstSink.writes.at(0));
        EXPECT_EQ(paldo::ALDO_MSG_TYPE_WHOAMI, reply.type);
        // The string table that follows has 34 bytes: a head of 12 and 22 of text.
        EXPECT_EQ(34u, reply.length);
        EXPECT_EQ(paldo::ALDO_STATUS_DONE, reply.status);
        // The number is written with nine digits, so 1234 becomes "000001234", and zeros fill the
        // field to 20 bytes. Without an answer the field is zeros throughout.
        EXPECT_EQ(QByteArray(answered ? "000001234" : "").leftJustified(20, '\0'),
                  QByteArray(reply.serialNumber, 20));
        EXPECT_EQ(answered ? 0 : 1,
                  log.count("PALDO_logger", "ERROR", "Failed to retrieve serial number for WHOAMI message."));
        const QByteArray table = firstSink.writes.at(1);
        ASSERT_EQ(34, table.size());
        // Only the part after the 12 byte head is compared whole; of the head, the type is checked
        // on the next line.
        EXPECT_EQ(paldo::makeStringTable(QStringLiteral("Tarvo 4719")).mid(12), table.mid(12));
        EXPECT_EQ(paldo::ALDO_TBL_TYPE_STRING, read<paldo::ALDO_TBL_STRING>(table.left(12)).header.type);
    }
}

// A query meltra left unanswered stays owed, so that its late answer is not
// taken for a later query's; the next answered query catches up with it.
TEST_F(PALDOConsumerTest, AnUnansweredSerialQueryStaysOwed)
{
    meltra.stopAnswering(ipc::IPC_MSG_GET_DEVICE_INFO);
    const paldo::ALDO_MSG_WHOAMI msg{};
    runInWorker([&] { first->message(&msg, &firstSink); });
    // The request is still listed after message() has returned and the PC has its reply: giving up
    // the wait does not settle the debt.
    ASSERT_EQ(1, handler->pendingRequests().size());
    EXPECT_EQ(ipc::IPC_MSG_GET_DEVICE_INFO, handler->pendingRequests().first());

    kova::KOVA_RES_GET_DEVICE_INFO info{};
    info.serialNumber = 1234;
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, info);
    firstSink.writes.clear();
    runInWorker([&] { first->message(&msg, &firstSink); });
    ASSERT_FALSE(firstSink.writes.isEmpty());
    // The second query must yield the serial number although an older request was still owed when
    // it was sent.
    EXPECT_EQ(QByteArray("000001234").leftJustified(20, '\0'),
              QByteArray(read<paldo::ALDO_MSG_WHOAMI>(firstSink.writes.at(0)).serialNumber, 20));
    // The one answered query clears both entries, its own and the one left from before.
    EXPECT_TRUE(handler->pendingRequests().isEmpty());
    EXPECT_EQ(0, log.count("Expected at least one response to be available."));
}

// Nothing answers for the serial number and no DSP version is on file. Both tables are still sent
// with substitute values, so the PC gets the same sequence of tables as from a complete unit.
TEST_F(PALDOConsumerTest, VersionsWithoutMeltraOrADspRecord)
{
    ASSERT_TRUE(nivra_system::VersionInfo::writeVersionInfo(QStringLiteral("platform"),
                                                            {QStringLiteral("Platform"), QStringLiteral("1.3rc2")}));
    const auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_VERSIONS>(paldo::ALDO_MSG_TYPE_VERSIONS);
    runInWorker([&] { first->message(&msg, &firstSink); });
    // reply, protocol, serial head, serial text, platform, its suffix, dsp
    ASSERT_EQ(7, firstSink.writes.size());
    const auto reply = read<paldo::ALDO_MSG_VERSIONS>(firstSink.writes.at(0));
    EXPECT_EQ(paldo::ALDO_MSG_TYPE_VERSIONS, reply.type);
    // The tables add up to 87 bytes: 16 for the protocol, 36 for the serial number, 19 for the
    // platform and 16 for the DSP. The 32 bytes of the reply itself are not counted.
    EXPECT_EQ(87u, reply.length);
    EXPECT_EQ(87, firstSink.all().size() - 32);
    const auto protocol = read<paldo::ALDO_TBL_VERSION>(firstSink.writes.at(1));
    EXPECT_EQ(paldo::ALDO_TTYP_VER_ALDO, protocol.header.type);
    // Major version in the upper half and minor in the lower: 3 and 0x77, which is 119.
    EXPECT_EQ(0x00030077u, protocol.version);
    // The table arrives in two writes, a head and 20 bytes of text, and is joined to be read as
    // one record.
    const auto serial = read<paldo::ALDO_TTYP_VER_SERIAL_NO>(firstSink.writes.at(2) + firstSink.writes.at(3));
    EXPECT_EQ(paldo::ALDO_TBL_TYPE_SERIAL_NO, serial.header.type);
    EXPECT_EQ(36, serial.header.length);
    // All ones mark the number as unknown, and the text then holds a single 0x7f in place of
    // digits.
    EXPECT_EQ(0xFFFFFFFFu, serial.serialNumber);
    EXPECT_EQ(QByteArray("\x7f").leftJustified(20, '\0'), QByteArray(serial.text, 20));
    const auto platform = read<paldo::ALDO_TBL_VERSION>(firstSink.writes.at(4));
    EXPECT_EQ(paldo::ALDO_TTYP_VER_PLATFORM, platform.header.type);
    // The "rc2" of "1.3rc2" does not fit the numeric version and follows as text: 16 bytes of
    // table plus 3.
    EXPECT_EQ(19, platform.header.length);
    EXPECT_EQ(QByteArray("rc2"), firstSink.writes.at(5));
    const auto dsp = read<paldo::ALDO_TBL_VERSION>(firstSink.writes.at(6));
    EXPECT_EQ(paldo::ALDO_TTYP_VER_DSP, dsp.header.type);
    EXPECT_EQ(16, dsp.header.length);
    EXPECT_EQ(0u, dsp.version);
    EXPECT_EQ(1, log.count("PALDO_logger", "ERROR", "Failed to fill serial number"));

    // A failed write ends it there.
    firstSink.writes.clear();
    // Refusals go by the sink's running call number, so the second write from here is refused: the
    // reply passes and the protocol table fails.
    firstSink.refusedCalls = {firstSink.calls + 2};
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
    runInWorker([&] { first->message(&msg, &firstSink); });
    // Only the reply was taken. Going on after the gap would leave the PC with tables that no
    // longer match the announced length.
    EXPECT_EQ(1, firstSink.writes.size());
    EXPECT_EQ(1, log.count("PALDO_logger", "ERROR", "Failed to transfer ALDO_TTYP_VER_ALDO table."));
}

TEST_F(PALDOConsumerTest, AFailedWriteIsLoggedAndTheRestStillWritten)
{
    // The sink has not been called before, so call 1 is the WHOAMI reply. Unlike the version
    // tables, the write after it is still tried.
    firstSink.refusedCalls = {1};
    const paldo::ALDO_MSG_WHOAMI msg{};
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
    runInWorker([&] { first->message(&msg, &firstSink); });
    EXPECT_EQ(1, log.count("PALDO_logger", "ERROR", "Failed to transfer ALDO_MSG_WHOAMI response message"));
    EXPECT_EQ(1, firstSink.writes.size()) << "the unit name still goes";
}

} // namespace
