// meltra's answers and events as its clients receive them.
#include "meltra/meltraresponses.h"

#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "support/logcapture.h"
#include "support/temproot.h"
#include "system/configurationhandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

// Puts meltra's server and two clients into one process, so an answer travels through the real
// endpoints and comes back through the Qt event loop. Each client's answers are filed under its
// origin, and the tests compare them with what was sent.
class MeltraResponsesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both
        // are static rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "meltra_unit_test";
        static char* argv[] = {name, nullptr};
        m_app.reset(new QCoreApplication(argc, argv));
        ipc::registerMetaTypes();
        m_server = ipc::IpcServer::createInstance();
        m_server->bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA,
                                ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        addClient(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA);
        addClient(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER, ipc::ENDPOINT_RESPONSES_STATUS_MANAGER);
    }

    // Takes down in reverse order of SetUp: the clients go while the server still exists, and the
    // application goes last.
    void TearDown() override
    {
        m_clients.clear();
        ipc::IpcServer::reset();
        m_app.reset();
    }

    // The server must know an origin's response endpoint before it can answer it; an origin that
    // skips this step is refused, as the TOMREL test shows.
    void addClient(ipc::IPC_ORIGIN origin, ipc::IPC_ENDPOINT responses)
    {
        m_server->addResponseEndpoint(origin, ipc::localEndpoint(responses).c_str());
        std::unique_ptr<ipc::IpcClient> client(new ipc::IpcClient(true));
        client->connectToServer(origin, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(responses).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        // The origin is captured by value because the parameter is gone when answers arrive.
        // Moving the unique_ptr afterwards leaves the client at its address, so the connection
        // holds.
        QObject::connect(client.get(), &ipc::IpcClient::responseReceived,
                         [this, origin](const ipc::IpcMessage& m) { m_received[origin].append(m); });
        m_clients.push_back(std::move(client));
    }

    // An origin that has received nothing gets an empty list here, so its size reads as 0.
    QList<ipc::IpcMessage>& received(ipc::IPC_ORIGIN origin) { return m_received[origin]; }

    // The count is the total since the test began, not the number of new answers. Extra answers
    // also satisfy it, so a caller that needs an exact number must check the size itself.
    bool waitForAnswers(ipc::IPC_ORIGIN origin, int count)
    {
        return nivra_test::waitFor([&] { return received(origin).size() >= count; }, 3000);
    }

    // Fills a record with one byte value, padding included, so that a cut, shifted or converted
    // answer differs from the expected bytes. A failed ASSERT leaves only this helper; the calling
    // test goes on with its next record.
    template <class Record>
    void sendAndCheck(ipc::IPC_ORIGIN to, ipc::IPC_MSG id, int size)
    {
        Record record;
        std::memset(static_cast<void*>(&record), 0x5A, sizeof(record));
        // Answers pile up over a test: with two already received, the wait below is for a third.
        const int before = received(to).size();
        ASSERT_TRUE(m_server->sendResponse(to, id, record));
        ASSERT_TRUE(waitForAnswers(to, before + 1)) << ipc::toString(id);
        const ipc::IpcMessage& answer = received(to).last();
        EXPECT_EQ(answer.getId(), id);
        EXPECT_EQ(answer.getOrigin(), ipc::IPC_ORIGIN_SERVER_MELTRA);
        EXPECT_EQ(answer.getPayload().size(), size) << ipc::toString(id);
        EXPECT_EQ(answer.getPayload(), QByteArray(size, '\x5A'));
    }

    nivra_test::TempRoot m_root;
    std::unique_ptr<QCoreApplication> m_app;
    // Not owned here: IpcServer::reset() ends its life.
    ipc::IpcServer* m_server = nullptr;
    std::vector<std::unique_ptr<ipc::IpcClient>> m_clients;
    QHash<int, QList<ipc::IpcMessage>> m_received;
};

} // namespace

// The sizes are written as numbers instead of sizeof, so a changed record layout fails here rather
// than silently changing what clients receive.
TEST_F(MeltraResponsesTest, EveryRecordGoesOutWholeUnderMeltrasOrigin)
{
    const ipc::IPC_ORIGIN gui = ipc::IPC_ORIGIN_CLIENT_VANTEL;
    sendAndCheck<kova::KOVA_DSP_STATUS>(gui, ipc::IPC_MSG_GET_DSP_STATUS, 96);
    sendAndCheck<kova::KOVA_DSP_CONFIG>(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER, ipc::IPC_MSG_SET_DSP_CONFIG, 136);
    sendAndCheck<kova::KOVA_DATE_TIME>(gui, ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, 8);
    sendAndCheck<kova::KOVA_DSP_PROBE_CONFIG>(gui, ipc::IPC_MSG_GET_DSP_PROBE_INFO, 176);
    sendAndCheck<kova::KOVA_RES_GET_DEVICE_INFO>(gui, ipc::IPC_MSG_GET_DEVICE_INFO, 36);
    sendAndCheck<kova::KOVA_RES_GET_CALIBRATION_FACTORS>(gui, ipc::IPC_MSG_GET_CALIBRATION_FACTORS, 228);
    sendAndCheck<kova::KOVA_METERS_ENERGY>(gui, ipc::IPC_MSG_GET_MEASUREMENT, 232);
    sendAndCheck<nivra_system::INSTRUMENT_CONFIG>(gui, ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, 916);
    sendAndCheck<ipc::DEFAULT_RESPONSE>(gui, ipc::IPC_MSG_RESET_STATE, 2);
    sendAndCheck<kova::KOVA_RES_GET_CONNECTION_VERIFICATION>(gui, ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, 28);
}

