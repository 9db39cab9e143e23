// The real webrin program against a stand-in meltra, fetched by real HTTP
// clients: curl, raw TCP connections and headless Chromium.
#include "nivra/guardedprocess.h"
#include "support/childprocess.h"
#include "webrintestsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Value and unit are matched together, so a reading of 230.1 in another unit does not pass. The
// tests also take this text as the sign that meltra's record has reached the page.
const QString LIVE_VOLTAGE = QStringLiteral("<reading-value>230.1</reading-value> <reading-unit>V</reading-unit>");

// Runs a tool to its end while the test's event loop keeps the stand-in
// meltra answering; its standard output, or empty on failure (then its
// error output is in `errors`).
QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs = 8000,
                   QByteArray* errors = nullptr)
{
    nivra::GuardedProcess child;
    QProcess& process = child.process();
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs))
        return QByteArray();
    nivra_test::waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    // A tool still running after timeoutMs is ended here, and what it had written by then is
    // returned like a normal result, so callers have to judge the output itself.
    child.killAndWait(30000);
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

class WebrinProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        webrin_test::ensureApplication();
        meltra = std::make_unique<webrin_test::FakeMeltra>();
        port = webrin_test::freePort();
        ASSERT_TRUE(webrin.start(QStringLiteral("src/arm/webrin/webrin"), {},
                                 {QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(port)}));
    }
    void TearDown() override
    {
        // gtest calls TearDown even after a SetUp that failed or skipped, so these calls can meet
        // a webrin that was not started.
        webrin.signal(SIGTERM);
        webrin.waitForExit();
    }

    QString url(const char* path = "/") const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
    QByteArray curl(const char* path = "/") const
    {
        // With -i the status line and headers precede the body, as the startsWith checks need.
        // curl gives up after 5 s, before runTool's default of 8 s would cut it off.
        return runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-i"),
                                                QStringLiteral("--max-time"), QStringLiteral("5"), url(path)});
    }
    // Fetches the page until meltra's live values are on it.
    QByteArray livePage()
    {
        // Holds the latest answer, which is returned even if the live values did not appear in
        // time; callers must check for LIVE_VOLTAGE themselves.
        QByteArray answer;
        nivra_test::waitFor(
            [&] {
                answer = curl();
                return QString::fromUtf8(answer).contains(LIVE_VOLTAGE);
            },
            6000);
        return answer;
    }
    QStringList chromiumArgs(const QString& profile) const
    {
        return {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile};
    }

    nivra_test::TempRoot root;
    std::unique_ptr<webrin_test::FakeMeltra> meltra;
    nivra_test::ChildProcess webrin;
    quint16 port = 0;
};

TEST_F(WebrinProgramTest, CurlGetsThePageWithLiveValuesAndNotFoundForOtherPaths)
{
    const QString answer = QString::fromUtf8(livePage());
    ASSERT_TRUE(answer.contains(LIVE_VOLTAGE)) << answer.toStdString();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("HTTP/1.0 200 Ok\r\n")));
    for (const char* part : {"<meta http-equiv=\"refresh\" content=\"10\">",
                             "<reading-value>50.02</reading-value> <reading-unit>Hz</reading-unit>",
                             "<td class=\"value\">004719001</td>", "No logging session is active"})
        EXPECT_TRUE(answer.contains(QString::fromUtf8(part))) << part;

    EXPECT_TRUE(curl("/index.html").startsWith("HTTP/1.0 404 Not Found\r\n"));
}

