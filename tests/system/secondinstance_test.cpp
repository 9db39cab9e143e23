// Two of one program on one root, as when a supervisor starts a program anew
// while the old one still runs: the second finds what the first serves taken
// and ends with its refusal and an exit status, never by a signal (a core,
// and a crash for the supervisor), and the first serves on.
#include "ipc/ipcendpoints.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/testapplication.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A GUI starts slowly on a loaded machine.
const int START_MS = 30000;

TEST(SecondInstance, EndsWithItsRefusalAndAnExitStatusAndLeavesTheFirstServing)
{
    nivra_test::ensureApplication();
    const quint16 httpPort = nivra_test::freePort();
    const struct
    {
        const char* name;
        ipc::IPC_ENDPOINT requests; // bound by the first; IPC_ENDPOINT_COUNT: the web port
        QStringList environment;
        const char* refusal;
        int exitCode;
    } cases[] = {
        {"meltra", ipc::ENDPOINT_REQUESTS_MELTRA, {}, "FATAL", 2},
        {"stovik", ipc::ENDPOINT_REQUESTS_STOVIK, {}, "FATAL", 2},
        {"voltis", ipc::ENDPOINT_REQUESTS_VOLTIS, {}, "FATAL", 2},
        {"brisko",
         ipc::ENDPOINT_REQUEST_BRISKO,
         {QStringLiteral("BRISKO_TCP_PORT=%1").arg(nivra_test::freePort())},
         "FATAL",
         2},
        {"vantel", ipc::ENDPOINT_REQUESTS_VANTEL, {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=73400320")}, "FATAL", 2},
        // The web page's port taken is an error of the page alone: webrin
        // ends without serving, with exit code 0.
        {"webrin",
         ipc::IPC_ENDPOINT_COUNT,
         {QStringLiteral("WEBRIN_HTTP_PORT=%1").arg(httpPort)},
         "Server could not be started on port",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nivra_test::InstrumentRig rig;
        ASSERT_TRUE(rig.startSimulator());
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(rig.start(name, {}, c.environment));
        nivra_test::ChildProcess& first = rig.program(name);
        if (c.requests != ipc::IPC_ENDPOINT_COUNT) {
            const QString socket = QString::fromStdString(ipc::localEndpoint(c.requests)).mid(6);
            ASSERT_TRUE(nivra_test::waitFor([&] { return QFile::exists(socket); }, START_MS))
                << first.output().constData();
        } else {
            ASSERT_TRUE(nivra_test::waitFor(
                [&] {
                    const int fd = nivra_test::connectLoopback(httpPort);
                    if (fd >= 0)
                        ::close(fd);
                    return fd >= 0;
                },
                START_MS))
                << first.output().constData();
        }

        nivra_test::ChildProcess second;
        ASSERT_TRUE(second.start(QStringLiteral("src/arm/%1/%1").arg(name), {},
                                 QStringList{QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")} + c.environment));
        ASSERT_TRUE(second.waitForExit(START_MS));
        const QByteArray said = second.output() + second.errors();
        EXPECT_FALSE(second.crashed()) << "signal " << second.exitCode() << "\n" << said.constData();
        EXPECT_EQ(second.exitCode(), c.exitCode) << said.constData();
        EXPECT_TRUE(said.contains(c.refusal)) << said.constData();
        EXPECT_TRUE(first.isRunning()) << first.output().constData();
        EXPECT_TRUE(rig.stop(name, START_MS));
    }
}

} // namespace
