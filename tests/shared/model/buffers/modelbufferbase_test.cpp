// The feeding protocol of every buffer, over a real server and client: the
// initial request after the bind delay, its retries, initialisation by a
// response or an event, and what the buffer ignores.
#include "model/buffers/modelbuffer.h"

#include "shortdelays.h"
#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using ipc_test::Config136;
using ipc_test::IpcPair;
using nivra_test::LogCapture;
using nivra_test::waitFor;

namespace {

// The quiet periods in the tests are multiples of these two, so that a request or retry wrongly
// sent would fall inside them: 3 * RETRY_MS waits 900 ms, three full retry intervals.
const int BIND_DELAY_MS = 200;
const int RETRY_MS = 300;

// The record is 136 bytes long, and the buffer takes only payloads of exactly that size.
typedef model::ModelBuffer<Config136> ConfigBuffer;

// A buffer bound like the GUI's DSP configuration buffer, with short delays.
class BufferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pair.reset(new IpcPair);
        buffer.reset(new ConfigBuffer);
        // The mark is copied while the signal is being delivered. Reading it after the wait could
        // not show whether it was cleared before or after `updated`.
        QObject::connect(buffer.get(), &model::ModelBufferBase::updated, [this](ipc::IPC_MSG id) {
            updates.append(id);
            localChangeAtSignal.append(buffer->localChange);
        });
    }

    // The same identifier serves as the initial request and as the one accepted response; changes
    // arrive under a separate event identifier.
    void bind()
    {
        buffer->initializeIpc(ipc::IPC_MSG_GET_DSP_CONFIG, {ipc::IPC_MSG_GET_DSP_CONFIG},
                              {ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED}, pair->client.get());
    }

    // Sends a response whether or not the client asked, with an identifier and payload size of the
    // caller's choice. This is how the tests feed the buffer messages it must refuse.
    void respond(ipc::IPC_MSG id, const QByteArray& payload)
    {
        ipc::IpcMessage answer(id, pair->server->getOwnOrigin());
        answer.payload() = payload;
        pair->server->sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_VANTEL, answer);
    }

    // Publishes until the buffer's subscription has taken effect.
    bool publishUntilUpdated(ipc::IPC_MSG id, const QByteArray& payload)
    {
        // Gives up after 200 rounds of 20 ms, about 4 s. Several copies of the event may have been
        // published by the time one is taken, so a caller should look at the first update and not
        // at their number.
        for (int i = 0; i < 200; ++i) {
            ipc::IpcMessage event(id, pair->server->getOwnOrigin());
            event.payload() = payload;
            pair->server->publishMessage(event);
            if (waitFor([&] { return !updates.isEmpty(); }, 20))
                return true;
        }
        return false;
    }

    int requestsOf(ipc::IPC_MSG id) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const ipc::IpcMessage& request : pair->requests)
            n += request.getId() == id;
        return n;
    }

    // Members are destroyed in reverse order: the buffer goes before the pair whose client it was
    // given, and the normal delays come back last. The delays are also in force before SetUp
    // creates the buffer.
    ShortDelays delays{BIND_DELAY_MS, RETRY_MS};
    std::unique_ptr<IpcPair> pair;
    std::unique_ptr<ConfigBuffer> buffer;
    QList<ipc::IPC_MSG> updates;
    // Grows together with `updates`, so equal indices belong to the same signal.
    QList<bool> localChangeAtSignal;
};

} // namespace

