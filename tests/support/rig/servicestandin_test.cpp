// The service stand-in as a program under test meets it: a real client of
// the messaging with the identity of another program.
#include "support/servicestandin.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "support/childprocess.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

using nivra_test::ServiceStandIn;

// Lives on the heap because the signal handlers keep its plain address: moving the unique_ptr
// hands over ownership but leaves the object where it is.
struct Probe
{
    std::unique_ptr<ipc::IpcClient> client;
    QList<ipc::IpcMessage> responses;
    QList<ipc::IpcMessage> events;
};

// A client `own` of the service `server`, collecting what it receives.
std::unique_ptr<Probe> connectAs(ipc::IPC_ORIGIN own, ipc::IPC_ORIGIN server)
{
    std::unique_ptr<Probe> probe(new Probe);
    const ipc::ServerEndpoints* endpoints = ipc::serverEndpoints(server);
    for (const ipc::ServerEndpoints::Client& client : endpoints->clients) {
        if (client.origin != own)
            continue;
        // Built with true, unlike the clients of ServiceStandIn::connectClient(), which wait
        // without turning an event loop; these tests post and wait in the one test thread. With no
        // matching identity the client stays null, which the ASSERT_TRUE after each connectAs()
        // reports.
        probe->client.reset(new ipc::IpcClient(true));
        probe->client->connectToServer(own, ipc::localEndpoint(endpoints->requests).c_str(),
                                       ipc::localEndpoint(client.responses).c_str(),
                                       ipc::localEndpoint(endpoints->events).c_str());
    }
    Probe* raw = probe.get();
    QObject::connect(raw->client.get(), &ipc::IpcClient::responseReceived,
                     [raw](const ipc::IpcMessage& response) { raw->responses.append(response); });
    QObject::connect(raw->client.get(), &ipc::IpcClient::eventPublished,
                     [raw](const ipc::IpcMessage& event) { raw->events.append(event); });
    return probe;
}

TEST(ServiceStandIn, AnswersFromItsTableAndKeepsEveryRequest)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.trendInterval = 17;
    meltra.answer(ipc::IPC_MSG_GET_DSP_CONFIG, config);
    // An answer worked out from the request: the configuration sent back.
    meltra.answerWith(ipc::IPC_MSG_SET_DSP_CONFIG, [](const ipc::IpcMessage& request, QByteArray& payload) {
        payload = request.getPayload();
        return true;
    });
    const std::unique_ptr<Probe> voltis = connectAs(ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::IPC_ORIGIN_SERVER_MELTRA);
    ASSERT_TRUE(voltis->client);

    // Unanswered: no entry in the table.
    ASSERT_TRUE(voltis->client->postRequest(ipc::IPC_MSG_GET_DEVICE_INFO));
    // Waiting here fixes the order of arrival, which the check of the first kept request relies
    // on.
    ASSERT_TRUE(meltra.waitForRequest(ipc::IPC_MSG_GET_DEVICE_INFO));
    ASSERT_TRUE(voltis->client->postRequest(ipc::IPC_MSG_GET_DSP_CONFIG));
    // Had the unanswered request been answered after all, its response could be the first one
    // here, and the id check below would show it.
    ASSERT_TRUE(nivra_test::waitFor([&] { return voltis->responses.size() == 1; }));
    kova::KOVA_DSP_CONFIG answered{};
    // The size is asserted first, so that the memcpy below reads no further than the payload
    // reaches.
    ASSERT_EQ(voltis->responses.first().getPayload().size(), int(sizeof(answered)));
    std::memcpy(&answered, voltis->responses.first().getPayload().constData(), sizeof(answered));
    EXPECT_EQ(answered.trendInterval, 17u);
    EXPECT_EQ(voltis->responses.first().getId(), ipc::IPC_MSG_GET_DSP_CONFIG);
    EXPECT_EQ(voltis->responses.first().getOrigin(), ipc::IPC_ORIGIN_SERVER_MELTRA);

    // A new value for the second exchange, so that the bytes sent now differ from the 17 answered
    // before.
    config.trendInterval = 42;
    ASSERT_TRUE(voltis->client->postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config));
    ASSERT_TRUE(nivra_test::waitFor([&] { return voltis->responses.size() == 2; }));
    EXPECT_EQ(voltis->responses.last().getPayload(), meltra.lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).getPayload());

    // Three requests were posted, GET_DEVICE_INFO, GET_DSP_CONFIG and SET_DSP_CONFIG; the
    // unanswered one is kept like the others.
    ASSERT_EQ(meltra.requests().size(), 3);
    EXPECT_EQ(meltra.requests().first().getId(), ipc::IPC_MSG_GET_DEVICE_INFO);
    EXPECT_EQ(meltra.requestCount(ipc::IPC_MSG_GET_DSP_CONFIG), 1);
    EXPECT_EQ(meltra.lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).getOrigin(), ipc::IPC_ORIGIN_CLIENT_VOLTIS);
    // This id was never requested, so lastRequest() gives a default message; its id is compared
    // with that of a fresh one rather than with a fixed number.
    EXPECT_EQ(meltra.lastRequest(ipc::IPC_MSG_GET_MEASUREMENT).getId(), ipc::IpcMessage().getId());
    // Still two responses for three requests: none came for GET_DEVICE_INFO while the others were
    // exchanged.
    EXPECT_EQ(voltis->responses.size(), 2);
}

TEST(ServiceStandIn, PublishesToTheSubscribersOfTheServiceItStandsFor)
{
    nivra_test::ensureApplication();
    nivra_test::TempRoot root;
    ServiceStandIn voltis(ipc::IPC_ORIGIN_SERVER_VOLTIS);
    const std::unique_ptr<Probe> vantel = connectAs(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_ORIGIN_SERVER_VOLTIS);
    ASSERT_TRUE(vantel->client);
    vantel->client->subscribe(ipc::IPC_MSG_EVENT_LIVE_DATA);
    kova::KOVA_METERS_ENERGY live{};
    live.frequency = 50.5f;
    // Serves only to turn the record into payload bytes, since publishUntil() takes a QByteArray
    // and not a record.
    ipc::IpcMessage image(ipc::IPC_MSG_EVENT_LIVE_DATA, voltis.origin());
    image.appendData(live);
    // A single publish could go out before the subscription has arrived and be lost, so it is
    // repeated until the first event is in. More than one may come, hence the checks look at the
    // first.
    ASSERT_TRUE(voltis.publishUntil(ipc::IPC_MSG_EVENT_LIVE_DATA, image.getPayload(),
                                    [&] { return !vantel->events.isEmpty(); }));
    EXPECT_EQ(vantel->events.first().getOrigin(), ipc::IPC_ORIGIN_SERVER_VOLTIS);
    EXPECT_EQ(vantel->events.first().getPayload(), image.getPayload());
    EXPECT_THROW(ServiceStandIn(ipc::IPC_ORIGIN_CLIENT_VANTEL), std::invalid_argument);
}

} // namespace

namespace {

// A program that cannot start is a failure of the test, and no signal is
// ever sent for it: with no process id of its own it must not be taken for
// a process group or for every process there is.
TEST(ChildProcess, ThatCannotStartIsAFailureAndIsNeverSignalled)
{
    nivra_test::ChildProcess missing;
    EXPECT_FALSE(missing.start(QStringLiteral("/nonexistent/program")));
    EXPECT_LE(missing.pid(), 0);
    EXPECT_FALSE(missing.isRunning());
    missing.signal(SIGTERM);
    // A program that never ran counts as ended, so this returns true and does not report a
    // timeout.
    EXPECT_TRUE(missing.waitForExit(100));
}

} // namespace
