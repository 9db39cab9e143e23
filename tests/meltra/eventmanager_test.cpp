// Republishing of the DSP's live, trend, demand and probe events.

#include "meltra/dspbridge.h"
#include "meltra/emulatedprobeconfig.h"
#include "meltra/eventmanager.h"
#include "meltraharness.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EventManager, LinkEventsArePublishedInHostOrder)
{
    meltra_test::MeltraHarness h;
    ASSERT_TRUE(h.startSimulator({}));
    // startSimulator() creates the bridge and the request manager but no event manager, so the
    // test makes its own.
    meltra::EventManager::createInstance(h.app->probeEmulation());
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_LIVE_DATA, ipc::IPC_MSG_EVENT_TREND_DATA, ipc::IPC_MSG_EVENT_DEMAND_DATA,
                            ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED})
        h.observer->subscribe(id);
    // This also empties h.events, so the counts below start from zero.
    ASSERT_TRUE(h.waitForObserver());
    // Capturing starts after the setup, so the log counts at the end cover just the events sent
    // from here on.
    nivra_test::LogCapture log;

    for (const char* kind : {"live", "trend", "demand", "probe"})
        ASSERT_TRUE(h.control(QStringLiteral("send ") + QLatin1String(kind)));
    // The simulator has sent the probe event, but meltra may not have taken
    // it yet: it must be republished before the emulation starts.
    ASSERT_TRUE(
        nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED) == 1; }, 10000));
    // Emulation changes what a probe event carries. The board still has to send one, which takes
    // the count from 1 to 2.
    h.app->probeEmulation().setActive(true);
    ASSERT_TRUE(h.control(QStringLiteral("send probe")));
    ASSERT_TRUE(
        nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED) == 2; }, 10000));

    QList<ipc::IpcMessage> probes;
    for (const ipc::IpcMessage& event : h.events) {
        EXPECT_EQ(ipc::IPC_ORIGIN_SERVER_MELTRA, event.getOrigin());
        if (event.getId() == ipc::IPC_MSG_EVENT_LIVE_DATA) {
            // The size check is fatal because the copy below reads a whole structure and would run
            // past a shorter payload.
            ASSERT_EQ(232, event.getPayload().size());
            kova::KOVA_METERS_ENERGY live;
            std::memcpy(&live, event.getPayload().constData(), sizeof(live));
            // A float with its bytes in the wrong order would be nowhere near 50 or 230, so even
            // these wide tolerances prove the conversion.
            EXPECT_NEAR(50.0, live.frequency, 0.5);
            EXPECT_NEAR(230.0, live.voltage[1], 10.0);
        } else if (event.getId() == ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED) {
            probes.append(event);
        }
    }
    EXPECT_EQ(1, h.eventCount(ipc::IPC_MSG_EVENT_LIVE_DATA));
    EXPECT_EQ(1, h.eventCount(ipc::IPC_MSG_EVENT_TREND_DATA));
    EXPECT_EQ(1, h.eventCount(ipc::IPC_MSG_EVENT_DEMAND_DATA));
    ASSERT_EQ(2, probes.size());
    kova::KOVA_DSP_PROBE_CONFIG fromDsp;
    std::memcpy(&fromDsp, probes[0].getPayload().constData(), sizeof(fromDsp));
    EXPECT_EQ(1002u, fromDsp.probe[2].serial);
    // While emulating, the emulated probes stand in for whatever the DSP sent.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&meltra::EMULATED_DSP_PROBE_CONFIG), 176),
              probes[1].getPayload());
    // The emulated model is logged three times, all from the second probe event; the first one
    // shows the simulator's clamps. Each NUL of the 32-byte model field is logged as a dot.
    EXPECT_EQ(3, QString::fromStdString(log.dump()).count(QStringLiteral("    model: \"Emulated........................\"\n")));
    EXPECT_EQ(1, log.count(QStringLiteral("event_manager_logger"), QStringLiteral("INFO"),
                           QStringLiteral("  Channel C:\n    model: \"SIM-CLAMP-100A..................\"\n"
                                          "    serial: 1002\n    type: INPUT_TYPE_CLAMP(0)\n"
                                          "    status: PROBE_STATUS_CONNECTED(3)\n    range: 100A\n")));
}

TEST(EventManager, ProbeLogTextOfUnusualEntries)
{
    kova::KOVA_DSP_PROBE_CONFIG config = meltra::EMULATED_DSP_PROBE_CONFIG;
    // All 32 bytes are filled and no NUL ends them, so the text has to take its length from the
    // field and not search for a terminator.
    std::memset(config.probe[0].model, 'M', sizeof(config.probe[0].model));
    // Values without a name of their own: type -2 is shown as INPUT_TYPE_NONE and status 7 with
    // question marks, each with the raw number in brackets.
    config.probe[0].type = -2;
    config.probe[0].status = 7;
    // One digit more than the six significant ones of the default float format, so it is logged as
    // 1e+06, while 100 stays 100 and 0.5 stays 0.5.
    config.probe[0].range = 1000000.0f;
    std::memset(config.probe[1].model, 0, sizeof(config.probe[1].model));
    const QString text = meltra::EventManager::probeLogText(config);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Probe status was changed:\n  Channel A:\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("    model: \"") + QString(32, QLatin1Char('M')) + QStringLiteral("\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("    type: INPUT_TYPE_NONE(-2)\n    status: PROBE_STATUS_\?\?\?(7)\n"
                                             "    range: 1e+06A\n  Channel B:\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  Channel B:\n    model: \"") + QString(32, QLatin1Char('.'))));
    // The last channel was left alone, so its ordinary text shows that the odd entries before it
    // did not spill over.
    EXPECT_TRUE(text.endsWith(QStringLiteral("    serial: 1002\n    type: INPUT_TYPE_CLAMP(0)\n"
                                             "    status: PROBE_STATUS_CONNECTED(3)\n    range: 0.5A\n")));
}

} // namespace
