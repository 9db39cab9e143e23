// Synchronous requests: waiting, time-outs, late and unexpected responses.
#include "ipc/networkinterfacestatus.h"
#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <atomic>
#include <thread>

using ipc_test::Config136;
using ipc_test::IpcPair;
using nivra_test::LogCapture;
using nivra_test::waitFor;

namespace {

// Two bytes, the size of the short answers below; the reader compares the size of the type with
// that of the payload.
struct DefaultResponse
{
    uint16_t status;
};

// Answers every request after `delayMs` with `payload`, `copies` times.
void answerAfter(IpcPair& pair, int delayMs, QByteArray payload, int copies = 1)
{
    // Each call adds a connection, so a test that wants a different answer must disconnect the
    // server first or both are sent. The pair is captured by reference and has to outlive the
    // timers.
    QObject::connect(pair.server.get(), &ipc::IpcServer::requestReceived, [&pair, delayMs, payload, copies](
                                                                               const ipc::IpcMessage& request) {
        // The request is copied into the timer, since the signal's reference need not last until
        // it fires. Even with a delay of 0 the answer leaves from the event loop, not from within
        // the signal.
        QTimer::singleShot(delayMs, [&pair, request, payload, copies] {
            for (int i = 0; i < copies; ++i) {
                // The answer repeats the request's id, which the reader later checks against the
                // awaited one.
                ipc::IpcMessage answer(request.getId(), pair.server->getOwnOrigin());
                answer.payload() = payload;
                pair.server->sendResponseMessage(request.getOrigin(), answer);
            }
        });
    });
}

} // namespace

// A fitting answer is read into the caller's struct; one of the wrong size still ends the wait,
// but is refused on reading.
TEST(IpcClient, SynchronousRequestTakesItsResponse)
{
    IpcPair pair;
    answerAfter(pair, 0, QByteArray(136, '\x11'));
    ASSERT_TRUE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 3000));
    EXPECT_EQ(pair.client->getSynchronousState(), ipc::IpcClient::SYNC_STATE_RECEIVED);
    Config136 config{};
    ASSERT_TRUE(pair.client->getSynchronousResponseData(config));
    EXPECT_EQ(config.bytes[0], 0x11);
    // The answer that ended the wait is also handed on as an ordinary response.
    EXPECT_EQ(pair.responses.size(), 1);

    // A 2-byte answer where 136 bytes are expected is refused with a reason.
    pair.server.get()->disconnect();
    answerAfter(pair, 0, QByteArray(2, '\0'));
    // Sending succeeds, because the size is not looked at until the data is read.
    ASSERT_TRUE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 3000));
    LogCapture log;
    // Differs from the 0x11 read before, so the check below shows that a refused read leaves the
    // caller's data alone.
    config.bytes[0] = 0x22;
    EXPECT_FALSE(pair.client->getSynchronousResponseData(config));
    EXPECT_EQ(config.bytes[0], 0x22);
    const QString text = QString::fromStdString(log.dump());
    EXPECT_TRUE(text.contains(
        QLatin1String("Wrong message data size received received, expected 136 bytes but received 2 bytes")))
        << text.toStdString();
    // Only the size may be given as the reason: an answer did arrive, and its id was right.
    EXPECT_FALSE(text.contains(QLatin1String("nothing was received")));
    EXPECT_FALSE(text.contains(QLatin1String("Wrong response received")));
}

// The caller asks for 100 ms and the answer takes 1000 ms, which only fits because of the longer
// minimum wait.
TEST(IpcClient, ResponseAfterShortTimeoutIsStillTaken)
{
    IpcPair pair;
    answerAfter(pair, 1000, QByteArray(2, '\0'));
    // The wait lasts at least 3000 ms, whatever the caller asks for.
    ASSERT_TRUE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_RESET_STATE, 100));
    // The payload is all zeros, so starting from 7 shows that the read really wrote the field.
    DefaultResponse response{7};
    ASSERT_TRUE(pair.client->getSynchronousResponseData(response));
    EXPECT_EQ(response.status, 0);
}

