// The request manager between a client with the GUI's identity and the DSP
// board simulator: transaction numbers, the request table, answers that do
// not fit, time-outs and the DSP restart, refused requests.

#include "ipc/defaultresponse.h"
#include "meltra/dspbridge.h"
#include "meltra/emulatedprobeconfig.h"
#include "meltra/requestmanager.h"
#include "meltra/sessionmanager.h"
#include "meltraharness.h"
#include "support/logcapture.h"
#include "support/recordimage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>

using nivra_test::imageOf;

namespace {

using meltra::RequestManager;

class RequestManagerTest : public ::testing::Test
{
protected:
    void start(const QStringList& simulatorOptions)
    {
        ASSERT_TRUE(h.startSimulator(simulatorOptions));
        manager = h.requestManager;
        manager->setAnswerTimeout(RequestManager::DSP_ANSWER_TIMEOUT_MSEC);
        for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED})
            h.observer->subscribe(id);
        QObject::connect(h.observer.get(), &ipc::IpcClient::responseReceived,
                         [this](const ipc::IpcMessage& response) { responses.append(response); });
        ASSERT_TRUE(h.waitForObserver());
    }

    ipc::IpcMessage request(ipc::IPC_MSG id, const QByteArray& payload = QByteArray())
    {
        ipc::IpcMessage message(id, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        message.payload() = payload;
        return message;
    }

    // An answer of the DSP as the bridge hands it on.
    template <class Record> void dspAnswers(kova::kova_transaction_id_jt transaction, kova::KOVA_MSG id, Record record)
    {
        kova::swapByteOrder(record);
        emit h.bridge->commandResponseReady(transaction, id, imageOf(record));
    }

    bool idleWithEmptyQueue(int timeoutMs = 3000)
    {
        return nivra_test::waitFor(
            [&] { return manager->getState() == RequestManager::REQUEST_STATE_IDLE && manager->getQueueLength() == 0; },
            timeoutMs);
    }

    QList<ipc::IPC_MSG> responseIds() const
    {
        QList<ipc::IPC_MSG> ids;
        for (const ipc::IpcMessage& response : responses)
            ids.append(response.getId());
        return ids;
    }

    meltra_test::MeltraHarness h;
    RequestManager* manager = nullptr;
    QList<ipc::IpcMessage> responses;
};

TEST_F(RequestManagerTest, RequestsAreServedInOrderUnderConsecutiveTransactionNumbers)
{
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--delay-ms"), QStringLiteral("30")}));
    // The subject is the order, not the time-out: on a loaded machine the
    // simulator can answer later than the instrument's window, and the
    // request is then dropped unanswered, as it should be.
    h.bePatient();
    nivra_test::LogCapture log;
    h.createStatusManager(meltra_test::MeltraHarness::shortTimings());
    meltra::SessionManager::createInstance();
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.liveInterval = 3;
    const kova::KOVA_DATE_TIME time = {400000000u, 250000u};

    // All at once: each waits for the one before it.
    for (const ipc::IpcMessage& message :
         {request(ipc::IPC_MSG_GET_DEVICE_INFO), request(ipc::IPC_MSG_START_PROBE_EMULATION),
          request(ipc::IPC_MSG_GET_DSP_PROBE_INFO), request(ipc::IPC_MSG_STOP_PROBE_EMULATION),
          request(ipc::IPC_MSG_GET_DSP_PROBE_INFO), request(ipc::IPC_MSG_SET_DSP_CONFIG, imageOf(config)),
          request(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, imageOf(time)), request(ipc::IPC_MSG_RESET_STATE),
          request(ipc::IPC_MSG_GET_MEASUREMENT)})
        h.observer->sendRequestAsZmqMessage(message);
    ASSERT_TRUE(nivra_test::waitFor([&] { return responses.size() >= 7; }, 20000))
        << log.dump() << h.simulator.output().constData();
    ASSERT_TRUE(idleWithEmptyQueue());
    nivra_test::waitFor([] { return false; }, 100);

    EXPECT_EQ((QList<ipc::IPC_MSG>{ipc::IPC_MSG_GET_DEVICE_INFO, ipc::IPC_MSG_GET_DSP_PROBE_INFO,
                                   ipc::IPC_MSG_GET_DSP_PROBE_INFO, ipc::IPC_MSG_SET_DSP_CONFIG,
                                   ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, ipc::IPC_MSG_RESET_STATE,
                                   ipc::IPC_MSG_GET_MEASUREMENT}),
              responseIds());
    // The local requests took numbers too, but never reached the DSP.
    for (const char* line : {"request 32 transaction 1", "request 30 transaction 3", "request 30 transaction 4",
                             "request 30 transaction 5", "request 12 transaction 6", "request 18 transaction 9"})
        EXPECT_TRUE(h.simulator.output().contains(line)) << line;
    EXPECT_EQ(9u, manager->getTransactionId());

    kova::KOVA_RES_GET_DEVICE_INFO info;
    std::memcpy(&info, responses[0].getPayload().constData(), sizeof(info));
    EXPECT_EQ(47190001u, info.serialNumber);
    // While emulating, the DSP is still asked but the emulated probes answer.
    EXPECT_EQ(imageOf(meltra::EMULATED_DSP_PROBE_CONFIG), responses[1].getPayload());
    kova::KOVA_DSP_PROBE_CONFIG probes;
    std::memcpy(&probes, responses[2].getPayload().constData(), sizeof(probes));
    EXPECT_STREQ("SIM-CLAMP-100A", probes.probe[0].model);
    kova::KOVA_DSP_CONFIG taken;
    std::memcpy(&taken, responses[3].getPayload().constData(), sizeof(taken));
    EXPECT_EQ(3, taken.liveInterval);
    EXPECT_EQ(imageOf(time), responses[4].getPayload());
    EXPECT_EQ(0, reinterpret_cast<const ipc::DEFAULT_RESPONSE*>(responses[5].getPayload().constData())->status);

    // Event 53: the emulated probes when emulation starts, the DSP's own once
    // after it stops; event 54 carries what the configuration answer did.
    QList<QByteArray> probeEvents;
    for (const ipc::IpcMessage& event : h.events) {
        if (event.getId() == ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED)
            probeEvents.append(event.getPayload());
        if (event.getId() == ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED) {
            EXPECT_EQ(responses[3].getPayload(), event.getPayload());
        }
    }
    EXPECT_EQ((QList<QByteArray>{imageOf(meltra::EMULATED_DSP_PROBE_CONFIG), responses[2].getPayload()}), probeEvents);
    EXPECT_EQ(1, h.eventCount(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED));
}

