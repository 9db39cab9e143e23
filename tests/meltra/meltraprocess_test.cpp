// The real meltra program against the DSP board simulator, seen from a
// client of ours with the GUI's identity.

#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "support/instrumentrig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <signal.h>

namespace {

int g_argc = 1;
char g_name[] = "meltraprocess_test";
char* g_argv[] = {g_name, nullptr};

template <class Record>
bool recordOf(const ipc::IpcMessage& message, Record& record)
{
    if (message.getPayload().size() != int(sizeof(Record)))
        return false;
    std::memcpy(static_cast<void*>(&record), message.getPayload().constData(), sizeof(Record));
    return true;
}

double secondsOf(const kova::KOVA_DATE_TIME& time)
{
    return double(time.seconds) + double(time.microseconds) / 1e6;
}

class MeltraProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.reset(new QCoreApplication(g_argc, g_argv));
        ASSERT_TRUE(rig.startSimulator());
        ASSERT_TRUE(rig.startMeltra(QStringList{QStringLiteral("MELTRA_DSP_REBOOT_WAIT_MSEC=100"),
                                                QStringLiteral("MELTRA_DSP_RESPONSE_TIMEOUT_MSEC=300")} +
                                    meltraEnvironment()))
            << meltra.output().constData();

        client.reset(new ipc::IpcClient(true));
        client->connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_LIVE_DATA, ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED,
                                ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED})
            client->subscribe(id);
        QObject::connect(client.get(), &ipc::IpcClient::eventPublished,
                         [this](const ipc::IpcMessage& event) { events.append(event); });
        QObject::connect(client.get(), &ipc::IpcClient::responseReceived,
                         [this](const ipc::IpcMessage& response) { responses.append(response); });
        // The live events of the default 1 s interval show the subscription
        // has taken effect.
        ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_LIVE_DATA, 20000));
    }

    // What a fixture of its own adds to meltra's environment.
    virtual QStringList meltraEnvironment() const { return {}; }

    void TearDown() override
    {
        client.reset();
        rig.stopAll();
        app.reset();
    }

    bool control(const QString& line)
    {
        return rig.controlSimulator(line);
    }

    bool waitForEvent(ipc::IPC_MSG id, int timeoutMs)
    {
        return nivra_test::waitFor([&] { return eventCount(id) > 0; }, timeoutMs);
    }

    int eventCount(ipc::IPC_MSG id) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [id](const ipc::IpcMessage& event) { return event.getId() == id; }));
    }

    // The first response `id` to a request posted now.
    template <class Record>
    bool ask(ipc::IPC_MSG id, Record& answer, int timeoutMs = 3000)
    {
        responses.clear();
        if (!client->postRequest(id))
            return false;
        return takeResponse(id, answer, timeoutMs);
    }

    template <class Record>
    bool takeResponse(ipc::IPC_MSG id, Record& answer, int timeoutMs)
    {
        if (!nivra_test::waitFor([&] { return !responses.isEmpty(); }, timeoutMs))
            return false;
        return responses.first().getId() == id && recordOf(responses.first(), answer);
    }

    nivra_test::InstrumentRig rig;
    std::unique_ptr<QCoreApplication> app;
    nivra_test::ChildProcess& simulator = rig.simulator();
    nivra_test::ChildProcess& meltra = rig.program(QStringLiteral("meltra"));
    std::unique_ptr<ipc::IpcClient> client;
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;
};