TEST(IpcClient, TimeoutAndLateResponses)
{
    IpcPair pair;
    // 3600 ms lies after the minimum wait of 3000 ms and before the 4000 ms mark up to which the
    // test listens for the late answer.
    answerAfter(pair, 3600, QByteArray(136, '\0'));
    QElapsedTimer elapsed;
    elapsed.start();
    {
        // Its own scope, so the lines of the time-out do not mix with those of the late response
        // captured further down.
        LogCapture log;
        EXPECT_FALSE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 100));
        EXPECT_GE(elapsed.elapsed(), 3000);
        EXPECT_EQ(pair.client->getSynchronousState(), ipc::IpcClient::SYNC_STATE_TIMED_OUT);
        Config136 config{};
        // Reading after a time-out fails and logs two reasons: nothing was received, and 0 bytes
        // are not 136.
        EXPECT_FALSE(pair.client->getSynchronousResponseData(config));
        const QString text = QString::fromStdString(log.dump());
        EXPECT_TRUE(text.contains(QLatin1String("Synchronous response timeout for request IPC_MSG_GET_DSP_CONFIG")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(
            QLatin1String("Response awaited but nothing was received, still in synchronisation state 3")));
        EXPECT_TRUE(text.contains(QLatin1String("expected 136 bytes but received 0 bytes")));
    }

    // The late response is dropped with a log line.
    {
        LogCapture log;
        // Keeps events running until 4000 ms after the start, about 1000 ms more if the wait ended
        // at 3000. The 3000 here is only the upper limit for this call.
        waitFor([&] { return elapsed.elapsed() > 4000; }, 3000);
        EXPECT_TRUE(pair.responses.isEmpty());
        EXPECT_TRUE(QString::fromStdString(log.dump()).contains(QLatin1String("Response IPC_MSG_GET_DSP_CONFIG was ignored.")))
            << QString::fromStdString(log.dump()).toStdString();
    }

    // With late responses wanted it is handed on; the state stays.
    pair.client->setIgnoreLateResponses(false);
    // Sent by the server without a new request, so the delayed handler above plays no part and the
    // client is still in its timed-out state.
    ASSERT_TRUE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_MSG_GET_DSP_CONFIG, Config136{}));
    ASSERT_TRUE(waitFor([&] { return pair.responses.size() == 1; }));
    EXPECT_EQ(pair.client->getSynchronousState(), ipc::IpcClient::SYNC_STATE_TIMED_OUT);
}

// The first copy ends the wait and is kept; the second finds the client no longer waiting and is
// dropped with a log line.
TEST(IpcClient, SecondResponseIsIgnored)
{
    IpcPair pair;
    answerAfter(pair, 0, QByteArray(2, '\0'), 2);
    // Captured from before the request, since the second copy may come in before the call returns.
    LogCapture log;
    const bool answered = pair.client->sendSynchronousRequest(ipc::IPC_MSG_RESET_STATE, 3000);
    // The condition is never true, so this simply runs events for 200 ms and gives the second copy
    // time to arrive.
    waitFor([] { return false; }, 200);
    ASSERT_TRUE(answered) << QString::fromStdString(log.dump()).toStdString();
    EXPECT_EQ(pair.responses.size(), 1);
    EXPECT_EQ(pair.client->getSynchronousState(), ipc::IpcClient::SYNC_STATE_RECEIVED);
    EXPECT_TRUE(QString::fromStdString(log.dump()).contains(QLatin1String("Response IPC_MSG_RESET_STATE was ignored.")))
        << QString::fromStdString(log.dump()).toStdString();
}

TEST(IpcClient, PostDuringWaitResetsTheWait)
{
    IpcPair pair;
    // The request is answered, but an asynchronous post made while the
    // synchronous one waits puts the client back to idle: the answer is
    // handed on as an ordinary response and the wait runs out.
    bool posted = false;
    QObject::connect(pair.server.get(), &ipc::IpcServer::requestReceived, [&](const ipc::IpcMessage& request) {
        // The asynchronous post reaches this same handler. Without the check it would be answered
        // too and would post again each time.
        if (request.getId() != ipc::IPC_MSG_GET_DEVICE_INFO)
            return;
        // Posted before the answer is sent, so the client is already idle when the answer reaches
        // it.
        posted = pair.client->postRequest(ipc::IPC_MSG_GET_DSP_STATUS);
        pair.server->sendResponse(request.getOrigin(), request.getId(), std::array<uint8_t, 36>{});
    });
    LogCapture log;
    // The 0 is raised to the minimum wait, so this call takes about 3 s before it fails.
    EXPECT_FALSE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 0));
    EXPECT_TRUE(posted);
    EXPECT_EQ(pair.client->getSynchronousState(), ipc::IpcClient::SYNC_STATE_TIMED_OUT);
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(pair.responses.size(), 1);
    EXPECT_EQ(pair.responses[0].getId(), ipc::IPC_MSG_GET_DEVICE_INFO);
    EXPECT_TRUE(QString::fromStdString(log.dump()).contains(QLatin1String("Synchronous response timeout for request IPC_MSG_GET_DEVICE_INFO")));
}

