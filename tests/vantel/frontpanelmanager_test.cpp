// The main window's configuration handlers with the application's buffers
// and a meltra stand-in: what a change of the DSP configuration, the probes
// or the power-off flag sends, and what it leaves alone; and the status
// bar's report of a new minute.
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/readings/energyreadings.h"
#include "session/loggingsession.h"
#include "support/logcapture.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

using nivra_test::ServiceStandIn;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::NivraCoreApplication;

namespace {

// Qt's application classes hold on to argc by reference and to the argv pointer, so both need to
// outlive the application object. At namespace scope they outlast the application that each test
// builds and destroys.
int g_argc = 1;
char g_name[] = "frontpanelmanager_test";
char* g_argv[] = {g_name, nullptr};

class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
        meltra = std::make_unique<ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
        // The handlers act only on what meltra has sent.
        meltra->answer(ipc::IPC_MSG_GET_DSP_CONFIG, kova::DEFAULT_DSP_CONFIG);
        meltra->answer(ipc::IPC_MSG_GET_DSP_PROBE_INFO, kova::DEFAULT_DSP_PROBE_CONFIG);
        meltra->answerSerialized(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, session::LoggingSession());
        app->initialize();
        ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 1, 20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                // The device info request only shows that the application has reached meltra. The
                // answers come back later, so the three buffers are polled as well before a
                // handler is called.
                return model::BufferTable::hasArrived<nivra_ui::DspConfigBuffer>() &&
                       model::BufferTable::hasArrived<nivra_ui::ProbeConfigBuffer>() &&
                       model::BufferTable::hasArrived<nivra_ui::LoggingSessionBuffer>();
            },
            20000));
        window = FrontPanelManager::getInstance();
    }
    void TearDown() override
    {
        // Both objects go before the members root and memoryLimit are destroyed, so the
        // application still has its directory and environment while it shuts down.
        meltra.reset();
        app.reset();
    }

    // Changes only the buffer. The tests call onDspConfigChange() themselves afterwards, which
    // makes the moment of handling exact.
    void setDsp(const kova::KOVA_DSP_CONFIG& config) { nivra_ui::DspConfigBuffer::getInstance()->setData(config); }
    void setProbes(const kova::KOVA_DSP_PROBE_CONFIG& probes)
    {
        nivra_ui::ProbeConfigBuffer::getInstance()->setData(probes);
    }

    // The DSP configurations sent since request number `from`.
    QList<kova::KOVA_DSP_CONFIG> sentDspConfigs(int from)
    {
        // Requests of other kinds are skipped, and so is a DSP request whose record can't be read.
        // With from = 5, a GET at index 5 and a SET at index 6, the list holds the one
        // configuration of index 6.
        QList<kova::KOVA_DSP_CONFIG> sent;
        for (int i = from; i < meltra->requests().size(); ++i) {
            kova::KOVA_DSP_CONFIG config{};
            if (meltra->requests()[i].getId() == ipc::IPC_MSG_SET_DSP_CONFIG &&
                meltra->requests()[i].readRecord(config))
                sent.append(config);
        }
        return sent;
    }

    // Queued or on display.
    bool raised(int id) { return window->isMessageQueued(id) || window->isInfoMessageShown(id); }

    // Waits for a while in which a request would have arrived.
    void settle() { QTest::qWait(300); }

    // The test process is larger than the GUI; its memory is not the point.
    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    // Declared ahead of app, so it is built earlier and destroyed later than the application that
    // works below it.
    nivra_test::TempRoot root;
    std::unique_ptr<NivraCoreApplication> app;
    std::unique_ptr<ServiceStandIn> meltra;
    FrontPanelManager* window = nullptr;
};

// Compares bytes 20 to 31 and 92 to 97 with the defaults and ignores the rest, so a configuration
// may differ elsewhere and still pass. The offsets are bound to the layout of KOVA_DSP_CONFIG: if
// a field is added or moved ahead of them, they have to move too.
bool hasDefaultMapping(const kova::KOVA_DSP_CONFIG& config)
{
    const auto* bytes = reinterpret_cast<const char*>(&config);
    const auto* defaults = reinterpret_cast<const char*>(&kova::DEFAULT_DSP_CONFIG);
    return std::memcmp(bytes + 20, defaults + 20, 12) == 0 && std::memcmp(bytes + 92, defaults + 92, 6) == 0;
}