TEST_F(RequestManagerTest, AnswersThatDoNotFitAndLateAnswers)
{
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--silent")}));
    nivra_test::LogCapture log;
    kova::KOVA_DSP_STATUS status;
    std::memset(&status, 0, sizeof(status));
    std::strcpy(status.version, "7.7.7");

    // A wrong transaction number changes nothing; the right answer later is used.
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
    ASSERT_TRUE(h.waitForSimulator(QStringLiteral("request 8 transaction 1")));
    dspAnswers(7, kova::KOVA_MSG_RES_GET_STATUS, status);
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains("Response has invalid transaction ID: 7, it should be: 1"); }, 20000));
    EXPECT_TRUE(log.contains("Ignoring KOVA response KOVA_MSG_RES_GET_STATUS with transaction ID 7 in state 1"));
    nivra_test::waitFor([] { return false; }, 100);
    dspAnswers(1, kova::KOVA_MSG_RES_GET_STATUS, status);
    ASSERT_TRUE(nivra_test::waitFor([&] { return responses.size() == 1; }, 20000));
    EXPECT_STREQ("7.7.7",
                 reinterpret_cast<const kova::KOVA_DSP_STATUS*>(responses[0].getPayload().constData())->version);

    // An answer of another kind drops the request: no answer, no event.
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_CONFIG));
    ASSERT_TRUE(h.waitForSimulator(QStringLiteral("request 10 transaction 2")));
    dspAnswers(2, kova::KOVA_MSG_RES_SET_CONFIG, kova::DEFAULT_DSP_CONFIG);
    ASSERT_TRUE(nivra_test::waitFor([&] {
        return log.contains("Ignoring IPC request IPC_MSG_GET_DSP_CONFIG and KOVA response KOVA_MSG_RES_SET_CONFIG in state 1");
    }, 20000));
    ASSERT_TRUE(idleWithEmptyQueue());

    // No answer within the time-out: dropped; the late answer is ignored.
    manager->setAnswerTimeout(100);
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_CONFIG));
    ASSERT_TRUE(nivra_test::waitFor([&] {
        return log.contains("Response timeout for DSP KOVA response to IPC request IPC_MSG_GET_DSP_CONFIG in state 1");
    }, 20000));
    dspAnswers(3, kova::KOVA_MSG_RES_GET_CONFIG, kova::DEFAULT_DSP_CONFIG);
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return log.contains("Ignoring KOVA response KOVA_MSG_RES_GET_CONFIG with transaction ID 3 in state 0"); }, 20000));
    nivra_test::waitFor([] { return false; }, 100);
    EXPECT_EQ(1, responses.size());
    EXPECT_EQ(0, h.eventCount(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED));
}