TEST(IpcClient, AnswerToAnotherRequestIsRefused)
{
    IpcPair pair;
    // An answer to an earlier asynchronous request arrives first.
    QObject::connect(pair.server.get(), &ipc::IpcServer::requestReceived, [&](const ipc::IpcMessage& request) {
        if (request.getId() == ipc::IPC_MSG_GET_DSP_CONFIG)
            pair.server->sendResponse(request.getOrigin(), ipc::IPC_MSG_GET_DSP_STATUS, Config136{});
    });
    // True although the id is wrong: a response of another id ends the wait as well, and the
    // mismatch only shows on reading.
    ASSERT_TRUE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 3000));
    LogCapture log;
    Config136 config{};
    // The answer has the expected 136 bytes, so the id is the only reason left to refuse it.
    EXPECT_FALSE(pair.client->getSynchronousResponseData(config));
    EXPECT_TRUE(QString::fromStdString(log.dump()).contains(QLatin1String(
        "Wrong response received, expected IPC_MSG_GET_DSP_CONFIG but received IPC_MSG_GET_DSP_STATUS")))
        << QString::fromStdString(log.dump()).toStdString();
}

TEST(IpcClient, SerialisedResponse)
{
    IpcPair pair;
    ipc::NetworkInterfaceStatus status;
    status.timestamp = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    status.eventType = 3;
    status.interfaceName = QStringLiteral("wlan0");
    // One handler serves both halves: the status request gets a serialised record, the other
    // request a bare 2-byte number.
    QObject::connect(pair.server.get(), &ipc::IpcServer::requestReceived, [&](const ipc::IpcMessage& request) {
        if (request.getId() == ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS)
            pair.server->sendResponseSerialized(request.getOrigin(), request.getId(), status);
        else
            pair.server->sendResponse(request.getOrigin(), request.getId(), uint16_t(1));
    });
    ASSERT_TRUE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS, 3000));
    ipc::NetworkInterfaceStatus back;
    ASSERT_TRUE(pair.client->getSynchronousResponseSerializedData(back));
    // Compares the whole status after its way through the stream, with the time given in UTC so
    // that the local zone plays no part.
    EXPECT_EQ(back, status);

    // Two bytes are no status record.
    ASSERT_TRUE(pair.client->sendSynchronousRequest(ipc::IPC_MSG_RESET_STATE, 3000));
    pair.client->setAwaitedId(ipc::IPC_MSG_RESET_STATE);
    LogCapture log;
    EXPECT_FALSE(pair.client->getSynchronousResponseSerializedData(back));
    EXPECT_TRUE(QString::fromStdString(log.dump()).contains(QLatin1String("Could not load serialized response IPC_MSG_RESET_STATE")))
        << QString::fromStdString(log.dump()).toStdString();
}

TEST(IpcClient, SynchronousRequestFromAnotherThread)
{
    // The client's own thread receives; a worker thread sends and waits.
    IpcPair pair(false);
    answerAfter(pair, 0, QByteArray(36, '\x5'));
    // Both flags are written by the worker and may be read by this thread while it runs, hence
    // atomic. The info array is not, and is read only after the join.
    std::atomic<bool> done{false};
    std::atomic<bool> answered{false};
    std::array<uint8_t, 36> info{};
    std::thread worker([&] {
        // The data is read only if the request was answered, so one flag covers both steps.
        answered = pair.client->sendSynchronousRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 3000)
            && pair.client->getSynchronousResponseData(info);
        // Set last, after the response has been read, so the waiting thread does not stop running
        // events too soon.
        done = true;
    });
    // This thread has to keep running events, or the client would receive nothing. Joining
    // straight away would block it and let the worker time out; 8000 ms leaves room beyond the
    // worker's 3000.
    waitFor([&] { return done.load(); }, 8000);
    // Needed before the function ends, as the worker uses the pair and the locals by reference.
    worker.join();
    EXPECT_TRUE(answered);
    // The last of the 36 bytes, so the payload was copied to its end.
    EXPECT_EQ(info[35], 5);
}