TEST_F(BufferFixture, InitialRequestComesAfterBindDelayAndRepeatsUntilAnswered)
{
    LogCapture log;
    QElapsedTimer clock;
    // Started before bind(), so the measured time can only be longer than the buffer's own delay,
    // which keeps the lower bounds below valid.
    clock.start();
    bind();
    ASSERT_TRUE(waitFor([&] { return !pair->requests.isEmpty(); }, 3000));
    EXPECT_GE(clock.elapsed(), BIND_DELAY_MS);
    EXPECT_EQ(pair->requests.first().getId(), ipc::IPC_MSG_GET_DSP_CONFIG);
    EXPECT_EQ(pair->requests.first().getOrigin(), ipc::IPC_ORIGIN_CLIENT_VANTEL);
    EXPECT_EQ(log.count("INFO model_buffer_logger Sending buffer initialization request IPC_MSG_GET_DSP_CONFIG"), 1)
        << log.dump();

    // Three requests are the initial one and two retries, which is why at least two warnings are
    // expected below.
    ASSERT_TRUE(waitFor([&] { return pair->requests.size() >= 3; }, 3000));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), BIND_DELAY_MS + 2 * RETRY_MS * 95 / 100);
    EXPECT_EQ(requestsOf(ipc::IPC_MSG_GET_DSP_CONFIG), pair->requests.size());
    EXPECT_GE(log.count("WARN model_buffer_logger Buffer not yet initialized, retrying initialization request "
                        "IPC_MSG_GET_DSP_CONFIG"),
              2);
    EXPECT_TRUE(updates.isEmpty());

    respond(ipc::IPC_MSG_GET_DSP_CONFIG, QByteArray(136, '\x5a'));
    ASSERT_TRUE(waitFor([&] { return !updates.isEmpty(); }, 3000));
    EXPECT_EQ(updates, QList<ipc::IPC_MSG>{ipc::IPC_MSG_GET_DSP_CONFIG});
    EXPECT_TRUE(buffer->isInitialized());
    // The first and the last byte together show that the whole record was copied.
    EXPECT_EQ(buffer->getData().bytes[0], 0x5a);
    EXPECT_EQ(buffer->getData().bytes[135], 0x5a);
    EXPECT_TRUE(log.contains("INFO model_buffer_logger Buffered data initialized by response IPC_MSG_GET_DSP_CONFIG."));

    // Answered: no further retries.
    const int asked = pair->requests.size();
    // A condition that is never true turns waitFor into a plain pause, here of three retry
    // intervals.
    waitFor([] { return false; }, 3 * RETRY_MS);
    EXPECT_EQ(pair->requests.size(), asked);
}

