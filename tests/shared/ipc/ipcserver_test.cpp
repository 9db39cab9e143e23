// A real server and client over ZeroMQ sockets below a fresh root.
#include "ipc/clientrequestqueue.h"
#include "ipc/zmqsupport.h"
#include "support/childprocess.h"
#include "support/ipctestsupport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using ipc_test::Config136;
using ipc_test::IpcPair;
using nivra_test::LogCapture;
using nivra_test::waitFor;

TEST(IpcServer, RequestsResponsesAndEvents)
{
    IpcPair pair;
    const uint32_t value = 0x01020304;
    ASSERT_TRUE(pair.client->postRequest(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, value));
    ASSERT_TRUE(waitFor([&] { return pair.requests.size() == 1; }));
    const ipc::IpcMessage request = pair.requests.first();
    EXPECT_EQ(request.getId(), ipc::IPC_MSG_GET_CONNECTION_VERIFICATION);
    EXPECT_EQ(request.getOrigin(), ipc::IPC_ORIGIN_CLIENT_VANTEL);
    EXPECT_EQ(request.getPayload(), QByteArray::fromHex("04030201"));

    struct
    {
        uint8_t bytes[28];
    } answer{};
    answer.bytes[27] = 0x5a;
    ASSERT_TRUE(pair.server->sendResponse(request.getOrigin(), request.getId(), answer));
    ASSERT_TRUE(waitFor([&] { return pair.responses.size() == 1; }));
    EXPECT_EQ(pair.responses.first().getId(), ipc::IPC_MSG_GET_CONNECTION_VERIFICATION);
    EXPECT_EQ(pair.responses.first().getOrigin(), ipc::IPC_ORIGIN_SERVER_MELTRA);
    EXPECT_EQ(pair.responses.first().getPayload().size(), 28);
    EXPECT_EQ(pair.responses.first().getPayload().at(27), 0x5a);

    // An identity without a response endpoint gets nothing.
    EXPECT_FALSE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_VOLTIS, request.getId(), answer));
}

// A client whose connection is not up yet (just started, or gone) gets its
// responses held, in order, until it connects; a client that never comes
// costs a bounded queue.
TEST(IpcServer, ResponsesWaitForTheirClientWithoutBlocking)
{
    IpcPair pair;
    const std::string voltisResponses = ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA);
    pair.server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_VOLTIS, voltisResponses.c_str());
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::IPC_MSG_EMULATE_MESSAGE_BOX, i));

    ipc::IpcClient late(true);
    QList<ipc::IpcMessage> received;
    QObject::connect(&late, &ipc::IpcClient::responseReceived,
                     [&](const ipc::IpcMessage& response) { received.append(response); });
    late.connectToServer(ipc::IPC_ORIGIN_CLIENT_VOLTIS, pair.endpoints.requests.c_str(), voltisResponses.c_str(),
                         pair.endpoints.events.c_str());
    ASSERT_TRUE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::IPC_MSG_EMULATE_MESSAGE_BOX, 3));
    ASSERT_TRUE(waitFor([&] { return received.size() == 4; }));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(received[i].getPayload(), QByteArray(reinterpret_cast<const char*>(&i), 4)) << i;

    // Nobody ever connects here: beyond the held maximum the server refuses
    // at once, with one warning.
    pair.server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_STOVIK,
                                     ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_TO_MELTRA).c_str());
    LogCapture log;
    for (std::size_t i = 0; i < ipc::IpcServer::MAX_HELD_RESPONSES; ++i)
        ASSERT_TRUE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_STOVIK, ipc::IPC_MSG_GET_DSP_STATUS, int32_t(0)));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_STOVIK, ipc::IPC_MSG_GET_DSP_STATUS, int32_t(0)));
    const std::string text = log.dump();
    const std::string warning = "are not taken; IPC_MSG_GET_DSP_STATUS and those after it are dropped.";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
}