// Each case starts from a configuration with two voltage inputs exchanged and one polarity
// altered. A change that is sent must therefore arrive with the mapping put back to default, which
// an unaltered starting point couldn't show.
TEST_F(MainWindow, DspConfigurationChanges)
{
    kova::KOVA_DSP_CONFIG swapped = kova::DEFAULT_DSP_CONFIG;
    swapped.voltageMapping[0] = 1;
    swapped.voltageMapping[1] = 0;
    swapped.currentPolarity[2] = 0;

    // Sending and resetting the charts are separate expectations, since a change can call for the
    // first without the second.
    struct Case
    {
        const char* what;
        std::function<void(kova::KOVA_DSP_CONFIG&)> change;
        bool sent;
        bool chartsReset;
    };
    // The four rows cover three outcomes: sent with a chart reset, neither of the two, and sent
    // while the charts are kept, as for a current range alone.
    const Case cases[] = {
        {"topology", [](kova::KOVA_DSP_CONFIG& c) { c.topology = 4; }, true, true},
        {"trend and demand intervals only",
         [](kova::KOVA_DSP_CONFIG& c) {
             c.trendInterval = 600;
             c.demandInterval = 900;
         },
         false, false},
        {"nominal voltage", [](kova::KOVA_DSP_CONFIG& c) { c.nominalVoltage = 230.0f; }, true, true},
        {"a current range alone", [](kova::KOVA_DSP_CONFIG& c) { c.currentRange[1] = 0; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the window take the next configuration as its first again. Otherwise the starting
        // configuration would be compared with the one the previous case left behind.
        window->resetConfigurationState();
        setDsp(swapped);
        window->onDspConfigChange(); // the first configuration is only stored
        kova::KOVA_DSP_CONFIG changed = swapped;
        c.change(changed);
        setDsp(changed);
        // Taken before the handler runs, so that requests of earlier cases don't count for this
        // one. The signal spy is made anew in each pass for the same reason.
        const int before = meltra->requests().size();
        QSignalSpy charts(window, &FrontPanelManager::resetLiveCharts);
        window->onDspConfigChange();
        if (c.sent) {
            // Has to be an ASSERT: first() below must not be called on an empty list.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sentDspConfigs(before).isEmpty(); }, 20000));
            const QList<kova::KOVA_DSP_CONFIG> sent = sentDspConfigs(before);
            EXPECT_TRUE(hasDefaultMapping(sent.first()));
            EXPECT_EQ(changed.topology, sent.first().topology);
        } else {
            // There is no event to wait for when nothing should be sent, so a fixed pause stands
            // in for it.
            settle();
            EXPECT_TRUE(sentDspConfigs(before).isEmpty());
        }
        EXPECT_EQ(c.chartsReset ? 1 : 0, charts.count());
    }
}

TEST_F(MainWindow, ALiveIntervalOfZeroChecksTheTrendAtTheDefaultPace)
{
    nivra_test::LogCapture log;
    // Stores the default configuration that meltra answered during SetUp, so that the interval of
    // zero arrives as a change and not as the first configuration.
    window->onDspConfigChange();
    kova::KOVA_DSP_CONFIG zero = kova::DEFAULT_DSP_CONFIG;
    zero.liveInterval = 0;
    setDsp(zero);
    window->onDspConfigChange();
    EXPECT_EQ(1, log.count(QStringLiteral("nivra_ui_logger"), QStringLiteral("WARN"),
                           QStringLiteral("Unusual live data interval is set: 0msec")));
    // The configured zero doesn't reach the live trend buffer; its check interval is 1000 instead.
    EXPECT_EQ(1000, nivra_ui::LiveTrendBuffer::getInstance()->getDataCheckInterval());
}

// One probe of one model and two of another, together with three fixed ranges, must end in a sent
// configuration with automatic ranges and a message to the user.
TEST_F(MainWindow, MixedProbesSwitchTheRangesToAutomatic)
{
    kova::KOVA_DSP_CONFIG fixed = kova::DEFAULT_DSP_CONFIG;
    fixed.currentRange[0] = fixed.currentRange[1] = fixed.currentRange[2] = 0;
    setDsp(fixed);
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    for (int i = 0; i < 3; ++i) {
        // Clears the whole field before the shorter name is copied in, so no rest of the default
        // name stays behind the terminator.
        std::memset(probes.probe[i].model, 0, sizeof probes.probe[i].model);
        std::strcpy(probes.probe[i].model, i == 0 ? "i430" : "i2500");
        probes.probe[i].status = 2;
    }
    setProbes(probes);
    const int before = meltra->requests().size();
    window->onProbeConfigChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sentDspConfigs(before).isEmpty(); }, 20000));
    // Copies the configuration out of the temporary list. A reference to it would dangle after
    // this statement.
    const kova::KOVA_DSP_CONFIG sent = sentDspConfigs(before).first();
    // The three ranges go from 0 to -1 together, also for the two phases whose probes are alike.
    EXPECT_EQ(-1, sent.currentRange[0]);
    EXPECT_EQ(-1, sent.currentRange[1]);
    EXPECT_EQ(-1, sent.currentRange[2]);
    EXPECT_TRUE(raised(InfoView::MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO));
}

