// The GUI's reactions to meltra's DSP configuration as the GUI starts: the
// configuration that comes first is only taken, so a start or a restart of
// the GUI leaves fixed current ranges as they are; and current ranges turn
// automatic only on probes that meltra has reported.
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "session/loggingsession.h"
#include "support/realmeltrafixture.h"
#include "support/recordimage.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "system/configurationhandler.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using nivra_ui::DspConfigBuffer;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::LoggingSessionBuffer;
using nivra_ui::ProbeConfigBuffer;

namespace {

bool rangesAre(const kova::KOVA_DSP_CONFIG& config, int16_t range)
{
    return config.currentRange[0] == range && config.currentRange[1] == range && config.currentRange[2] == range;
}

bool rangeMessageRaised()
{
    FrontPanelManager* window = FrontPanelManager::getInstance();
    return window->isMessageQueued(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO) ||
           window->isInfoMessageShown(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO);
}

class CurrentRangesOnRealMeltra : public nivra_test::RealMeltraFixture
{
protected:
    CurrentRangesOnRealMeltra() : RealMeltraFixture("dspconfigwatcher_test") { }

    // The GUI as the program starts it, until meltra's configuration and
    // probes are in.
    void startGui()
    {
        app->initialize();
        window = FrontPanelManager::getInstance();
        window->show();
        window->start();
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return model::BufferTable::hasArrived<DspConfigBuffer>() &&
                       model::BufferTable::hasArrived<ProbeConfigBuffer>();
            },
            30000))
            << rig.program(QStringLiteral("meltra")).output().constData();
    }
    // meltra's configuration, asked for after everything the GUI sent on
    // its start: meltra answers one client's requests in their order.
    kova::KOVA_DSP_CONFIG heldByMeltra()
    {
        bool answered = false;
        const QMetaObject::Connection connection = QObject::connect(
            DspConfigBuffer::getInstance(), &model::ModelBufferBase::updated,
            [&answered](ipc::IPC_MSG id) { answered = answered || id == ipc::IPC_MSG_GET_DSP_CONFIG; });
        EXPECT_TRUE(app->meltraClient().postRequest(ipc::IPC_MSG_GET_DSP_CONFIG));
        EXPECT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 20000));
        QObject::disconnect(connection);
        return model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    }

    int argc = 1;
    char name[32] = "dspconfigwatcher_test";
    char* argv[2] = {name, nullptr};
};

// An instrument whose current ranges were fixed (high range on every input)
// before the GUI started, then the GUI ended and started again.
TEST_F(CurrentRangesOnRealMeltra, AGuiStartAndRestartLeaveFixedRangesAsTheyWere)
{
    nivra_system::CONFIGURATION stored;
    nivra_system::setDefaultConfiguration(stored);
    stored.instrumentConfig.languageSelected = 1;
    for (int16_t& range : stored.dspConfig.currentRange)
        range = 0;
    ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
        nivra_system::ConfigurationHandler::defaultPath(), stored));
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();

    ASSERT_NO_FATAL_FAILURE(startGui());
    kova::KOVA_DSP_CONFIG held = heldByMeltra();
    EXPECT_TRUE(rangesAre(held, 0)) << held.currentRange[0] << "," << held.currentRange[1] << ","
                                    << held.currentRange[2];
    EXPECT_FALSE(rangeMessageRaised());

    app.reset();
    app = std::make_unique<nivra_ui::NivraCoreApplication>(argc, argv);
    ASSERT_NO_FATAL_FAILURE(startGui());
    held = heldByMeltra();
    EXPECT_TRUE(rangesAre(held, 0)) << held.currentRange[0] << "," << held.currentRange[1] << ","
                                    << held.currentRange[2];
    EXPECT_FALSE(rangeMessageRaised());
}

int g_argc = 1;
char g_name[] = "dspconfigwatcher_test";
char* g_argv[] = {g_name, nullptr};