TEST(IpcServer, EventsPassOnlyTheirSubscription)
{
    IpcPair pair;
    pair.client->subscribe(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    pair.client->subscribe(ipc::IPC_MSG_EVENT_LIVE_DATA);
    ASSERT_TRUE(pair.waitForSubscription(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING));

    struct
    {
        uint8_t bytes[232];
    } live{};
    live.bytes[0] = 7;
    // 47 is subscribed, 48 (which shares no 4-byte prefix) is not.
    ASSERT_TRUE(pair.server->publishEvent(ipc::IPC_MSG_EVENT_DEMAND_DATA, std::array<uint8_t, 100>{}));
    ASSERT_TRUE(pair.server->publishEvent(ipc::IPC_MSG_EVENT_LIVE_DATA, live));
    ASSERT_TRUE(pair.server->publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING));
    ASSERT_TRUE(waitFor([&] { return pair.events.size() == 2; }));
    waitFor([] { return false; }, 100);
    ASSERT_EQ(pair.events.size(), 2);
    EXPECT_EQ(pair.events[0].getId(), ipc::IPC_MSG_EVENT_LIVE_DATA);
    EXPECT_EQ(pair.events[0].getOrigin(), ipc::IPC_ORIGIN_SERVER_MELTRA);
    EXPECT_EQ(pair.events[0].getPayload().size(), 232);
    EXPECT_EQ(pair.events[0].getPayload().at(0), 7);
    EXPECT_EQ(pair.events[1].getId(), ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    EXPECT_TRUE(pair.events[1].getPayload().isEmpty());
}

// A job thread publishes while the event loop does too: every event of
// both goes out whole.
TEST(IpcServer, AJobThreadPublishesBesideTheEventLoop)
{
    IpcPair pair;
    // Subscriptions take effect in order: the later one's probe shows both.
    pair.client->subscribe(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS);
    pair.client->subscribe(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    ASSERT_TRUE(pair.waitForSubscription(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING));
    constexpr int EACH = 200;
    std::atomic<int> refused(0);
    std::thread job([&] {
        std::array<uint8_t, 136> actions{};
        for (int i = 0; i < EACH; ++i) {
            actions[0] = uint8_t(i);
            if (!pair.server->publishEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, actions))
                ++refused;
        }
    });
    for (int i = 0; i < EACH; ++i) {
        if (!pair.server->publishSimpleEvent(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING))
            ++refused;
    }
    job.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(waitFor([&] { return pair.events.size() == 2 * EACH; }, 20000)) << pair.events.size();
    int actionsSeen = 0;
    for (const ipc::IpcMessage& event : pair.events) {
        if (event.getId() != ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)
            continue;
        ASSERT_EQ(event.getPayload().size(), 136);
        EXPECT_EQ(uint8_t(event.getPayload().at(0)), uint8_t(actionsSeen)); // in order
        ++actionsSeen;
    }
    EXPECT_EQ(actionsSeen, EACH);
}

TEST(IpcServer, DrainsQueuedRequestsInOrder)
{
    IpcPair pair;
    // Queued before the loop runs: one activation must deliver them all.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(pair.client->postRequest(ipc::IPC_MSG_EMULATE_MESSAGE_BOX, int32_t(i)));
    ASSERT_TRUE(waitFor([&] { return pair.requests.size() == 20; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pair.requests[i].getPayload(), QByteArray(reinterpret_cast<const char*>(&i), 4)) << i;

    // An activation with nothing pending emits nothing.
    pair.server->onRequestSocketActivity();
    EXPECT_EQ(pair.requests.size(), 20);
}

TEST(IpcServer, DropsUnregisteredOriginsAndWrongSizes)
{
    IpcPair pair;
    // A party the server has no response endpoint for.
    ipc::IpcClient stranger(true);
    stranger.connectToServer(ipc::IPC_ORIGIN_CLIENT_VOLTIS, pair.endpoints.requests.c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA).c_str(),
                             pair.endpoints.events.c_str());
    LogCapture log;
    ASSERT_TRUE(stranger.postRequest(ipc::IPC_MSG_GET_DSP_CONFIG));
    const uint8_t shortConfig[10] = {};
    ASSERT_TRUE(pair.client->postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, shortConfig));
    ipc::IpcMessage tooLong(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    tooLong.payload() = QByteArray(137, '\0');
    ASSERT_TRUE(pair.client->sendRequestAsZmqMessage(tooLong));
    // Requests without a fixed structure have a ceiling too: a session
    // record at its largest passes, one byte more does not, and a request
    // that carries nothing carries nothing.
    ipc::IpcMessage largest(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    largest.payload() = QByteArray(ipc::MAX_VARIABLE_REQUEST_PAYLOAD, 'x');
    ipc::IpcMessage oversized = largest;
    oversized.payload().append('x');
    ipc::IpcMessage stuffed(ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    stuffed.payload() = QByteArray(256 * 1024, 'x');
    ASSERT_TRUE(pair.client->sendRequestAsZmqMessage(oversized));
    ASSERT_TRUE(pair.client->sendRequestAsZmqMessage(stuffed));
    ASSERT_TRUE(pair.client->sendRequestAsZmqMessage(largest));
    ASSERT_TRUE(pair.client->postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, Config136{}));
    ASSERT_TRUE(waitFor([&] { return pair.requests.size() == 2; }));
    waitFor([] { return false; }, 100);
    const QString text = QString::fromStdString(log.dump());

    ASSERT_EQ(pair.requests.size(), 2);
    EXPECT_EQ(pair.requests[0].getPayload().size(), ipc::MAX_VARIABLE_REQUEST_PAYLOAD);
    EXPECT_EQ(pair.requests[1].getPayload().size(), 136);
    EXPECT_TRUE(text.contains(QLatin1String("Request IPC_MSG_START_LOGGING_SESSION from IPC_ORIGIN_CLIENT_VANTEL with "
                                            "65537 bytes (at most 65536) was dropped.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Request IPC_MSG_GET_DSP_STATUS from IPC_ORIGIN_CLIENT_VANTEL with "
                                            "262144 bytes (at most 0) was dropped.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(
        "Request IPC_MSG_GET_DSP_CONFIG from unregistered origin IPC_ORIGIN_CLIENT_VOLTIS (12) was dropped.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(
        "Request IPC_MSG_SET_DSP_CONFIG from IPC_ORIGIN_CLIENT_VANTEL with 10 bytes instead of 136 was dropped.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("with 137 bytes instead of 136 was dropped."))) << text.toStdString();
}

// A client that sends faster than the server reads (here the server's
// event loop does not run at all) soon waits: the server's socket holds a
// few of its requests, not all it sends. Once the loop runs, every request
// is handed on, in order.
TEST(IpcServer, AFloodWaitsForTheServerAndLosesNothing)
{
    IpcPair pair;
    zmq::context_t context(1);
    zmq::socket_t raw(context, zmq::socket_type::push);
    raw.set(zmq::sockopt::linger, 0);
    raw.set(zmq::sockopt::sndhwm, 1);
    raw.set(zmq::sockopt::sndtimeo, 500);
    raw.connect(pair.endpoints.requests);
    const int total = 2000;
    auto request = [](int32_t number) {
        QByteArray bytes(ipc::IPC_MESSAGE_HEADER_SIZE + 8 * 1024, 'x');
        const ipc::IPC_MSG id = ipc::IPC_MSG_START_LOGGING_SESSION;
        const ipc::IPC_ORIGIN origin = ipc::IPC_ORIGIN_CLIENT_VANTEL;
        std::memcpy(bytes.data(), &id, sizeof(id));
        std::memcpy(bytes.data() + sizeof(id), &origin, sizeof(origin));
        std::memcpy(bytes.data() + ipc::IPC_MESSAGE_HEADER_SIZE, &number, sizeof(number));
        return bytes;
    };
    int sent = 0;
    while (sent < total) {
        const QByteArray bytes = request(sent);
        if (!raw.send(zmq::buffer(bytes.constData(), std::size_t(bytes.size()))))
            break;
        ++sent;
    }
    EXPECT_LT(sent, total / 10);

    while (sent < total) {
        const QByteArray bytes = request(sent);
        if (raw.send(zmq::buffer(bytes.constData(), std::size_t(bytes.size())), zmq::send_flags::dontwait))
            ++sent;
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(waitFor([&] { return pair.requests.size() == total; }, 30000)) << pair.requests.size();
    for (int32_t i = 0; i < total; ++i)
        ASSERT_EQ(pair.requests[i].getPayload().left(4), QByteArray(reinterpret_cast<const char*>(&i), 4)) << i;
}

// A burst of requests refused before they are queued (from an identity
// without a response endpoint here, of the wrong size, shorter than a
// header) writes one line of each kind and then a count; a request far
// above any request's size is not even read in.
TEST(IpcServer, RefusedBurstsAreCountedAndHugeRequestsAreNotRead)
{
    LogCapture log;
    {
        IpcPair pair;
        zmq::context_t context(1);
        zmq::socket_t raw(context, zmq::socket_type::push);
        raw.set(zmq::sockopt::linger, 0);
        raw.connect(pair.endpoints.requests);
        auto send = [&](ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, int payload) {
            QByteArray bytes(ipc::IPC_MESSAGE_HEADER_SIZE + payload, 'x');
            std::memcpy(bytes.data(), &id, sizeof(id));
            std::memcpy(bytes.data() + sizeof(id), &origin, sizeof(origin));
            raw.send(zmq::buffer(bytes.constData(), std::size_t(bytes.size())));
        };
        for (int i = 0; i < 300; ++i) {
            send(ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_VOLTIS, 0);
            send(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL, 10);
            raw.send(zmq::buffer("x", 1));
        }
        send(ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_CLIENT_VANTEL, 0);
        ASSERT_TRUE(waitFor([&] { return pair.requests.size() == 1; }));
        EXPECT_EQ(log.count(QStringLiteral("unregistered origin")), 1) << log.dump();
        EXPECT_EQ(log.count(QStringLiteral("with 10 bytes instead of 136 was dropped.")), 1);
        EXPECT_EQ(log.count(QStringLiteral("Request of 1 bytes was dropped.")), 1);

        send(ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_CLIENT_VANTEL, 1024 * 1024);
        ASSERT_TRUE(pair.client->postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
        ASSERT_TRUE(waitFor([&] { return pair.requests.size() == 2; }));
        waitFor([] { return false; }, 200);
        EXPECT_EQ(log.count(QStringLiteral("1048576 bytes")), 0) << log.dump();
    }
    // The server's end writes the counts still pending.
    for (const char* count :
         {"Request IPC_MSG_GET_DSP_CONFIG from unregistered origin IPC_ORIGIN_CLIENT_VOLTIS (12) was dropped. "
          "(repeated 299 times in the last",
          "with 10 bytes instead of 136 was dropped. (repeated 299 times in the last",
          "Request of 1 bytes was dropped. (repeated 299 times in the last"})
        EXPECT_EQ(log.count(QString::fromLatin1(count)), 1) << count << "\n" << log.dump();
}

namespace {

// The kernel's buffers of a connection between this system's unix stream
// sockets, as a new one gets them: what one end sends and the other holds.
int unixSocketBufferBytes()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return -1;
    int sent = -1;
    int held = -1;
    socklen_t sentLength = sizeof(sent);
    socklen_t heldLength = sizeof(held);
    const bool read = ::getsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &sent, &sentLength) == 0 &&
                      ::getsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &held, &heldLength) == 0;
    ::close(ends[0]);
    ::close(ends[1]);
    return read ? sent + held : -1;
}

} // namespace

// A peer that connects to an answer endpoint and never reads: the server
// keeps a bounded share of its answers and drops the rest, counted as
// refused requests are, while a client that reads gets every answer. The
// share is what docs/ipc.md states: 64 answers in the connection, then 64
// answers and 1 MiB held. Small answers meet the count first, large ones
// the bytes.
TEST(IpcServer, AClientThatNeverReadsCostsABoundedShare)
{
    constexpr int PER_CONNECTION = 64;
    // What the sockets' buffers between the two ends take on top (the
    // kernel's, and a message in each end's engine): far below the held
    // share's bytes, so that an answer held beyond either limit shows.
    const int bufferedBytes = unixSocketBufferBytes();
    ASSERT_GT(bufferedBytes, 0);
    const struct
    {
        int bytes;
        int held;
        int total;
    } rows[] = {
        {4096, 64, 3000}, // 1 MiB would hold 255
        {256 * 1024, 3, 300}, // 64 would be 16 MiB
    };
    const QString stovikName = QString::fromLatin1(ipc::toString(ipc::IPC_ORIGIN_CLIENT_STOVIK));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        LogCapture log;
        int refused = 0;
        {
            IpcPair pair;
            const std::string stovikResponses = ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_STOVIK_TO_MELTRA);
            pair.server->addResponseEndpoint(ipc::IPC_ORIGIN_CLIENT_STOVIK, stovikResponses.c_str());
            zmq::context_t context(1);
            zmq::socket_t silent(context, zmq::socket_type::pull);
            silent.set(zmq::sockopt::linger, 0);
            silent.set(zmq::sockopt::rcvhwm, 1);
            silent.set(zmq::sockopt::rcvbuf, 4096);
            silent.connect(stovikResponses);
            ipc::IpcMessage answer(ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_SERVER_MELTRA);
            answer.payload() = QByteArray(row.bytes, 'x');
            // Its first answer arriving shows the connection up; it is never
            // read, and it takes its place in the connection's share. The
            // reading client's connection is up too before the flood.
            ASSERT_TRUE(pair.server->sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_STOVIK, answer));
            ASSERT_TRUE(pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_MSG_EMULATE_KEY, -1));
            ASSERT_TRUE(waitFor(
                [&] { return (silent.get(zmq::sockopt::events) & ZMQ_POLLIN) != 0 && pair.responses.size() == 1; }));
            pair.responses.clear();

            const int readerEvery = 30;
            int accepted = 1;
            for (int i = 0; i < row.total; ++i) {
                if (pair.server->sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_STOVIK, answer))
                    ++accepted;
                if (i % readerEvery == 0) {
                    ASSERT_TRUE(
                        pair.server->sendResponse(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::IPC_MSG_EMULATE_KEY, int32_t(i)));
                }
            }
            refused = row.total + 1 - accepted;
            // The event loop has not run: nothing held has gone since.
            const int inConnection = accepted - row.held;
            EXPECT_GE(inConnection, PER_CONNECTION) << accepted << " accepted";
            EXPECT_LE(inConnection, PER_CONNECTION + bufferedBytes / row.bytes + 4) << accepted << " accepted";
            ASSERT_TRUE(waitFor([&] { return pair.responses.size() == row.total / readerEvery; }, 30000))
                << pair.responses.size();
            for (int i = 0; i < row.total / readerEvery; ++i) {
                const int32_t expected = i * readerEvery;
                ASSERT_EQ(pair.responses[i].getPayload(), QByteArray(reinterpret_cast<const char*>(&expected), 4)) << i;
            }
            EXPECT_EQ(log.count(QStringLiteral("Responses to %1 are not taken; "
                                               "IPC_MSG_GET_DSP_STATUS and those after it are dropped.")
                                    .arg(stovikName)),
                      1)
                << log.dump();
        }
        // The server's end writes the count still pending; held ones that
        // expired meanwhile are in it too.
        int counted = 0;
        const QRegularExpression count(
            QStringLiteral("(\\d+) response\\(s\\) to %1 were dropped\\.").arg(QRegularExpression::escape(stovikName)));
        for (const QString& line : log.lines()) {
            const QRegularExpressionMatch match = count.match(line);
            if (match.hasMatch())
                counted += match.captured(1).toInt();
        }
        EXPECT_GE(counted, refused) << log.dump();
        EXPECT_GT(refused, 0);
    }
}