TEST_F(BufferFixture, EventInitialisesAndStopsRetriesAndLaterResponseStillCounts)
{
    LogCapture log;
    bind();
    ASSERT_TRUE(publishUntilUpdated(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED, QByteArray(136, '\x01')));
    EXPECT_EQ(updates.first(), ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
    EXPECT_EQ(buffer->getData().bytes[10], 0x01);
    EXPECT_EQ(log.count("Buffered data initialized by event IPC_MSG_EVENT_DSP_CONFIG_CHANGED."), 1) << log.dump();

    // The subscription and the initial request happen together; nothing is
    // repeated once the event has been taken.
    waitFor([] { return false; }, 3 * RETRY_MS);
    EXPECT_LE(requestsOf(ipc::IPC_MSG_GET_DSP_CONFIG), 1);
    EXPECT_FALSE(log.contains("retrying initialization request"));

    // Emptied so that the next wait ends on the response's signal and not on the event's.
    updates.clear();
    respond(ipc::IPC_MSG_GET_DSP_CONFIG, QByteArray(136, '\x02'));
    ASSERT_TRUE(waitFor([&] { return !updates.isEmpty(); }, 3000));
    EXPECT_EQ(buffer->getData().bytes[10], 0x02);
    // Still one: the response replaced the data and signalled, but only the message that first
    // initialises the buffer is logged as doing so.
    EXPECT_EQ(log.count("Buffered data initialized by"), 1);
}

// Messages the buffer must not take: identifiers outside its sets and
// payloads that are not exactly its record. None of them stops the retries.
TEST_F(BufferFixture, ForeignIdentifiersAndWrongSizesAreIgnored)
{
    LogCapture log;
    bind();
    ASSERT_TRUE(waitFor([&] { return !pair->requests.isEmpty(); }, 3000));

    struct Case
    {
        ipc::IPC_MSG id;
        int size;
    };
    // The first two have the right size but an identifier the buffer was not bound to. The others
    // have the right identifier but are one byte short, empty, and one byte too long.
    const Case cases[] = {
        {ipc::IPC_MSG_SET_DSP_CONFIG, 136},
        {ipc::IPC_MSG_GET_DSP_PROBE_INFO, 136},
        {ipc::IPC_MSG_GET_DSP_CONFIG, 135},
        {ipc::IPC_MSG_GET_DSP_CONFIG, 0},
        {ipc::IPC_MSG_GET_DSP_CONFIG, 137},
    };
    const int before = pair->responses.size();
    for (const Case& c : cases)
        respond(c.id, QByteArray(c.size, '\x7f'));
    // Waits until the client has seen all five responses. Without this the empty update list could
    // just mean that they were still on their way.
    ASSERT_TRUE(waitFor([&] { return pair->responses.size() >= before + 5; }, 3000));
    waitFor([] { return false; }, 50);

    EXPECT_TRUE(updates.isEmpty());
    EXPECT_FALSE(buffer->isInitialized());
    // The refused payloads were filled with 0x7f, so a zero shows that not even part of one was
    // copied.
    EXPECT_EQ(buffer->getData().bytes[0], 0);
    for (int size : {135, 0, 137})
        EXPECT_TRUE(log.contains(QString("WARN model_buffer_logger Ignoring IPC_MSG_GET_DSP_CONFIG with %1 bytes of "
                                         "payload, the buffer holds 136 bytes.")
                                     .arg(size)))
            << log.dump();

    // A new request after the refused responses proves that the retry cycle is still running.
    const int asked = pair->requests.size();
    ASSERT_TRUE(waitFor([&] { return pair->requests.size() > asked; }, 3000));
}

TEST_F(BufferFixture, NullClientLeavesTheBufferUnbound)
{
    LogCapture log;
    buffer->initializeIpc(ipc::IPC_MSG_GET_DSP_CONFIG, {ipc::IPC_MSG_GET_DSP_CONFIG}, {}, nullptr);
    EXPECT_TRUE(log.contains("ERROR model_buffer_logger Attempt to initialize with NULL IPC client."));
    respond(ipc::IPC_MSG_GET_DSP_CONFIG, QByteArray(136, '\x01'));
    // 500 ms covers the moment of the initial request and that of the first retry, had the buffer
    // been bound.
    waitFor([] { return false; }, BIND_DELAY_MS + RETRY_MS);
    EXPECT_TRUE(pair->requests.isEmpty());
    EXPECT_TRUE(updates.isEmpty());
}

// The connection-verification buffer: no request, no events, only takes the
// answers to requests that other code posts.
TEST_F(BufferFixture, BufferWithoutRequestNeverAsksButTakesItsResponses)
{
    LogCapture log;
    buffer->initializeIpc(ipc::IPC_MSG_NONE, {ipc::IPC_MSG_GET_CONNECTION_VERIFICATION}, {}, pair->client.get());
    // A buffer with a request would have asked at about 200 ms and again at about 500 and 800 ms.
    waitFor([] { return false; }, BIND_DELAY_MS + 2 * RETRY_MS);
    EXPECT_TRUE(pair->requests.isEmpty());
    // This text is part of both the first request's log line and the retry warning, so one check
    // excludes both.
    EXPECT_FALSE(log.contains("initialization request"));

    respond(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, QByteArray(136, '\x03'));
    ASSERT_TRUE(waitFor([&] { return !updates.isEmpty(); }, 3000));
    EXPECT_EQ(updates.first(), ipc::IPC_MSG_GET_CONNECTION_VERIFICATION);
    EXPECT_EQ(buffer->getData().bytes[0], 3);
}

// GUI code marks a change it made ahead of the serving program; the next
// accepted message clears the mark before its `updated`.
TEST_F(BufferFixture, LocalChangeMarkIsClearedByTheNextAcceptedMessage)
{
    bind();
    buffer->localChange = true;
    buffer->localChangeMessage = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;

    // Outside the accepted set, so it must neither signal nor count as the message that clears the
    // mark. The one after it does both, and the list below therefore has a single entry.
    respond(ipc::IPC_MSG_SET_DSP_CONFIG, QByteArray(136, '\x01'));
    respond(ipc::IPC_MSG_GET_DSP_CONFIG, QByteArray(136, '\x02'));
    ASSERT_TRUE(waitFor([&] { return !updates.isEmpty(); }, 3000));
    EXPECT_EQ(localChangeAtSignal, QList<bool>{false});
    EXPECT_FALSE(buffer->localChange);
    EXPECT_EQ(buffer->localChangeMessage, ipc::IPC_MSG_NONE);
}

TEST(ModelBuffer, IsASingletonPerRecordWithInitialContents)
{
    // This test does not use the fixture, so it has to provide the application itself.
    ipc_test::ensureApplication();
    auto* created = model::ModelBuffer<Config136>::createInstance();
    Config136 initial{};
    initial.bytes[7] = 9;
    created->setData(initial);
    EXPECT_EQ(model::ModelBuffer<Config136>::getInstance(), created);
    EXPECT_EQ(model::ModelBuffer<Config136>::getInstance()->getData().bytes[7], 9);
    // Ends the instance, so `created` must not be used from here on and later tests find no
    // singleton left over.
    model::ModelBuffer<Config136>::reset();
    EXPECT_EQ(model::ModelBuffer<Config136>::getInstance(), nullptr);
}