// meltra's configuration has come, its probes not yet: a change of the
// configuration resets the mapping but leaves the fixed ranges; once the
// probes come and differ, the ranges turn automatic.
TEST(CurrentRangesBeforeTheProbes, StayFixedUntilTheProbesAreReported)
{
    nivra_test::TempRoot root;
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    auto app = std::make_unique<nivra_ui::NivraCoreApplication>(g_argc, g_argv);
    nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    kova::KOVA_DSP_CONFIG fixed = kova::DEFAULT_DSP_CONFIG;
    for (int16_t& range : fixed.currentRange)
        range = 0;
    meltra.answer(ipc::IPC_MSG_GET_DSP_CONFIG, fixed);
    meltra.answerSerialized(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, session::LoggingSession());
    app->initialize();
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return model::BufferTable::hasArrived<DspConfigBuffer>() &&
                   model::BufferTable::hasArrived<LoggingSessionBuffer>();
        },
        20000));

    kova::KOVA_DSP_CONFIG changed = fixed;
    changed.nominalVoltage = 230.0f;
    ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED, nivra_test::imageOf(changed),
                                    [&] { return meltra.requestCount(ipc::IPC_MSG_SET_DSP_CONFIG) > 0; }, 20000));
    kova::KOVA_DSP_CONFIG sent{};
    ASSERT_TRUE(meltra.lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).readRecord(sent));
    EXPECT_EQ(230.0f, sent.nominalVoltage);
    EXPECT_TRUE(rangesAre(sent, 0));
    EXPECT_FALSE(rangeMessageRaised());

    kova::KOVA_DSP_PROBE_CONFIG mixed = kova::DEFAULT_DSP_PROBE_CONFIG;
    for (int i = 0; i < 3; ++i) {
        std::strcpy(mixed.probe[i].model, i == 0 ? "i430" : "i2500");
        mixed.probe[i].status = 2;
    }
    ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, nivra_test::imageOf(mixed), [&] {
        kova::KOVA_DSP_CONFIG last{};
        return meltra.lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).readRecord(last) && rangesAre(last, -1);
    }, 20000));
    EXPECT_TRUE(rangeMessageRaised());
}

// A session records with the user's phase mapping and polarity and
// resumes as the GUI starts: the GUI's first configuration was read before
// the resume (no study, no logging), the session's follows. Whether the GUI
// learns of the session before or after that, it sends nothing back.
class GuiStartOnARecordingSession : public ::testing::TestWithParam<bool>
{ };

TEST_P(GuiStartOnARecordingSession, LeavesTheUsersMappingAsItWas)
{
    const bool sessionKnownFirst = GetParam();
    nivra_test::TempRoot root;
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    auto app = std::make_unique<nivra_ui::NivraCoreApplication>(g_argc, g_argv);
    nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    kova::KOVA_DSP_CONFIG recording = kova::DEFAULT_DSP_CONFIG;
    const uint16_t mapping[3] = {1, 0, 2};
    const uint16_t polarity[3] = {1, 0, 0};
    std::memcpy(recording.voltageMapping, mapping, sizeof mapping);
    std::memcpy(recording.probeIndex, mapping, sizeof mapping);
    std::memcpy(recording.currentPolarity, polarity, sizeof polarity);
    recording.studyType = kova::STUDY_TYPE_ENERGY;
    kova::KOVA_DSP_CONFIG before = recording;
    before.studyType = 0;
    recording.trendInterval = 1;
    recording.demandInterval = 60;
    session::LoggingSession session;
    session.setName(QStringLiteral("ES.001"));
    session.setDspConfig(recording);
    session.getMetaSessionData().state = session::SESSION_STATE_ACTIVE;

    meltra.answer(ipc::IPC_MSG_GET_DSP_CONFIG, before);
    if (sessionKnownFirst)
        meltra.answerSerialized(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, session);
    app->initialize();
    ASSERT_TRUE(QTest::qWaitFor([] { return model::BufferTable::hasArrived<DspConfigBuffer>(); }, 20000));
    if (sessionKnownFirst) {
        ASSERT_TRUE(QTest::qWaitFor([] { return model::BufferTable::hasArrived<LoggingSessionBuffer>(); }, 20000));
    }

    ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED, nivra_test::imageOf(recording), [] {
        return model::BufferTable::snapshot<DspConfigBuffer>().studyType == kova::STUDY_TYPE_ENERGY;
    }, 20000));
    if (!sessionKnownFirst) {
        ipc::IpcMessage status(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, ipc::IPC_ORIGIN_SERVER_MELTRA);
        status.appendSerialized(session);
        ASSERT_TRUE(meltra.publishUntil(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, status.getPayload(),
                                        [] { return model::BufferTable::hasArrived<LoggingSessionBuffer>(); },
                                        20000));
    }
    // A request sent on the change would be in by now.
    QTest::qWait(500);
    EXPECT_EQ(0, meltra.requestCount(ipc::IPC_MSG_SET_DSP_CONFIG));
}

INSTANTIATE_TEST_SUITE_P(SessionKnown, GuiStartOnARecordingSession, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BeforeTheChange" : "AfterTheChange");
                         });

} // namespace