namespace {

// This process's resident set in KiB, -1 when it cannot be read.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

// A subscriber that never reads (a process that is stopped, or a peer that
// connects and does nothing) beside one that reads a burst behind: the
// server keeps a bounded share of its events for the first and passes it
// by once that is full, while the second gets every event, in order.
TEST(IpcServer, ASubscriberThatNeverReadsCostsABoundedShare)
{
    IpcPair pair;
    pair.client->subscribe(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    pair.client->subscribe(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    ASSERT_TRUE(pair.waitForSubscription(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING));
    int32_t received = 0;
    int32_t firstOutOfOrder = -1;
    QObject::connect(pair.client.get(), &ipc::IpcClient::eventPublished, [&](const ipc::IpcMessage& event) {
        if (event.getId() != ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED)
            return;
        int32_t number = -1;
        std::memcpy(&number, event.getPayload().constData(), sizeof(number));
        if (number != received && firstOutOfOrder < 0)
            firstOutOfOrder = received;
        ++received;
    });

    zmq::context_t context(1);
    zmq::socket_t silent(context, zmq::socket_type::sub);
    silent.set(zmq::sockopt::linger, 0);
    silent.set(zmq::sockopt::rcvhwm, 1);
    silent.set(zmq::sockopt::rcvbuf, 4096);
    silent.set(zmq::sockopt::subscribe, "");
    silent.connect(pair.endpoints.events);
    // Its first event arriving shows its subscription in; it is never read.
    ASSERT_TRUE(waitFor([&] {
        pair.server->publishSimpleEvent(ipc::IPC_MSG_EVENT_BATTERY_LOW);
        return (silent.get(zmq::sockopt::events) & ZMQ_POLLIN) != 0;
    }));

    // 80 MiB of events, in bursts the reader takes in before the next: were
    // they all kept for the silent peer, the server would hold every byte.
    constexpr int32_t TOTAL = 20000;
    constexpr int32_t BURST = 500;
    QByteArray payload(4096, 'x');
    const long before = residentKb();
    ASSERT_GT(before, 0);
    for (int32_t number = 0; number < TOTAL;) {
        for (const int32_t end = number + BURST; number < end; ++number) {
            std::memcpy(payload.data(), &number, sizeof(number));
            ipc::IpcMessage event(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, ipc::IPC_ORIGIN_SERVER_MELTRA);
            event.payload() = payload;
            ASSERT_TRUE(pair.server->publishMessage(event));
        }
        ASSERT_TRUE(waitFor([&] { return received == number; })) << received << " of " << number;
        pair.events.clear();
    }
    EXPECT_EQ(firstOutOfOrder, -1);
    const long grownKb = residentKb() - before;
    EXPECT_LT(grownKb, 32 * 1024) << "the server grew by " << grownKb << " KiB for a peer that never reads";
}

namespace {

// A request as any local process can send it, in whichever name it likes.
QByteArray rawRequest(ipc::IPC_MSG id, ipc::IPC_ORIGIN origin, int payload)
{
    QByteArray bytes(ipc::IPC_MESSAGE_HEADER_SIZE + payload, 'x');
    std::memcpy(bytes.data(), &id, sizeof(id));
    std::memcpy(bytes.data() + sizeof(id), &origin, sizeof(origin));
    return bytes;
}

// The server in a process of its own (ipcpeer) and a client of it here, as
// the GUI, whose responses are kept.
struct ServedElsewhere
{
    ServedElsewhere()
    {
        ipc_test::ensureApplication();
        started =
            peer.start(QStringLiteral("tests/shared/ipc/ipcpeer")) && peer.waitForOutput(QStringLiteral("serving"));
        QObject::connect(&client, &ipc::IpcClient::responseReceived,
                         [this](const ipc::IpcMessage& response) { responses.append(response); });
        client.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, endpoints.requests.c_str(), endpoints.responses.c_str(),
                               endpoints.events.c_str());
    }

    nivra_test::TempRoot root;
    nivra_test::ChildProcess peer;
    bool started = false;
    const ipc_test::Endpoints endpoints;
    ipc::IpcClient client{true};
    QList<ipc::IpcMessage> responses;
};

// Sends requests as a local process can, in any name, each as soon as the
// server has read the one before.
struct Forger
{
    explicit Forger(const std::string& requests)
    {
        socket.set(zmq::sockopt::linger, 0);
        socket.set(zmq::sockopt::sndhwm, 1);
        socket.set(zmq::sockopt::sndtimeo, 10000);
        socket.connect(requests);
    }

    bool send(const QByteArray& bytes)
    {
        return bool(socket.send(zmq::buffer(bytes.constData(), std::size_t(bytes.size()))));
    }

    zmq::context_t context{1};
    zmq::socket_t socket{context, zmq::socket_type::push};
};

} // namespace

// Requests sent in a client's name make the server answer that client. The
// server runs in a process of its own and answers as fast as it reads,
// while the client's thread does not read at all: the client keeps a
// bounded share of those answers, the server drops the rest without
// waiting, and once the client reads, the answers it never asked for write
// one line. A client that asks many requests of its own gets every answer.
TEST(IpcServer, AnswersAClientNeverAskedForCostItABoundedShare)
{
    ServedElsewhere served;
    ASSERT_TRUE(served.started);
    ipc::IpcClient& client = served.client;

    // The most a service owes it (the requests it keeps waiting of one
    // client, and the one it serves), with the largest answers: they wait
    // while its thread does not read, longer than the server would hold
    // them, and then each comes back, in order.
    constexpr int32_t OWN = ipc::ClientRequestQueue::DEFAULT_MAX_PER_CLIENT + 1;
    for (int32_t i = 0; i < OWN; ++i) {
        ipc::IpcMessage request(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        request.payload() = QByteArray(ipc::MAX_VARIABLE_REQUEST_PAYLOAD, 'x');
        std::memcpy(request.payload().data(), &i, sizeof(i));
        ASSERT_TRUE(client.sendRequestAsZmqMessage(request));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ipc::IpcServer::HELD_RESPONSE_MS + 1000));
    ASSERT_TRUE(waitFor([&] { return served.responses.size() == OWN; })) << served.responses.size();
    for (int32_t i = 0; i < OWN; ++i)
        ASSERT_EQ(served.responses[i].getPayload().left(4), QByteArray(reinterpret_cast<const char*>(&i), 4)) << i;
    // What comes after the answer to a synchronous request was not asked for.
    ASSERT_TRUE(client.sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_STATUS, 3000));
    served.responses.clear();

    // 47 MiB of answers, were the client to keep them all; its thread runs
    // no event loop until the server has ended.
    constexpr int FORGED = 3000;
    Forger forger(served.endpoints.requests);
    const QByteArray forged = rawRequest(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL, 16 * 1024);
    const long before = residentKb();
    ASSERT_GT(before, 0);
    for (int i = 0; i < FORGED; ++i)
        ASSERT_TRUE(forger.send(forged)) << i;
    ASSERT_TRUE(forger.send(rawRequest(ipc::IPC_MSG_DO_POWER_DOWN, ipc::IPC_ORIGIN_CLIENT_VANTEL, 0)));
    ASSERT_TRUE(served.peer.waitForExit(30000));
    EXPECT_EQ(served.peer.exitCode(), 0);
    const long grownKb = residentKb() - before;
    EXPECT_LT(grownKb, 8 * 1024) << "the client grew by " << grownKb << " KiB for answers it never asked for";
    const QByteArray peerLog = served.peer.output() + served.peer.errors();
    EXPECT_TRUE(peerLog.contains("Responses to IPC_ORIGIN_CLIENT_VANTEL are not taken;")) << peerLog.toStdString();

    LogCapture log;
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(served.responses.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("was ignored.")), 1) << log.dump();
}