TEST_F(MeltraProcess, ServesConfigurationLiveDataDeviceInformationClockAndProbes)
{
    // A new configuration: answered with what the DSP took, then announced
    // to every subscriber with the same bytes.
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.liveInterval = 1; // 200 ms
    responses.clear();
    events.clear();
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config));
    kova::KOVA_DSP_CONFIG answered;
    ASSERT_TRUE(takeResponse(ipc::IPC_MSG_SET_DSP_CONFIG, answered, 20000));
    EXPECT_EQ(1, answered.liveInterval);
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED, 20000));
    for (const ipc::IpcMessage& event : events) {
        if (event.getId() == ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED) {
            EXPECT_EQ(responses.first().getPayload(), event.getPayload());
        }
    }

    // Live data now every 200 ms, with the simulated mains in host order.
    events.clear();
    ASSERT_TRUE(nivra_test::waitFor([&] { return eventCount(ipc::IPC_MSG_EVENT_LIVE_DATA) >= 5; }, 20000));
    QList<double> stamps;
    for (const ipc::IpcMessage& event : events) {
        kova::KOVA_METERS_ENERGY live;
        if (event.getId() != ipc::IPC_MSG_EVENT_LIVE_DATA)
            continue;
        ASSERT_TRUE(recordOf(event, live));
        EXPECT_EQ(ipc::IPC_ORIGIN_SERVER_MELTRA, event.getOrigin());
        EXPECT_NEAR(50.0, live.frequency, 0.5);
        EXPECT_NEAR(230.0, live.voltage[0], 10.0);
        EXPECT_NEAR(10.0, live.current[0], 1.0);
        stamps.append(secondsOf(live.timestamp));
    }
    QList<double> gaps;
    for (int i = 1; i < stamps.size(); ++i)
        gaps.append(stamps[i] - stamps[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_NEAR(0.2, gaps[gaps.size() / 2], 0.08);
    // Every delivery asked the line for its overrun counters, which a pty
    // does not keep: no failure of the line.
    EXPECT_FALSE(meltra.output().contains("Error in IOCTL read")) << meltra.output().constData();

    kova::KOVA_RES_GET_DEVICE_INFO info;
    ASSERT_TRUE(ask(ipc::IPC_MSG_GET_DEVICE_INFO, info));
    EXPECT_EQ(47190001u, info.serialNumber);

    kova::KOVA_DATE_TIME clock;
    ASSERT_TRUE(ask(ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, clock));
    const double hostSeconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kova::KOVA_EPOCH_UNIX_SECONDS;
    EXPECT_NEAR(hostSeconds, secondsOf(clock), 60.0);

    // A probe change of the board reaches the subscribers converted.
    events.clear();
    ASSERT_TRUE(control(QStringLiteral("send probe")));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, 20000));
    kova::KOVA_DSP_PROBE_CONFIG probes;
    for (const ipc::IpcMessage& event : events) {
        if (event.getId() == ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED) {
            ASSERT_TRUE(recordOf(event, probes));
        }
    }
    EXPECT_STREQ("SIM-CLAMP-100A", probes.probe[0].model);
    EXPECT_EQ(1001u, probes.probe[1].serial);
    EXPECT_EQ(100.0f, probes.probe[2].range);
    EXPECT_TRUE(meltra.waitForOutput(QStringLiteral("Probe status was changed:"), 20000));

    // An identity that meltra does not serve is not heard.
    ipc::IpcClient stranger(true);
    stranger.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL_MEMORY_SCREEN,
                             ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_MEMORY_SCREEN_TO_STOVIK).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    stranger.postRequest(ipc::IPC_MSG_RESET_TO_FACTORY);
    EXPECT_TRUE(meltra.waitForOutput(QStringLiteral("from unregistered origin"), 20000));
    EXPECT_FALSE(meltra.output().contains("RESET TO FACTORY request was executed."));

    meltra.signal(SIGTERM);
    ASSERT_TRUE(meltra.waitForExit(3000));
    EXPECT_EQ(1, meltra.exitCode());
    EXPECT_TRUE(meltra.output().contains("Exiting application normally."));
}

