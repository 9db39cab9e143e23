// The server's connections: which request lines get the page, how answers
// are framed and closed, and that clients which send too much or nothing
// are dropped.
#include "model/buffers/ipcbuffers.h"
#include "webrin/webrin.h"

#include "model/buffers/modelbufferbase.h"
#include "model/buffers/modelclassbuffer.h"
#include "session/loggingsession.h"
#include "support/logcapture.h"
#include "support/freeport.h"
#include "fakemeltra.h"
#include "webrintestsupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class WebrinHttpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        webrin_test::ensureApplication();
        model::ModelBufferBase::setDelays(10, 200);
        webrin::Webrin::registerResources();
    }
    void TearDown() override
    {
        server.reset();
        webrin::Webrin::setRequestLimits(webrin::Webrin::DEFAULT_MAX_REQUEST_LINE_BYTES,
                                         webrin::Webrin::DEFAULT_REQUEST_TIMEOUT_MS);
        model::ModelBufferBase::setDelays(model::ModelBufferBase::DEFAULT_BIND_DELAY_MS,
                                          model::ModelBufferBase::DEFAULT_INIT_RETRY_MS);
    }
    void startServer()
    {
        server = std::make_unique<webrin::Webrin>();
        server->initialize();
        ASSERT_TRUE(server->start());
        port = server->serverPort();
    }

    nivra_test::TempRoot root;
    nivra_test::ScopedEnv httpPort{"WEBRIN_HTTP_PORT", "0"};
    std::unique_ptr<webrin::Webrin> server;
    quint16 port = 0;
};

TEST_F(WebrinHttpTest, OnlyARequestLineForTheRootGetsThePage)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const struct
    {
        const char* line;
        bool page;
    } cases[] = {
        {"GET / HTTP/1.1\r\n", true},          {"GET / HTTP/1.0\r\n", true},
        {"XGET / HTTP/1.1\r\n", true},         {"GET /index.html HTTP/1.1\r\n", false},
        {"GET /?x HTTP/1.1\r\n", false},       {"HEAD / HTTP/1.0\r\n", false},
        {"get / http/1.1\r\n", false},         {"\r\n", false},
        {"\x01\xff\xfe garbage\n", false},
    };
    for (const auto& c : cases) {
        const QByteArray answer = webrin_test::httpExchange(port, c.line);
        if (c.page) {
            EXPECT_TRUE(answer.startsWith("HTTP/1.0 200 Ok\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
                                          "Content-Length: "))
                << c.line;
            EXPECT_TRUE(answer.endsWith("</html>\n")) << c.line;
        } else {
            EXPECT_EQ(answer, QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: 95\r\nConnection: close\r\n\r\n"
                                         "<html><head><title>Tarvo 4719 Online</title></head><body><h1>404 Not "
                                         "Found</h1></body></html>\r\n"))
                << c.line;
        }
    }
}