// The same flood while the client's thread runs but hands each answer on
// more slowly than the server answers (through a queued connection, as the
// programs' buffers take them): the client reads no further ahead of what
// it handed on than its share, instead of queueing the flood for its loop.
TEST(IpcServer, AClientThatHandsAnswersOnSlowlyReadsOnlyItsShareAhead)
{
    ServedElsewhere served;
    ASSERT_TRUE(served.started);
    int emitted = 0;
    int handedOn = 0;
    int furthestAhead = 0;
    QObject::connect(&served.client, &ipc::IpcClient::responseReceived, [&] {
        ++emitted;
        furthestAhead = std::max(furthestAhead, emitted - handedOn);
    });
    QObject receiver;
    QObject::connect(
        &served.client, &ipc::IpcClient::responseReceived, &receiver,
        [&] {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 100 * 1000) {
            }
            ++handedOn;
        },
        Qt::QueuedConnection);

    constexpr int FORGED = 20000;
    std::atomic<bool> flooded{false};
    std::thread flood([&] {
        Forger forger(served.endpoints.requests);
        const QByteArray forged = rawRequest(ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_CLIENT_VANTEL, 0);
        for (int i = 0; i < FORGED && forger.send(forged); ++i) {
        }
        flooded = true;
    });
    const bool ended = waitFor([&] { return flooded.load(); }, 60000);
    flood.join();
    ASSERT_TRUE(ended);
    EXPECT_LE(furthestAhead, 4 * ipc::RESPONSES_PER_CLIENT) << emitted << " emitted";
    // It goes on reading: once what the flood left is through, a request of
    // its own is answered (one sent while the server still drops is not).
    bool answered = false;
    for (int i = 0; i < 50 && !answered; ++i) {
        ASSERT_TRUE(served.client.postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, Config136{}));
        answered = waitFor(
            [&] {
                return !served.responses.isEmpty() && served.responses.last().getId() == ipc::IPC_MSG_SET_DSP_CONFIG;
            },
            200);
    }
    EXPECT_TRUE(answered) << emitted << " emitted, " << handedOn << " handed on";
}