// Behind transformers the board reports the primary side: every voltage,
// current, power and energy it sends carries the configured ratios, and
// frequency, power factor and distortion do not.
TEST_F(MeltraProcess, TheConfiguredRatiosScaleWhatTheBoardReports)
{
    client->subscribe(ipc::IPC_MSG_EVENT_TREND_DATA);
    client->subscribe(ipc::IPC_MSG_EVENT_DEMAND_DATA);
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.liveInterval = 1;
    for (float& ratio : config.voltageScale)
        ratio = 10.0f;
    for (float& ratio : config.currentScale)
        ratio = 2.0f;
    responses.clear();
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config));
    kova::KOVA_DSP_CONFIG answered;
    ASSERT_TRUE(takeResponse(ipc::IPC_MSG_SET_DSP_CONFIG, answered, 20000));
    EXPECT_EQ(10.0f, answered.voltageScale[0]);

    // Sent until the late subscriptions have taken hold.
    events.clear();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return control(QStringLiteral("send trend")) && control(QStringLiteral("send demand")) &&
                   eventCount(ipc::IPC_MSG_EVENT_TREND_DATA) > 0 && eventCount(ipc::IPC_MSG_EVENT_DEMAND_DATA) > 0;
        },
        10000));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_LIVE_DATA, 20000));
    kova::KOVA_METERS_ENERGY live;
    kova::KOVA_TREND_ENERGY trend;
    kova::KOVA_DEMAND_ENERGY demand;
    for (const ipc::IpcMessage& event : events) {
        if (event.getId() == ipc::IPC_MSG_EVENT_LIVE_DATA) {
            ASSERT_TRUE(recordOf(event, live));
        } else if (event.getId() == ipc::IPC_MSG_EVENT_TREND_DATA) {
            ASSERT_TRUE(recordOf(event, trend));
        } else if (event.getId() == ipc::IPC_MSG_EVENT_DEMAND_DATA) {
            ASSERT_TRUE(recordOf(event, demand));
        }
    }
    // The simulated mains: 230 V, 10 A at a power factor of 0.95 on phase A.
    EXPECT_NEAR(2300.0, live.voltage[0], 25.0);
    EXPECT_NEAR(3984.0, live.voltage[3], 50.0);
    EXPECT_NEAR(20.0, live.current[0], 1.0);
    EXPECT_NEAR(live.voltage[0] * live.current[0] * 0.95f, live.activePower[0], 1.0);
    EXPECT_NEAR(live.voltage[0] * live.current[0], live.apparentPower[0], 1.0);
    EXPECT_NEAR(50.0, live.frequency, 0.5);
    EXPECT_NEAR(0.95, live.powerFactor[0], 0.001);
    EXPECT_NEAR(2.0, live.thd[0], 0.001);

    EXPECT_NEAR(2300.0, trend.voltage[0].avg, 25.0);
    EXPECT_NEAR(20.0, trend.current[0].avg, 1.0);
    EXPECT_NEAR(2300.0 * 20.0 * 0.95, trend.power[0][0].avg, 2300.0 * 20.0 * 0.03);
    EXPECT_NEAR(trend.power[0][3].avg * float(trend.interval) / 3600.0f, trend.energy[3], 1.0);
    EXPECT_NEAR(2300.0 * 20.0 * 0.95, demand.values44[0], 2300.0 * 20.0 * 0.03);
    EXPECT_NEAR(20.0, demand.values20[0], 1.0);
    EXPECT_NEAR(demand.values44[3] * float(demand.interval) / 3600.0f, demand.consumedActiveEnergy, 1.0);
}

