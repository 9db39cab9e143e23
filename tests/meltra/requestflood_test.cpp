// The real meltra on the DSP board simulator under a flood of requests on
// its request socket from a client of the same user: the GUI is answered
// while the flood lasts and after it, and the refused requests leave a few
// counted lines instead of one each.

#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "support/instrumentrig.h"
#include "support/requestflood.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

int g_argc = 1;
char g_name[] = "requestflood_test";
char* g_argv[] = {g_name, nullptr};

TEST(MeltraRequestFlood, OtherClientsAreAnsweredDuringAndAfterAFlood)
{
    QCoreApplication app(g_argc, g_argv);
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra());
    nivra_test::ChildProcess& meltra = rig.program(QStringLiteral("meltra"));
    ipc::IpcClient gui(true);
    gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    ASSERT_TRUE(gui.sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 5000));

    QElapsedTimer flooding;
    flooding.start();
    auto flood = std::make_unique<nivra_test::RequestFlood>(ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA),
                                                            ipc::IPC_MSG_GET_DSP_STATUS, ipc::IPC_ORIGIN_CLIENT_VOLTIS);
    ASSERT_TRUE(meltra.waitForOutput(QStringLiteral("Requests from IPC_ORIGIN_CLIENT_VOLTIS are refused")))
        << meltra.output().right(2000).constData();
    ASSERT_TRUE(nivra_test::waitFor([&] { return flood->sent() > 3000; }, 30000));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(gui.sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 10000)) << i;
    // The flood has gone on all the while: it still goes through.
    const long long sent = flood->sent();
    EXPECT_TRUE(nivra_test::waitFor([&] { return flood->sent() > sent; }, 10000));
    flood.reset();
    EXPECT_TRUE(gui.sendSynchronousRequest(ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, 10000));

    // Thousands of requests of each kind: for each kind a line when it
    // starts and a count at the end of each 10 s of it, so a handful for
    // as long as the flood lasted (longer on a busy machine).
    const QByteArray log = meltra.output();
    const int most = 2 * int(flooding.elapsed() / 10000 + 1);
    EXPECT_LE(log.count("from unregistered origin"), most) << log.right(3000).constData();
    EXPECT_LE(log.count("bytes (at most 0) was dropped."), most) << log.right(3000).constData();
    EXPECT_LE(log.count("request(s) from IPC_ORIGIN_CLIENT_VOLTIS were refused."), most)
        << log.right(3000).constData();
    EXPECT_EQ(log.count("Requests from IPC_ORIGIN_CLIENT_VOLTIS are refused"), 1) << log.right(3000).constData();
}

} // namespace