TEST(IpcServer, ClientDropsEventsOfWrongSize)
{
    IpcPair pair;
    pair.client->subscribe(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING);
    pair.client->subscribe(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED);
    ASSERT_TRUE(pair.waitForSubscription(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING));
    LogCapture log;
    ASSERT_TRUE(pair.server->publishEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, std::array<uint8_t, 87>{}));
    ASSERT_TRUE(pair.server->publishEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, std::array<uint8_t, 88>{}));
    ASSERT_TRUE(waitFor([&] { return pair.events.size() == 1; }));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(pair.events.size(), 1);
    EXPECT_EQ(pair.events[0].getPayload().size(), 88);
    EXPECT_TRUE(QString::fromStdString(log.dump()).contains(
        QLatin1String("Event IPC_MSG_EVENT_BATTERY_STATUS_CHANGED with 87 bytes instead of 88 was dropped.")))
        << QString::fromStdString(log.dump()).toStdString();
}

TEST(IpcServer, SocketFilesAreOwnerOnlyAndEndpointsGuarded)
{
    IpcPair pair;
    for (const std::string& address : {pair.endpoints.requests, pair.endpoints.events, pair.endpoints.responses}) {
        struct stat st;
        ASSERT_EQ(::stat(address.substr(6).c_str(), &st), 0) << address;
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << address;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << address;
    }

    // A second server on the same endpoints is refused and the first keeps
    // serving.
    ipc::IpcServer second;
    try {
        second.bindEndpoints(ipc::IPC_ORIGIN_SERVER_MELTRA, pair.endpoints.requests.c_str(),
                             pair.endpoints.events.c_str());
        FAIL() << "second bind succeeded";
    } catch (const zmq::error_t& e) {
        EXPECT_EQ(e.num(), EADDRINUSE);
    }
    ASSERT_TRUE(pair.client->postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
    EXPECT_TRUE(waitFor([&] { return pair.requests.size() == 1; }));
}

TEST(IpcServer, ServerInAnotherProcess)
{
    nivra_test::TempRoot root;
    ipc_test::ensureApplication();
    nivra_test::ChildProcess peer;
    ASSERT_TRUE(peer.start(QStringLiteral("tests/shared/ipc/ipcpeer")));
    ASSERT_TRUE(peer.waitForOutput(QStringLiteral("serving")));

    // The running server's endpoints cannot be taken by a second process.
    nivra_test::ChildProcess intruder;
    ASSERT_TRUE(intruder.start(QStringLiteral("tests/shared/ipc/ipcpeer")));
    ASSERT_TRUE(intruder.waitForExit());
    EXPECT_EQ(intruder.exitCode(), 2);
    EXPECT_TRUE(intruder.output().contains("refused " + QByteArray::number(EADDRINUSE)));

    const ipc_test::Endpoints endpoints;
    ipc::IpcClient client(true);
    client.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, endpoints.requests.c_str(), endpoints.responses.c_str(),
                           endpoints.events.c_str());
    Config136 config{};
    config.bytes[135] = 0x42;
    ASSERT_TRUE(client.sendSynchronousRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config, 3000));
    Config136 answer{};
    ASSERT_TRUE(client.getSynchronousResponseData(answer));
    EXPECT_EQ(answer.bytes[135], 0x42);

    ASSERT_TRUE(client.postRequest(ipc::IPC_MSG_DO_POWER_DOWN));
    ASSERT_TRUE(peer.waitForExit());
    EXPECT_EQ(peer.exitCode(), 0);
}

