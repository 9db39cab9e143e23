// voltis with the real meltra on the DSP board simulator: meltra supplies
// the session and the instrument configuration, and takes the power-off
// flag that a button press sets.

#include "voltisrig.h"

#include "ipc/ipcendpoints.h"

#include <gtest/gtest.h>

#include <cstring>

using voltis_test::VoltisRig;

TEST(VoltisWithMeltra, ButtonPressLeavesThePowerOffFlagWithMeltraAndShutsDown)
{
    VoltisRig rig(false);
    ASSERT_TRUE(rig.instrument.startSimulator());
    ASSERT_TRUE(rig.instrument.startMeltra(
        {QStringLiteral("MELTRA_DSP_REBOOT_WAIT_MSEC=100"), QStringLiteral("MELTRA_DSP_RESPONSE_TIMEOUT_MSEC=300")}));

    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("initialized by response IPC_MSG_GET_INSTRUMENT_CONFIG")))
        << rig.log().toStdString();
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("initialized by response IPC_MSG_GET_LOGGING_SESSION_STATUS")));

    ipc::IpcClient gui(true);
    gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    nivra_system::INSTRUMENT_CONFIG before;
    ASSERT_TRUE(gui.sendSynchronousRequest(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, 5000));
    ASSERT_TRUE(gui.getSynchronousResponseData(before));
    ASSERT_EQ(before.resetPhaseMapping, 0);

    rig.press();
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("Shuting down the system ...")));
    rig.release();
    EXPECT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN));
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.shutdownCalls() == QStringList{QStringLiteral("-h")}; }));
    EXPECT_EQ(rig.backlightRun(), "0");

    // meltra now holds its configuration with only the flag changed.
    nivra_system::INSTRUMENT_CONFIG after;
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return gui.sendSynchronousRequest(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, 5000) &&
                   gui.getSynchronousResponseData(after) && after.resetPhaseMapping == 1;
        },
        10000));
    after.resetPhaseMapping = 0;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}