TEST_F(MeltraResponsesTest, RequestBoundAnswersOnlyAnswerTheirOwnKind)
{
    const ipc::IpcMessage getDeviceInfo(ipc::IPC_MSG_GET_DEVICE_INFO, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    const ipc::IpcMessage setDeviceInfo(ipc::IPC_MSG_SET_DEVICE_INFO, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    const ipc::IpcMessage setDateTime(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER);

    // Both refusals come from a mismatch: a get request offered to the set answer, then a set
    // request paired with the get answer's ID.
    EXPECT_FALSE(meltra::sendSetDeviceInfoResponse(getDeviceInfo, {0}));
    EXPECT_FALSE(meltra::sendDateTimeResponse(setDateTime, ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, {1u, 2u}));
    EXPECT_TRUE(meltra::sendSetDeviceInfoResponse(setDeviceInfo, {-3}));
    EXPECT_TRUE(meltra::sendDateTimeResponse(setDateTime, ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, {1u, 2u}));

    ASSERT_TRUE(waitForAnswers(ipc::IPC_ORIGIN_CLIENT_VANTEL, 1));
    ASSERT_TRUE(waitForAnswers(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER, 1));
    // The condition never holds, so this lets the event loop run for 100 ms more. A wrongly sent
    // answer can then still arrive and break the exact counts below.
    nivra_test::waitFor([] { return false; }, 100);
    ASSERT_EQ(received(ipc::IPC_ORIGIN_CLIENT_VANTEL).size(), 1);
    EXPECT_EQ(received(ipc::IPC_ORIGIN_CLIENT_VANTEL)[0].getId(), ipc::IPC_MSG_SET_DEVICE_INFO);
    EXPECT_EQ(received(ipc::IPC_ORIGIN_CLIENT_VANTEL)[0].getPayload().size(), 4);
    ASSERT_EQ(received(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER).size(), 1);
    const ipc::IpcMessage& time = received(ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER)[0];
    EXPECT_EQ(time.getId(), ipc::IPC_MSG_SET_DSP_DATE_AND_TIME);
    // Seconds value 1 and second field 2 go out as 32-bit numbers, low byte first. The length 8 is
    // needed because the text constructor would otherwise stop at the first zero byte.
    EXPECT_EQ(time.getPayload(), QByteArray("\x01\0\0\0\x02\0\0\0", 8));
}

// TOMREL was never given a response endpoint and IPC_ORIGIN_NONE has none either, so both sends
// must return false and leave a warning.
TEST_F(MeltraResponsesTest, AnswerToAnOriginWithoutEndpointIsRefused)
{
    nivra_test::LogCapture log;
    const ipc::IpcMessage fromTomrel(ipc::IPC_MSG_SET_DEVICE_INFO, ipc::IPC_ORIGIN_CLIENT_TOMREL);
    EXPECT_FALSE(meltra::sendSetDeviceInfoResponse(fromTomrel, {0}));
    EXPECT_FALSE(m_server->sendResponse(ipc::IPC_ORIGIN_NONE, ipc::IPC_MSG_GET_DSP_STATUS, kova::KOVA_DSP_STATUS()));
    EXPECT_EQ(log.count(QStringLiteral("ipc_server_logger"), QStringLiteral("WARN"),
                       QStringLiteral("Response IPC_MSG_SET_DEVICE_INFO to unregistered origin "
                                      "IPC_ORIGIN_CLIENT_TOMREL (13) was refused.")),
              1);
    // The shorter text matches both refusals, while the full line above matches only TOMREL's.
    EXPECT_EQ(log.count(QStringLiteral("was refused.")), 2);
}

// The fixture's clients connect to the event endpoint but subscribe to no event here, so true
// means only that the server took the event, not that anyone received it.
TEST_F(MeltraResponsesTest, EventWithoutSubscribersIsStillTaken)
{
    EXPECT_TRUE(m_server->publishEvent(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, kova::DEFAULT_DSP_PROBE_CONFIG));
    EXPECT_TRUE(m_server->publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING));
}