// Every client identity that a server answers by the endpoint table reaches
// it and gets its answer on its own response endpoint.
TEST(IpcServer, BindsTheResponseEndpointOfEachOfItsClients)
{
    nivra_test::TempRoot root;
    ipc_test::ensureApplication();
    for (ipc::IPC_ORIGIN own : {ipc::IPC_ORIGIN_SERVER_VANTEL, ipc::IPC_ORIGIN_SERVER_MELTRA,
                                ipc::IPC_ORIGIN_SERVER_VOLTIS, ipc::IPC_ORIGIN_SERVER_STOVIK,
                                ipc::IPC_ORIGIN_SERVER_BRISKO}) {
        const ipc::ServerEndpoints* endpoints = ipc::serverEndpoints(own);
        ASSERT_NE(endpoints, nullptr) << ipc::toString(own);
        EXPECT_FALSE(endpoints->clients.empty()) << ipc::toString(own);
        ipc::IpcServer server;
        server.bindServerEndpoints(own);
        QObject::connect(&server, &ipc::IpcServer::requestReceived, [&](const ipc::IpcMessage& request) {
            server.sendResponseMessage(request.getOrigin(), ipc::IpcMessage(request.getId(), own));
        });
        for (const ipc::ServerEndpoints::Client& entry : endpoints->clients) {
            ipc::IpcClient client(true);
            QList<ipc::IpcMessage> responses;
            QObject::connect(&client, &ipc::IpcClient::responseReceived,
                             [&](const ipc::IpcMessage& response) { responses.append(response); });
            client.connectToServer(entry.origin, ipc::localEndpoint(endpoints->requests).c_str(),
                                   ipc::localEndpoint(entry.responses).c_str(),
                                   ipc::localEndpoint(endpoints->events).c_str());
            ASSERT_TRUE(client.postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
            EXPECT_TRUE(waitFor([&] { return !responses.isEmpty(); }))
                << ipc::toString(own) << " " << ipc::toString(entry.origin);
        }
    }
    ipc::IpcServer server;
    EXPECT_THROW(server.bindServerEndpoints(ipc::IPC_ORIGIN_CLIENT_VANTEL), std::invalid_argument);
    EXPECT_EQ(ipc::serverEndpoints(ipc::IPC_ORIGIN_CLIENT_VANTEL), nullptr);
}