TEST_F(WebrinHttpTest, ContentLengthCountsTheUtf8BytesOfThePage)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    session::LoggingSession active;
    active.setName(QString::fromUtf8("Подстанция µ"));
    active.getMetaSessionData().state = session::SESSION_STATE_ACTIVE;
    model::LoggingSessionBuffer::getInstance()->getData().copyFrom(active);

    const QByteArray answer = webrin_test::httpExchange(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray body = webrin_test::httpBody(answer);
    EXPECT_TRUE(answer.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n"));
    EXPECT_TRUE(body.contains(QString::fromUtf8("Подстанция µ").toUtf8()));
}

TEST_F(WebrinHttpTest, AnswersOnlyOnceTheLineEndsAndClosesAboutASecondLater)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(nivra_test::waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write("GET / HT");
    EXPECT_FALSE(nivra_test::waitFor([&] { return client.bytesAvailable() > 0; }, 300));

    client.write("TP/1.0\r\n");
    ASSERT_TRUE(nivra_test::waitFor([&] { return client.bytesAvailable() > 0; }));
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    // The client keeps its side open; the server closes.
    ASSERT_TRUE(nivra_test::waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_GE(sinceAnswer.elapsed(), 800);
    EXPECT_TRUE(client.readAll().startsWith("HTTP/1.0 200 Ok"));
}

TEST_F(WebrinHttpTest, ARequestLineWithoutEndIsCutOffAtTheLimit)
{
    webrin::Webrin::setRequestLimits(256, 10000);
    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(startServer());
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(nivra_test::waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write(QByteArray(64 * 1024, 'A'));
    ASSERT_TRUE(nivra_test::waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.readAll(), QByteArray());
    EXPECT_EQ(log.count(QStringLiteral("webrin_logger"), QStringLiteral("WARN"), QStringLiteral("exceeds 256 bytes")),
              1)
        << log.dump();
    // Header lines after an answered request line do not count as an endless request.
    const QByteArray answer = webrin_test::httpExchange(port, "GET / HTTP/1.1\r\nCookie: " + QByteArray(2000, 'c'));
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 200 Ok"));
}

TEST_F(WebrinHttpTest, AConnectionWithoutRequestIsClosedAfterTheTimeout)
{
    webrin::Webrin::setRequestLimits(webrin::Webrin::DEFAULT_MAX_REQUEST_LINE_BYTES, 300);
    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(startServer());
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(nivra_test::waitFor([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(nivra_test::waitFor([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(log.contains("within 300 ms, closing connection.")) << log.dump();
    EXPECT_TRUE(webrin_test::httpExchange(port, "GET / HTTP/1.0\r\n").startsWith("HTTP/1.0 200 Ok"));
}

TEST_F(WebrinHttpTest, APortInUseIsReportedAndNotServed)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    httpPort.set(QByteArray::number(occupant.serverPort()).constData());
    nivra_test::LogCapture log;
    server = std::make_unique<webrin::Webrin>();
    server->initialize();
    EXPECT_FALSE(server->start());
    EXPECT_EQ(log.count(QStringLiteral("webrin_logger"), QStringLiteral("ERROR"),
                        QStringLiteral("Server could not be started on port %1 .").arg(occupant.serverPort())),
              1)
        << log.dump();
}

} // namespace

// Out of file descriptors, a waiting connection cannot be accepted: the
// server says so once, tries again now and then instead of at once, and
// serves the connection when descriptors are free again.
TEST_F(WebrinHttpTest, OutOfDescriptorsPausesAcceptingAndRecovers)
{
    // With meltra there, the message library takes no descriptor for a
    // moment at each attempt to reach it: once its three links are up (an
    // answer and an event came through), only this test opens or closes
    // descriptors.
    webrin_test::FakeMeltra meltra;
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return server->buildPage().contains(QStringLiteral("<reading-value>230.1</reading-value>")); }));
    kova::KOVA_METERS_ENERGY changed = webrin_test::scenarioLiveRecord();
    changed.voltage[0] = 240.5f;
    ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_LIVE_DATA, changed, [&] {
        return server->buildPage().contains(QStringLiteral("<reading-value>240.5</reading-value>"));
    }));
    nivra_test::LogCapture log;
    // Connected before the server's loop turns: it waits in the backlog.
    const int client = nivra_test::connectLoopback(port);
    ASSERT_GE(client, 0);
    const std::unique_ptr<const int, void (*)(const int*)> closeClient(&client,
                                                                       [](const int* fd) { ::close(*fd); });
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Given back however the test ends: later tests of this program need
    // their descriptors.
    const std::unique_ptr<const rlimit, void (*)(const rlimit*)> restore(
        &saved, [](const rlimit* limit) { ::setrlimit(RLIMIT_NOFILE, limit); });
    // No descriptor is free below the limit: it is lowered to the lowest free
    // one, whatever earlier tests left open, until none is free below it
    // (one that closed meanwhile lowers it again).
    rlimit low = saved;
    for (int free; (free = ::fcntl(client, F_DUPFD_CLOEXEC, 0)) >= 0;) {
        ::close(free);
        low.rlim_cur = rlim_t(free);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    ASSERT_EQ(errno, EMFILE);
    const char request[] = "GET / HTTP/1.0\r\n";
    ASSERT_EQ(::send(client, request, sizeof(request) - 1, MSG_NOSIGNAL), ssize_t(sizeof(request) - 1));
    // The first failure, then a few more pauses in which it is not logged
    // again.
    const QString failure = QStringLiteral("Could not accept a connection, ERRNO : 24");
    nivra_test::waitFor([&] { return log.count(failure) > 0; }, 10000);
    nivra_test::waitFor([] { return false; }, 4 * webrin::Webrin::ACCEPT_PAUSE_MS);
    const int failures = log.count(failure);

    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(failures, 1) << log.dump();

    QByteArray answer;
    ASSERT_TRUE(nivra_test::waitFor([&] {
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0)
            answer.append(buffer, int(n));
        return webrin_test::isCompleteAnswer(answer);
    })) << answer.constData();
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 200 Ok\r\n"));
    EXPECT_TRUE(log.contains("Accepting connections again."));
}