TEST_F(WebrinProgramTest, MisbehavingClientsDoNotKeepThePageFromOthers)
{
    // Live values are awaited first, so that their absence further down points to the clients and
    // not to a slow start.
    ASSERT_TRUE(QString::fromUtf8(livePage()).contains(LIVE_VOLTAGE));
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // An empty `send` just begins connecting and leaves the rest to the wait below. The returned
    // pointer stays valid as `clients` grows, because the vector moves the unique_ptrs and not the
    // sockets.
    auto connectClient = [&](const QByteArray& send) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!send.isEmpty()) {
            clients.back()->waitForConnected(2000);
            clients.back()->write(send);
        }
        return clients.back().get();
    };
    for (int i = 0; i < 32; ++i)
        connectClient(QByteArray());
    // The length is given because the text begins with a zero byte: read as a C string it would be
    // empty and make one more idle client. 14 covers the 13 written bytes and the terminating
    // zero.
    connectClient(QByteArray("\x00\x01\xff garbage\r\n", 14));
    connectClient("GET / HTTP/1.1"); // never ends its line
    QTcpSocket* oversized = connectClient(QByteArray(1024 * 1024, 'A'));
    // A socket that is already closed counts as settled too, since the server may have cut off the
    // oversized client by now.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            for (const auto& c : clients)
                if (c->state() == QAbstractSocket::ConnectingState || c->state() == QAbstractSocket::HostLookupState)
                    return false;
            return true;
        },
        3000));

    const QString answer = QString::fromUtf8(curl());
    EXPECT_TRUE(answer.startsWith(QStringLiteral("HTTP/1.0 200 Ok\r\n"))) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains(LIVE_VOLTAGE));
    // The endless request line was cut off; the idle clients are still open.
    EXPECT_TRUE(nivra_test::waitFor([&] { return oversized->state() == QAbstractSocket::UnconnectedState; }, 5000));
    // This holds as long as the server's request timeout has not run out, because a connection
    // without a request is closed then.
    EXPECT_EQ(clients.front()->state(), QAbstractSocket::ConnectedState);
}

class WebrinChromiumTest : public WebrinProgramTest
{
protected:
    void SetUp() override
    {
        chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // The skip comes before the base SetUp, so without chromium no webrin is started.
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
        WebrinProgramTest::SetUp();
        ASSERT_TRUE(QString::fromUtf8(livePage()).contains(LIVE_VOLTAGE));
    }
    // Chromium now and then starts slowly enough under a loaded machine to
    // give up before it has loaded anything; one more try tells a slow start
    // from a broken page.
    QByteArray runChromium(const QStringList& args, QByteArray* errors,
                           const std::function<bool(const QByteArray&)>& done)
    {
        QByteArray out;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Created inside the loop, so a second attempt starts with an empty profile and finds
            // no lock or cache left by the first.
            QTemporaryDir fresh;
            out = runTool(chromium, chromiumArgs(fresh.path()) + args, 30000, errors);
            if (done(out))
                break;
        }
        return out;
    }
    QString chromium;
};

TEST_F(WebrinChromiumTest, TheRenderedDocumentShowsTheLiveValues)
{
    QByteArray errors;
    const QString dom = QString::fromUtf8(runChromium({QStringLiteral("--dump-dom"), url()}, &errors,
                                                      [](const QByteArray& out) { return QString::fromUtf8(out).contains(LIVE_VOLTAGE); }));
    ASSERT_TRUE(dom.contains(LIVE_VOLTAGE)) << dom.left(400).toStdString() << errors.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"10\">")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<reading-unit>A</reading-unit>")));
}

TEST_F(WebrinChromiumTest, AScreenshotOfThePageIsKeptForAPersonToLookAt)
{
    const QString shot = nivra_test::ChildProcess::buildPath(QStringLiteral("tests/webrin/webrin-page.png"));
    // A picture from an earlier run would otherwise satisfy the check below even if chromium wrote
    // nothing.
    QFile::remove(shot);
    QByteArray errors;
    // Success is judged by the file and not by the output: the QImage is null while the file is
    // missing or cannot be decoded.
    runChromium({QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=800,1200"), url()}, &errors,
                [&](const QByteArray&) { return !QImage(shot).isNull(); });
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << shot.toStdString() << errors.toStdString();
    EXPECT_EQ(image.size(), QSize(800, 1200));
}

// Stands outside the fixture, whose SetUp would start webrin on a free port; here `occupant` holds
// the port until the test ends.
TEST(WebrinProgram, APortInUseEndsTheServiceWithTheErrorLine)
{
    webrin_test::ensureApplication();
    nivra_test::TempRoot root;
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    nivra_test::ChildProcess webrin;
    ASSERT_TRUE(webrin.start(QStringLiteral("src/arm/webrin/webrin"), {},
                             {QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(occupant.serverPort()),
                              QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")}));
    ASSERT_TRUE(webrin.waitForExit());
    // A port that is taken still leads to an orderly end with exit code 0, so the log line is what
    // tells this case from a normal stop.
    EXPECT_EQ(webrin.exitCode(), 0);
    const QString output = QString::fromUtf8(webrin.output() + webrin.errors());
    EXPECT_TRUE(output.contains(QStringLiteral("Server could not be started on port %1 .").arg(occupant.serverPort())))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Exiting application normally.")));
}

} // namespace
