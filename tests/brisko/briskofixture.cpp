#include "briskofixture.h"

#include "ipc/ipcendpoints.h"
#include "nivra/datastreamversion.h"
#include "support/temproot.h"

#include <QDataStream>

#include <algorithm>

namespace brisko_test {

namespace {
int g_argc = 1;
char g_name[] = "brisko_test";
char* g_argv[] = {g_name, nullptr};
} // namespace

void BriskoFixture::SetUp()
{
    ipc::registerMetaTypes();
    app = std::make_unique<brisko::BriskoApp>(g_argc, g_argv);
    app->initialize();
    // The thread of the PC connections starts beside the test and says in
    // the log whether it serves: a test that reads the log sees only what
    // it caused.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            const QString lines = log.lines().join(QLatin1Char('\n'));
            return lines.contains(QStringLiteral("Serving PC connections on TCP port")) ||
                   lines.contains(QStringLiteral("Cannot serve TCP port"));
        },
        30000))
        << log.dump();
    client = std::make_unique<ipc::IpcClient>(true);
    client->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUEST_BRISKO).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_BRISKO).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENT_BRISKO).c_str());
    client->subscribe(ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS);
    QObject::connect(client.get(), &ipc::IpcClient::eventPublished,
                     [this](const ipc::IpcMessage& message) { events.append(message); });
    QObject::connect(client.get(), &ipc::IpcClient::responseReceived,
                     [this](const ipc::IpcMessage& message) { responses.append(message); });
}

void BriskoFixture::TearDown()
{
    client.reset();
    app.reset();
}

bool BriskoFixture::waitForSubscription()
{
    for (int i = 0; i < 250; ++i) {
        app->notifyClientsAboutAvailableInterface(QStringLiteral("probe"));
        if (nivra_test::waitFor([&] { return !events.isEmpty(); }, 20)) {
            // Later copies may still be on their way, for as long as a busy
            // machine holds them; events reach a subscriber in order, so
            // none is left behind one marked as the last.
            const QString last = QStringLiteral("last probe");
            app->notifyClientsAboutAvailableInterface(last);
            const bool fenced = nivra_test::waitFor(
                [&] {
                    return std::any_of(events.begin(), events.end(), [&](const ipc::IpcMessage& event) {
                        return decode(event).interfaceName == last;
                    });
                },
                30000);
            events.clear();
            return fenced;
        }
    }
    return false;
}

QList<ipc::NetworkInterfaceStatus> BriskoFixture::statusEvents() const
{
    QList<ipc::NetworkInterfaceStatus> result;
    for (const ipc::IpcMessage& event : events)
        result.append(decode(event));
    return result;
}

ipc::NetworkInterfaceStatus BriskoFixture::decode(const ipc::IpcMessage& message)
{
    ipc::NetworkInterfaceStatus status;
    QDataStream stream(message.getPayload());
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    stream >> status;
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_TRUE(stream.atEnd());
    return status;
}

} // namespace brisko_test
