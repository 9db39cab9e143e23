// A class buffer reads its object from the data-stream image of a response.
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelclassbuffer.h"

#include "ipc/networkinterfacestatus.h"
#include "session/loggingsession.h"
#include "shortdelays.h"
#include "support/ipctestsupport.h"

#include <gtest/gtest.h>

using nivra_test::waitFor;

TEST(ModelClassBuffer, ReadsTheObjectFromEachAcceptedMessage)
{
    // Declared first and so destroyed last: the normal delays return after the buffer and the pair
    // are gone. The first retry is 5 s away, which leaves the initial request as the one the test
    // waits for.
    ShortDelays delays(50, 5000);
    ipc_test::IpcPair pair;
    model::ModelClassBuffer<ipc::NetworkInterfaceStatus> buffer;
    // Before any message the buffer holds a default-constructed object, whose time is null.
    EXPECT_TRUE(buffer.getData().timestamp.isNull());
    QList<ipc::IPC_MSG> updates;
    QObject::connect(&buffer, &model::ModelBufferBase::updated, [&](ipc::IPC_MSG id) { updates.append(id); });
    buffer.initializeIpc(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS, {ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS},
                         {ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS}, pair.client.get());
    // The request shows that the bind delay is over and the buffer is ready to take the response.
    ASSERT_TRUE(waitFor([&] { return !pair.requests.isEmpty(); }, 3000));

    // The fields are given recognisable values, so that the comparison below cannot succeed with
    // the object the buffer started with.
    ipc::NetworkInterfaceStatus status;
    status.timestamp = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    status.eventType = 4;
    status.interfaceName = "wlan0";
    status.clientAddress = "02:00:00:00:00:01";
    status.clientsConnected = true;
    pair.server->sendResponseSerialized(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS,
                                        status);
    ASSERT_TRUE(waitFor([&] { return !updates.isEmpty(); }, 3000));
    EXPECT_EQ(buffer.getData(), status);

    // Identical payloads signal every time.
    pair.server->sendResponseSerialized(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS,
                                        status);
    // The buffer does not compare new data with old, so a receiver of `updated` must not conclude
    // that something changed.
    ASSERT_TRUE(waitFor([&] { return updates.size() == 2; }, 3000));
}

// The GUI's copy of the active session: default until the acquisition
// service reports, then whatever the service's image holds.
TEST(ModelClassBuffer, FollowsTheActiveLoggingSession)
{
    ShortDelays delays(50, 5000);
    ipc_test::IpcPair pair;
    // This buffer is used through its singleton, unlike the local one in the test above, and so
    // needs the reset at the end.
    model::LoggingSessionBuffer* buffer = model::LoggingSessionBuffer::createInstance();
    EXPECT_TRUE(buffer->getData().getName().isEmpty());
    // The session is a QObject held inside the buffer; having no parent, it has no second owner
    // that could delete it.
    EXPECT_EQ(buffer->getData().parent(), nullptr);
    EXPECT_EQ(buffer->getData().getSessionConfig().energyCost, 0.1f);
    QList<ipc::IPC_MSG> updates;
    QObject::connect(buffer, &model::ModelBufferBase::updated, [&](ipc::IPC_MSG id) { updates.append(id); });
    // One response and three events feed the same object. As a class buffer reads its whole object
    // from a message, each of these identifiers has to carry a complete session image, even where
    // its name speaks of metadata only.
    buffer->initializeIpc(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, {ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS},
                          {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED,
                           ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED,
                           ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED},
                          pair.client.get());
    ASSERT_TRUE(waitFor([&] { return !pair.requests.isEmpty(); }, 3000));
    EXPECT_EQ(pair.requests.first().getId(), ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS);

    // Stands for the service's own session. It reaches the buffer in serialized form only, so the
    // two objects share nothing.
    session::LoggingSession reported;
    reported.setName("Session.001");
    reported.setDescription("Feeder 3");
    pair.server->sendResponseSerialized(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS,
                                        reported);
    ASSERT_TRUE(waitFor([&] { return !updates.isEmpty(); }, 3000));
    EXPECT_EQ(buffer->getData().getName(), "Session.001");
    EXPECT_EQ(buffer->getData().getDescription(), "Feeder 3");
    // Done while the pair and its client still exist. `buffer` must not be used afterwards.
    model::LoggingSessionBuffer::reset();
}