// The session keeps the probes it was prepared with, and the handler compares the buffer with
// them. The first half checks a difference that must not count, the second half one that must.
TEST_F(MainWindow, AnotherProbeDuringASessionStopsIt)
{
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    for (int i = 0; i < 3; ++i) {
        // Names that fill their field: nothing behind them may count.
        std::memset(probes.probe[i].model, 'P', sizeof probes.probe[i].model);
        // No byte of this serial is zero, so it can't end a string read that runs past an
        // unterminated model name and thereby hide the mistake.
        probes.probe[i].serial = 0x01010101u;
        probes.probe[i].type = 1;
        probes.probe[i].status = 2;
    }
    setProbes(probes);
    {
        // Edits the session inside the buffer itself. The assertion on its state matters, because
        // without a pending or active session the check that nothing is stopped would pass for the
        // wrong reason.
        nivra_ui::LoggingSessionBuffer* buffer = nivra_ui::LoggingSessionBuffer::getInstance();
        buffer->getData().setDspConfig(kova::DEFAULT_DSP_CONFIG);
        buffer->getData().setProbeConfig(probes);
        buffer->getData().prepareForStart();
        ASSERT_TRUE(buffer->getData().isPendingOrActive());
    }

    // The same probes again, only a field behind the names differs.
    kova::KOVA_DSP_PROBE_CONFIG same = probes;
    same.probe[0].type = 2;
    setProbes(same);
    window->onProbeConfigChange();
    settle();
    EXPECT_EQ(0, meltra->requestCount(ipc::IPC_MSG_STOP_LOGGING_SESSION));

    kova::KOVA_DSP_PROBE_CONFIG other = probes;
    // One changed serial, on the second probe, is enough; models and the other serials stay equal.
    other.probe[1].serial = 7;
    setProbes(other);
    window->onProbeConfigChange();
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_STOP_LOGGING_SESSION, 1, 20000));
    EXPECT_TRUE(raised(InfoView::MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION));
}

TEST_F(MainWindow, StartAfterTheUsersPowerOffRestoresTheMappingAndClearsTheFlag)
{
    kova::KOVA_DSP_CONFIG swapped = kova::DEFAULT_DSP_CONFIG;
    swapped.probeIndex[0] = 2;
    swapped.probeIndex[2] = 0;
    setDsp(swapped);
    // meltra holds the flag of the user's power-off; with no configuration
    // file here the start takes it from meltra's answer.
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    instrument.resetPhaseMapping = 1;
    meltra->answer(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, instrument);

    const int before = meltra->requests().size();
    window->start();
    // The mapping is expected to go out before the flag is cleared. That is why the DSP requests
    // can be read right after this wait without a wait of their own.
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, 1, 20000));
    const QList<kova::KOVA_DSP_CONFIG> sent = sentDspConfigs(before);
    ASSERT_EQ(1, sent.size());
    EXPECT_TRUE(hasDefaultMapping(sent.first()));
    nivra_system::INSTRUMENT_CONFIG cleared{};
    // The record starts zeroed, so a failed read would look like a cleared flag. Asserting on
    // readRecord rules that out.
    ASSERT_TRUE(meltra->lastRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG).readRecord(cleared));
    EXPECT_EQ(0, cleared.resetPhaseMapping);
}

TEST_F(MainWindow, InstrumentConfigurationReloadsTheLanguageOnlyWhenItChanged)
{
    nivra_test::LogCapture log;
    nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // Picks a value sure to differ from the default: 2 if that is 1, otherwise 1. The language
    // stays, so the change is logged but no locale is created.
    config.currency = static_cast<nivra_system::CURRENCY_SYMBOL>(config.currency == 1 ? 2 : 1);
    nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
    window->onInstrumentConfigChange();
    EXPECT_EQ(0, log.count(QStringLiteral("locale")));
    EXPECT_EQ(1, log.count(QStringLiteral("Instrument config changed ## language : English ## phase : ")));

    // German and Germany give the name part de-DE. The translation file isn't found in the test,
    // and the logged failure shows that loading was tried.
    config.language = QLocale::German;
    config.country = QLocale::Germany;
    nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
    window->onInstrumentConfigChange();
    EXPECT_EQ(1, log.count(QStringLiteral("Creating locale for language German and country Germany")));
    EXPECT_EQ(1, log.count(QStringLiteral("Failed to load translation file vantel_de-DE.qm")));
}