TEST_F(RequestManagerTest, CountedTimeoutsRecoverOrRestartTheDsp)
{
    // Only the silent DSP's requests may time out: every answer of a
    // talking DSP is waited for long enough that a loaded machine cannot
    // make it late (the simulator answers late on purpose).
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--delay-ms"), QStringLiteral("150")}));
    h.bePatient();
    meltra::StatusManager* status = h.createStatusManager(meltra_test::MeltraHarness::patientTimings());
    status->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return h.initializedSignals == 1; }, 15000));
    ASSERT_TRUE(idleWithEmptyQueue());
    nivra_test::LogCapture log;

    // Three counted time-outs, then an answer: recovered, count back to 0.
    ASSERT_TRUE(h.control(QStringLiteral("silent 1")));
    manager->setAnswerTimeout(60);
    for (int i = 0; i < 3; ++i)
        manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->getConsecutiveTimeouts() == 3 && manager->getQueueLength() == 0; }, 20000));
    ASSERT_TRUE(idleWithEmptyQueue());
    ASSERT_TRUE(h.control(QStringLiteral("silent 0")));
    h.bePatient();
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
    ASSERT_TRUE(nivra_test::waitFor([&] { return responses.size() == 1; }, 20000));
    EXPECT_EQ(1, log.count(QStringLiteral("KOVA communication recovered after 3 response timeout(s) in state 1 while "
                                          "processing KOVA response KOVA_MSG_RES_GET_STATUS")));
    EXPECT_EQ(0, manager->getConsecutiveTimeouts());

    // Four in a row: the queue is dropped unanswered and the DSP restarted.
    ASSERT_TRUE(h.control(QStringLiteral("silent 1")));
    manager->setAnswerTimeout(60);
    for (int i = 0; i < 6; ++i)
        manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DEVICE_INFO));
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return log.contains("Performing DSP reset and startup sequence restart!"); }, 20000));
    h.bePatient();
    EXPECT_EQ(4, log.count(QStringLiteral("Response timeout for DSP KOVA response to IPC request IPC_MSG_GET_DEVICE_INFO")));
    ASSERT_TRUE(h.control(QStringLiteral("silent 0")));
    // The restart's first request may have met the silent DSP; the status
    // manager asks again after its own time-out.
    ASSERT_TRUE(nivra_test::waitFor([&] { return h.initializedSignals == 2; }, 20000)) << log.dump();
    EXPECT_EQ(1, responses.size());
    EXPECT_EQ(4, log.count(QStringLiteral("Response timeout for DSP KOVA response to IPC request IPC_MSG_GET_DEVICE_INFO")));
}

TEST_F(RequestManagerTest, AnUnansweredRequestIsGivenItsWholeTime)
{
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--silent")}));
    nivra_test::LogCapture log;
    for (int i = 1; i <= 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
        ASSERT_TRUE(nivra_test::waitFor(
            [&] { return log.count(QStringLiteral("Response timeout for DSP KOVA response")) == i; }, 20000));
        EXPECT_GE(clock.elapsed(), RequestManager::DSP_ANSWER_TIMEOUT_MSEC) << i;
    }
}

TEST_F(RequestManagerTest, RefusedRequestsGetNoAnswerAndTheNextIsServed)
{
    ASSERT_NO_FATAL_FAILURE(start({}));
    meltra::SessionManager::createInstance();
    nivra_test::LogCapture log;

    QByteArray forgedList;
    {
        QDataStream stream(&forgedList, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_8);
        stream << quint32(0x7fffffff) << QStringLiteral("20240101-0001");
    }
    QByteArray emptyList;
    {
        QDataStream stream(&emptyList, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_8);
        stream << QStringList();
    }
    const struct
    {
        ipc::IPC_MSG id;
        QByteArray payload;
        const char* refusal;
    } cases[] = {
        {ipc::IPC_MSG_NONE, {}, "Request with ID: IPC_MSG_NONE from IPC_ORIGIN_CLIENT_VANTEL could not be processed."},
        {ipc::IPC_MSG_GET_BATTERY_STATUS, {}, "Request with ID: IPC_MSG_GET_BATTERY_STATUS from"},
        {ipc::IPC_MSG_GUARD, {}, "Request with ID: IPC_MSG_GUARD from"},
        {ipc::IPC_MSG_SET_DSP_CONFIG, QByteArray(10, 'x'), "Request with ID: IPC_MSG_SET_DSP_CONFIG from"},
        {ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, QByteArray(915, 'x'), "Request with ID: IPC_MSG_SET_INSTRUMENT_CONFIG from"},
        {ipc::IPC_MSG_REMOVE_SESSIONS, forgedList, "Request with ID: IPC_MSG_REMOVE_SESSIONS from"},
        {ipc::IPC_MSG_START_LOGGING_SESSION, QByteArray(7, 'x'), "Request with ID: IPC_MSG_START_LOGGING_SESSION from"},
    };
    for (const auto& c : cases)
        manager->queueRequestFromIpc(request(c.id, c.payload));
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_REMOVE_SESSIONS, emptyList));
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
    ASSERT_TRUE(nivra_test::waitFor([&] { return responses.size() == 2; }, 20000));
    EXPECT_EQ((QList<ipc::IPC_MSG>{ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_MSG_GET_DSP_STATUS}), responseIds());
    EXPECT_EQ(1, reinterpret_cast<const ipc::DEFAULT_RESPONSE*>(responses[0].getPayload().constData())->status);
    for (const auto& c : cases)
        EXPECT_EQ(1, log.count(QStringLiteral("request_manager_logger"), QStringLiteral("WARN"), QString::fromLatin1(c.refusal)))
            << c.refusal;
    EXPECT_TRUE(log.contains("Request IPC_MSG_SET_DSP_CONFIG carries 10 bytes instead of 136."));
    EXPECT_TRUE(log.contains("Request IPC_MSG_REMOVE_SESSIONS carries an unreadable image of"));
    EXPECT_TRUE(h.simulator.output().contains("request 8 transaction 9"));
}