// A client that floods meltra and is not there for the answers (its
// response connection leads nowhere): the GUI is still answered within its
// usual wait, and a termination in the middle of it ends meltra normally.
TEST_F(MeltraProcess, FloodFromADepartedClientAndTermination)
{
    ipc::IpcClient departed(true);
    departed.connectToServer(ipc::IPC_ORIGIN_CLIENT_VOLTIS, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ("ipc://" + rig.root()(QStringLiteral("/tmp/nowhere")).toStdString()).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(departed.postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
    kova::KOVA_DSP_CONFIG config;
    EXPECT_TRUE(ask(ipc::IPC_MSG_GET_DSP_CONFIG, config));
    EXPECT_TRUE(meltra.waitForOutput(QStringLiteral("Requests from IPC_ORIGIN_CLIENT_VOLTIS are refused"), 20000));

    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(departed.postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
    nivra_test::waitFor([] { return false; }, 50);
    meltra.signal(SIGTERM);
    ASSERT_TRUE(meltra.waitForExit(5000));
    EXPECT_FALSE(meltra.crashed());
    EXPECT_EQ(1, meltra.exitCode());
    EXPECT_TRUE(meltra.output().contains("Exiting application normally.")) << meltra.output().right(2000).constData();
}

TEST_F(MeltraProcess, DspThatStopsAnsweringIsResetAndServesAgain)
{
    ASSERT_TRUE(control(QStringLiteral("mute-until-reset 1")));
    // Four unanswered requests in a row while the DSP is in service.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_DSP_STATUS));
    ASSERT_TRUE(simulator.waitForOutput(QStringLiteral("booted after reset"), 20000)) << meltra.output().constData();
    EXPECT_TRUE(meltra.waitForOutput(QStringLiteral("Performing DSP reset and startup sequence restart!"), 20000));
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return meltra.output().count("Starting SESSION MANAGER in state") == 2; }, 20000));

    kova::KOVA_RES_GET_DEVICE_INFO info;
    ASSERT_TRUE(ask(ipc::IPC_MSG_GET_DEVICE_INFO, info));
    EXPECT_EQ(47190001u, info.serialNumber);
}

// The DSP answers late: a request waits for it as long as meltra's answer
// time-out says, on either side of the delay.
struct AnswerTimeoutCase
{
    int timeoutMsec;
    bool answered;
};

void PrintTo(const AnswerTimeoutCase& c, std::ostream* out)
{
    *out << "time-out " << c.timeoutMsec << " ms, " << (c.answered ? "answered" : "dropped");
}

class MeltraAnswerTimeout : public MeltraProcess, public ::testing::WithParamInterface<AnswerTimeoutCase>
{
protected:
    QStringList meltraEnvironment() const override
    {
        return {QStringLiteral("MELTRA_DSP_ANSWER_TIMEOUT_MSEC=%1").arg(GetParam().timeoutMsec)};
    }
};

// Well above the instrument's own 500 ms, and far from both time-outs
// below, so that a busy machine does not turn one case into the other.
constexpr int ANSWER_DELAY_MSEC = 1500;

TEST_P(MeltraAnswerTimeout, ALateAnswerIsTakenOrDroppedByTheConfiguredTimeOut)
{
    ASSERT_TRUE(control(QStringLiteral("delay %1").arg(ANSWER_DELAY_MSEC)));
    responses.clear();
    ASSERT_TRUE(client->postRequest(ipc::IPC_MSG_GET_DEVICE_INFO));
    const QString timedOut =
        QStringLiteral("Response timeout for DSP KOVA response to IPC request IPC_MSG_GET_DEVICE_INFO");
    if (GetParam().answered) {
        kova::KOVA_RES_GET_DEVICE_INFO info;
        ASSERT_TRUE(takeResponse(ipc::IPC_MSG_GET_DEVICE_INFO, info, 20000)) << meltra.output().constData();
        EXPECT_EQ(47190001u, info.serialNumber);
        EXPECT_FALSE(meltra.output().contains(timedOut.toUtf8())) << meltra.output().constData();
    } else {
        EXPECT_TRUE(meltra.waitForOutput(timedOut, 20000)) << meltra.output().constData();
        ASSERT_TRUE(meltra.waitForOutput(QStringLiteral("Ignoring KOVA response KOVA_MSG_RES_GET_DEVICE_INFO"), 20000))
            << meltra.output().constData();
        // Dropped without a reply: the client's own wait ends it.
        EXPECT_FALSE(nivra_test::waitFor([&] { return !responses.isEmpty(); }, 500));
    }
}

INSTANTIATE_TEST_SUITE_P(ShorterAndLongerThanTheDelay, MeltraAnswerTimeout,
                         ::testing::Values(AnswerTimeoutCase{300, false}, AnswerTimeoutCase{15000, true}),
                         [](const ::testing::TestParamInfo<AnswerTimeoutCase>& info) {
                             return info.param.answered ? std::string("Longer") : std::string("Shorter");
                         });

} // namespace