// meltra republishes the session with every trend and demand record; the
// status bars are refreshed only when the logging state they show changes.
TEST_F(MainWindow, SessionUpdatesRefreshTheStatusBarsOnlyWhenTheLoggingStateChanges)
{
    QSignalSpy refreshes(window, &FrontPanelManager::statusBarUpdated);
    // Builds a whole message only to get the session in its serialized form. Its id is dropped
    // with it; the event of each step is passed to publishUntil separately.
    auto payload = [](const QString& name, bool pending) {
        session::LoggingSession session;
        session.setName(name);
        if (pending)
            session.prepareForStart();
        ipc::IpcMessage message(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, ipc::IPC_ORIGIN_SERVER_MELTRA);
        message.appendSerialized(session);
        return message.getPayload();
    };
    // Each step has its own session name, so seeing that name in the buffer proves that this very
    // update has arrived.
    auto shown = [] { return nivra_ui::LoggingSessionBuffer::getInstance()->getData().getName(); };
    auto postponed = [] { return FrontPanelManager::loggerIconName().startsWith("logger_postponed"); };

    // The refresh numbers are running totals, as the spy is never cleared: 0 while idle, 1 once
    // pending, 2 when idle again. The steps depend on their order.
    const struct
    {
        ipc::IPC_MSG event;
        QString name;
        bool pending;
        int refreshes;
    } steps[] = {
        {ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, "Idle 1", false, 0},
        {ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED, "Idle 2", false, 0},
        {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, "Idle 3", false, 0},
        {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, "Pending 1", true, 1},
        {ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, "Pending 2", true, 1},
        {ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, "Pending 3", true, 1},
        {ipc::IPC_MSG_EVENT_SESSION_DEMAND_METADATA_CHANGED, "Idle 4", false, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        ASSERT_TRUE(meltra->publishUntil(
            step.event, payload(step.name, step.pending), [&] { return shown() == step.name; }, 20000));
        EXPECT_EQ(step.pending, postponed());
        EXPECT_EQ(step.refreshes, refreshes.count());
    }
}

// Absent, absent, present, absent must raise the message at the first and last step only, which
// makes two in all.
TEST_F(MainWindow, AMissingBatteryIsReportedOnceUntilOneIsSeen)
{
    nivra_system::BATTERY_STATUS battery{};
    const struct
    {
        bool present;
        bool queued;
    } steps[] = {{false, true}, {false, false}, {true, false}, {false, true}};
    int raisedCount = 0;
    for (const auto& step : steps) {
        // Compared with the state after the handler, so that a message still standing from before
        // isn't counted as newly raised.
        const bool before = raised(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
        battery.present = step.present ? 1 : 0;
        nivra_ui::BatteryStatusBuffer::getInstance()->setData(battery);
        window->onBatteryStatusChange();
        const bool after = raised(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
        EXPECT_EQ(step.queued, after);
        if (after && !before)
            ++raisedCount;
        // Shown and closed by the user: only a new absence raises it again.
        InfoView::closeMessage(InfoView::MESSAGE_BATTERY_NOT_DETECTED);
    }
    EXPECT_EQ(2, raisedCount);
}

// The handler called is the battery's, not a timer's, yet the label must change and the new minute
// must be signalled.
TEST_F(MainWindow, ANewMinuteIsReportedWhicheverRefreshFindsIt)
{
    // The minute changed; the battery's report refreshes the status bar
    // before the status timer comes round.
    QLabel* date = window->findChild<QLabel*>(QStringLiteral("labelDate"));
    ASSERT_NE(nullptr, date);
    const QString past = QStringLiteral("01/01/2026 00:00");
    date->setText(past);
    // The label has already changed when the handler returns, while the signal is given time to
    // arrive through the event loop.
    QSignalSpy minutes(window, &FrontPanelManager::statusBarDateTimeUpdated);
    window->onBatteryStatusChange();
    EXPECT_NE(past, date->text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return minutes.count() > 0; }, 5000));
}

} // namespace

namespace {

TEST_F(MainWindow, LiveReadingsAccumulateEnergyUntilTheReset)
{
    kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
    const QByteArray payload(reinterpret_cast<const char*>(&live), sizeof live);
    // Holds the mutex only while reading. Keeping it locked during the wait in publishUntil could
    // hold up whatever adds the readings.
    auto duration = [&] {
        QMutexLocker locker(&window->getLiveEnergyMutex());
        return window->getLiveEnergyReadings().getDurationSec();
    };
    ASSERT_TRUE(meltra->publishUntil(
        ipc::IPC_MSG_EVENT_LIVE_DATA, payload, [&] { return duration() > 0; }, 20000));
    // The duration must be back at zero as soon as the call returns, so it is read without a wait.
    window->resetLiveTrendBufferAndEnergy();
    EXPECT_EQ(0, duration());
}

} // namespace