// The same refusal again and again is one line and then a count.
TEST_F(RequestManagerTest, RepeatedRefusalsAreCounted)
{
    ASSERT_NO_FATAL_FAILURE(start({}));
    nivra_test::LogCapture log;
    for (int i = 0; i < 10; ++i)
        manager->queueRequestFromIpc(request(ipc::IPC_MSG_GUARD));
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_NONE));
    ASSERT_TRUE(idleWithEmptyQueue());
    EXPECT_EQ(1, log.count("Request with ID: IPC_MSG_GUARD from IPC_ORIGIN_CLIENT_VANTEL could not be processed."));
    EXPECT_EQ(1, log.count("Request with ID: IPC_MSG_NONE from"));
    manager->refusalLog().flush();
    EXPECT_EQ(1, log.count("Request with ID: IPC_MSG_GUARD from IPC_ORIGIN_CLIENT_VANTEL could not be processed. "
                           "Ignoring the request. (repeated 9 times in the last"))
        << log.dump();
}

// A client that floods meltra gets a bounded share of the queue; the
// others are still served, and the flooder again once it has room.
TEST_F(RequestManagerTest, QueueIsBoundedPerClient)
{
    ASSERT_NO_FATAL_FAILURE(start({}));
    // Every queued request is answered, however slowly.
    h.bePatient();
    nivra_test::LogCapture log;
    // All queued before the loop runs: nothing is served in between.
    for (int i = 0; i < 1000; ++i)
        manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
    ipc::IpcMessage other(ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_STATUS_MANAGER);
    manager->queueRequestFromIpc(other);
    EXPECT_EQ(manager->getQueueLength(), RequestManager::MAX_QUEUED_REQUESTS_PER_ORIGIN + 1);
    EXPECT_EQ(1,
              log.count(QStringLiteral("request_manager_logger"), QStringLiteral("WARN"),
                        QStringLiteral("Requests from IPC_ORIGIN_CLIENT_VANTEL are refused: 16 are already waiting.")));

    ASSERT_TRUE(
        nivra_test::waitFor([&] { return responses.size() == RequestManager::MAX_QUEUED_REQUESTS_PER_ORIGIN; }, 30000));
    ASSERT_TRUE(idleWithEmptyQueue());
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_CONFIG));
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return responses.size() == RequestManager::MAX_QUEUED_REQUESTS_PER_ORIGIN + 1; }, 15000));
    EXPECT_EQ(responses.last().getId(), ipc::IPC_MSG_GET_DSP_CONFIG);
    EXPECT_TRUE(log.contains("984 request(s) from IPC_ORIGIN_CLIENT_VANTEL were refused."));
}

} // namespace

TEST_F(RequestManagerTest, ATimeOutOfAnEarlierPeriodDoesNotEndTheNextTransaction)
{
    ASSERT_NO_FATAL_FAILURE(start({}));
    meltra::StatusManager* status = h.createStatusManager(meltra_test::MeltraHarness::shortTimings());
    status->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return h.initializedSignals == 1; }, 20000));
    nivra_test::LogCapture log;
    ASSERT_TRUE(h.control(QStringLiteral("silent 1")));
    manager->setAnswerTimeout(5);
    manager->queueRequestFromIpc(request(ipc::IPC_MSG_GET_DSP_STATUS));
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->getState() != RequestManager::REQUEST_STATE_IDLE; }, 20000));

    // The timer expires while nothing runs the event loop; its time-out is
    // then on its way through the loop when the transaction's period ends
    // and a new one begins (as when an answer closes it and the next
    // request is written).
    QThread::msleep(30);
    QCoreApplication::processEvents();
    manager->stopDspResponseTimer();
    manager->startDspResponseTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(0, log.count(QStringLiteral("Response timeout for DSP KOVA response"))) << log.dump();
    EXPECT_NE(manager->getState(), RequestManager::REQUEST_STATE_IDLE);
}
