// brisko's requests as the GUI sends them, over the real messaging.
#include "brisko/requestmanager.h"
#include "briskofixture.h"

#include <gtest/gtest.h>

using nivra_test::waitFor;

namespace {

class RequestManagerTest : public brisko_test::BriskoFixture
{ };

TEST_F(RequestManagerTest, BeforeAnyEventTheStatusIsTheInitialRecord)
{
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS));
    ASSERT_TRUE(waitFor([&] { return !responses.isEmpty(); }));
    const ipc::IpcMessage& response = responses.first();
    EXPECT_EQ(response.getId(), ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS);
    EXPECT_EQ(response.getOrigin(), ipc::IPC_ORIGIN_SERVER_BRISKO);
    const ipc::NetworkInterfaceStatus status = decode(response);
    EXPECT_FALSE(status.timestamp.isValid());
    EXPECT_EQ(status.eventType, 0);
    EXPECT_TRUE(status.interfaceName.isNull());
    EXPECT_TRUE(status.clientAddress.isNull());
    EXPECT_FALSE(status.clientsConnected);
    // Null texts, not empty ones: event type 0, two null strings, false.
    EXPECT_TRUE(response.getPayload().endsWith(QByteArray::fromHex("00000000"
                                                                   "ffffffff"
                                                                   "ffffffff"
                                                                   "00")))
        << response.getPayload().toHex().constData();
}

TEST_F(RequestManagerTest, OnlyTheStatusRequestIsAnsweredOneAfterTheOther)
{
    // Another request gets nothing, not even a log line, and does not hold
    // up the one behind it.
    log.clear();
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_BATTERY_STATUS));
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS));
    ASSERT_TRUE(waitFor([&] { return !responses.isEmpty(); }));
    waitFor([] { return false; }, 200);
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses.first().getId(), ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS);
    EXPECT_TRUE(log.lines().isEmpty()) << log.dump();

    // A burst is answered in full, each with what was published last at
    // its turn.
    responses.clear();
    app->notifyClientsAboutConnectedClient(QStringLiteral("wlan0"), QStringLiteral("02:00:00:00:00:0a"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS));
    ASSERT_TRUE(waitFor([&] { return responses.size() >= 3; }));
    waitFor([] { return false; }, 200);
    ASSERT_EQ(responses.size(), 3);
    for (const ipc::IpcMessage& response : responses) {
        EXPECT_EQ(response.getId(), ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS);
        const ipc::NetworkInterfaceStatus status = decode(response);
        EXPECT_EQ(status, app->getNetworkInterfaceStatus());
        EXPECT_EQ(status.eventType, 5);
        EXPECT_EQ(status.clientAddress, QStringLiteral("02:00:00:00:00:0a"));
    }
}

} // namespace
