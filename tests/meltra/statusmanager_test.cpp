// The status manager: the DSP start-up sequence against the board simulator
// over a pty, and the clock, file, recovery and factory-reset paths against
// the simulator or a DSP scripted at the messaging level.
#include "meltra/statusmanager.h"

#include "meltra/systemclock.h"
#include "meltraharness.h"
#include "nivra/common.h"
#include "support/logcapture.h"
#include "support/recordimage.h"
#include "system/versioninfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstring>

using nivra_test::imageOf;

using meltra::StatusManager;
using meltra_test::MeltraHarness;

namespace {

template <class Record>
Record recordOf(const QByteArray& bytes)
{
    Record record;
    std::memset(static_cast<void*>(&record), 0, sizeof(Record));
    std::memcpy(static_cast<void*>(&record), bytes.constData(), std::min(size_t(bytes.size()), sizeof(Record)));
    return record;
}

// The position of the first log line containing `text` at or after `from`.
int lineIndex(const QStringList& lines, const QString& text, int from = 0)
{
    // The index returned counts from the start of `lines`, not from `from`, so a caller can search
    // on from it directly. A `from` at or past the end skips the loop and gives -1, the same as no
    // match.
    for (int i = from; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

// Every text appears, in this order.
::testing::AssertionResult inOrder(const nivra_test::LogCapture& log, const QStringList& texts)
{
    // The log is copied once, so lines added while the texts are being matched don't count. Other
    // lines may lie between two matches, and a text may also occur elsewhere: only the order is
    // proved. Tests that need an exact number of occurrences use log.count() as well.
    const QStringList lines = log.lines();
    int at = 0;
    for (const QString& text : texts) {
        const int found = lineIndex(lines, text, at);
        // The failure names the first text that could not be placed. That text may still be in the
        // log, but before the match of the text ahead of it, which is why the whole log is added.
        if (found < 0)
            return ::testing::AssertionFailure() << "missing in order: " << text.toStdString() << "\n" << log.dump();
        // Searching on from the next line keeps one log line from serving two texts. A list that
        // names "Querying DSP status." twice therefore needs two such lines, the second one after
        // everything listed between them.
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

// A DSP that answers every start-up request the way `dateTime` says.
bool answerAll(const ipc::IpcMessage& request, QByteArray& payload, kova::KOVA_DATE_TIME dateTime)
{
    // The return value decides whether the request is answered at all: with true, `payload` goes
    // out as the answer, and with false the status manager hears nothing and runs into its
    // response time-out. Tests wrap this function and return false themselves for the requests
    // they want to go unanswered.
    switch (request.getId()) {
    case ipc::IPC_MSG_GET_DSP_STATUS: {
        kova::KOVA_DSP_STATUS status;
        // Zeroing the whole record first gives every field that isn't set below a fixed value, as
        // imageOf() takes the record as a whole.
        std::memset(&status, 0, sizeof(status));
        std::strcpy(status.version, "SCRIPT 2.0");
        payload = imageOf(status);
        return true;
    }
    case ipc::IPC_MSG_GET_DSP_DATE_AND_TIME:
        payload = imageOf(dateTime);
        return true;
    case ipc::IPC_MSG_SET_DSP_DATE_AND_TIME:
    case ipc::IPC_MSG_SET_DSP_CONFIG:
        // A set request is answered with its own payload, as if the DSP had taken over exactly
        // what it was sent. The clock or configuration the status manager reads back is then the
        // one it asked for.
        payload = request.getPayload();
        return true;
    case ipc::IPC_MSG_GET_DEVICE_INFO: {
        kova::KOVA_RES_GET_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        info.serialNumber = 4242;
        payload = imageOf(info);
        return true;
    }
    default:
        return false;
    }
}

// Accepted as a valid clock: the seconds are not zero and the microseconds stay below 1000000.
// Counted from 2000-01-01 UTC this is 00:00:12.5 on that day. With it the start-up goes from
// reading the clock to the device information without setting the clock.
const kova::KOVA_DATE_TIME GOOD_TIME = {12u, 500000u};

// The board simulator with `options`, a status manager with `timings` and an
// observer that hears meltra's events.
StatusManager* prepare(MeltraHarness& h, const QStringList& options, const StatusManager::Timings& timings)
{
    // The simulator has to run before the manager is created, and the observer has to be through
    // before the caller starts the manager, or early events would be missed and the event counts
    // come out too low. A null result means that one of these steps failed, so callers assert on
    // it before they use the manager. Starting the manager is left to the caller.
    if (!h.startSimulator(options))
        return nullptr;
    StatusManager* manager = h.createStatusManager(timings);
    return h.waitForObserver() ? manager : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Against the board simulator

TEST(StatusManagerSim, StartUpSequenceRunsInOrderWithTheDefaultIntervals)
{
    MeltraHarness h;
    // A file from an earlier run with a session's intervals: the start-up
    // must not send them to the DSP.
    nivra_system::CONFIGURATION earlier;
    nivra_system::setDefaultConfiguration(earlier);
    earlier.dspConfig.liveInterval = 50;
    earlier.dspConfig.trendInterval = 60;
    earlier.dspConfig.demandInterval = 900;
    // The range selection must go back to its default like the intervals, and is checked below as
    // 0xFFFF in all three places. The nominal voltage of 230 is the counterpart: it must survive,
    // which shows that the configuration sent came from the file and was not simply the default
    // one.
    earlier.dspConfig.rangeSelection[1] = 2;
    earlier.dspConfig.nominalVoltage = 230.0f;
    h.writeConfiguration(earlier);
    nivra_test::LogCapture log;
    // No time-out is expected: a slow answer (as on a loaded machine; the
    // simulator answers late on purpose) must not look lost.
    StatusManager* manager = prepare(h, {QStringLiteral("--delay-ms"), QStringLiteral("150")},
                                     MeltraHarness::patientTimings(StatusManager::Timings()));
    ASSERT_TRUE(manager);
    h.bePatient();

    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 15000)) << log.dump();

    EXPECT_TRUE(inOrder(log, {"Querying DSP status.", "DSP git detail : sim-1", "Querying DSP date/time.",
                              "DSP date/time is correct, it is now: ", "Synchronizing ARM date/time to (UTC) ",
                              "Actual ARM date/time (UTC) is now ", "Setting DSP configuration.",
                              "DSP configuration was set. Actual live data interval: 1000 msec."}));
    // On the link: status, date/time, device information, configuration.
    const QString out = QString::fromUtf8(h.simulator.output());
    // indexOf() gives the first occurrence, so a repeated request would not disturb the order. The
    // space after the number keeps a longer number that begins with the same digits from matching.
    const int status = out.indexOf(QStringLiteral("request 8 "));
    const int clock = out.indexOf(QStringLiteral("request 14 "));
    const int device = out.indexOf(QStringLiteral("request 32 "));
    const int config = out.indexOf(QStringLiteral("request 12 "));
    // Only `status` needs the test against -1. A missing later request has position -1 and so
    // breaks the chain of comparisons, because each position must be greater than the one before
    // it.
    EXPECT_TRUE(status >= 0 && status < clock && clock < device && device < config) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("request 16 ")));
    EXPECT_EQ(h.initializedSignals, 1);
    // The simulator holds back its answers by 150 ms, so a response time-out below that would show
    // up here, and as repeated requests too.
    EXPECT_EQ(manager->getTimeoutCount(), 0);

    // The DSP took (and reported back) the default intervals with the rest
    // of the stored configuration; the file holds what it reported.
    nivra_system::CONFIGURATION stored;
    nivra_system::setDefaultConfiguration(stored);
    ASSERT_TRUE(h.readConfiguration(stored));
    EXPECT_EQ(stored.dspConfig.liveInterval, 5);
    EXPECT_EQ(stored.dspConfig.trendInterval, 0u);
    EXPECT_EQ(stored.dspConfig.demandInterval, 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(uint16_t(stored.dspConfig.rangeSelection[i]), 0xFFFF);
    EXPECT_FLOAT_EQ(stored.dspConfig.nominalVoltage, 230.0f);
    EXPECT_EQ(stored.instrumentConfig.languageSelected, 0);
    // The file's stamp is compared with the real time of the test run, in either direction, with a
    // minute's allowance for a slow machine. A stamp left at the default of 2012 would be far
    // outside it.
    EXPECT_LT(qAbs(stored.backupTime.secsTo(QDateTime::currentDateTimeUtc())), 60);

    QStringList dsp;
    ASSERT_TRUE(nivra_system::VersionInfo::readVersionInfo(QStringLiteral("dsp"), dsp));
    EXPECT_EQ(dsp.value(0), QStringLiteral("DSP Firmware"));
    EXPECT_EQ(dsp.value(1), QStringLiteral("DSPSIM_1.0.0"));
    // Off the device, setting the system clock adds a record to this list. One entry therefore
    // means that the start-up set the clock exactly once.
    EXPECT_EQ(meltra::SystemClock::recordedSettings().size(), 1);
    EXPECT_TRUE(nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED) == 1; }, 20000));

    // A second start is refused.
    manager->start();
    // The 6 is the number of the state the manager is in once the DSP is initialized. Inserting or
    // reordering states changes this text, as it does the "state 2" in the texts about dropped
    // answers below.
    EXPECT_EQ(log.count(QStringLiteral("Attempt to start in wrong state: 6.")), 1);
}

// A DSP whose clock reads 0:0 has lost its time. The start-up then takes the time from the
// configuration file, sends it to the DSP, and sets the system clock from the DSP's answer, not
// from the file itself.
TEST(StatusManagerSim, InvalidDspClockIsSetFromTheBackupTime)
{
    MeltraHarness h;
    nivra_system::CONFIGURATION earlier;
    nivra_system::setDefaultConfiguration(earlier);
    // The 750 ms are there to be cut off. 10:20:30 on this day is 1433154030 in Unix seconds; less
    // the 946684800 seconds from 1970 to 2000 that leaves 486469230, the value the simulator must
    // report, with 0 as the fraction.
    earlier.backupTime = QDateTime(QDate(2015, 6, 1), QTime(10, 20, 30, 750), Qt::UTC);
    h.writeConfiguration(earlier);
    nivra_test::LogCapture log;
    // The notification delay is long enough that a loaded machine cannot
    // finish the start-up checks below after it, and no answer may look lost.
    StatusManager::Timings timings = MeltraHarness::patientTimings();
    timings.invalidTimeNotificationDelayMsec = 5000;
    StatusManager* manager = prepare(h, {QStringLiteral("--clock"), QStringLiteral("0:0")}, timings);
    ASSERT_TRUE(manager);
    h.bePatient();

    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 15000)) << log.dump();

    EXPECT_TRUE(inOrder(log, {"DSP date/time is not correct, it is now: 01-01-2000 00:00:00.000",
                              "Setting DSP date/time to (UTC) 01-06-2015 10:20:30.000", "DSP date/time was set to ",
                              "Setting DSP configuration."}));
    // The request carried the backup time in whole seconds.
    EXPECT_TRUE(h.waitForSimulator(QStringLiteral("clock set 486469230 0")));
    // The system clock follows what the DSP reported back.
    const QStringList settings = meltra::SystemClock::recordedSettings();
    // An assertion rather than an expectation, because the next line takes the first entry and
    // must not run on an empty list.
    ASSERT_EQ(settings.size(), 1);
    const qint64 unixSeconds = settings[0].section(QLatin1Char(' '), 0, 0).toLongLong();
    // The first field of a record is the time in Unix seconds. The lower bound is the backup time
    // itself, and the two seconds above it allow for the DSP's clock running on between being set
    // and being reported.
    EXPECT_GE(unixSeconds, 1433154030);
    EXPECT_LE(unixSeconds, 1433154032);
    // The GUI hears of the lost clock after the delay.
    EXPECT_EQ(h.eventCount(ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID), 0);
    EXPECT_TRUE(
        nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_DSP_DATE_TIME_IS_INVALID) == 1; }, 15000));
    EXPECT_EQ(h.eventCount(ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED), 1);
}

// A DSP that never answers takes the manager through the whole recovery: the status requests run
// out, the clock is set from the backup, the firmware is flashed, the DSP is reset and the
// sequence begins again. When the requests run out a second time, it gives up without another
// flash or reset.
TEST(StatusManagerSim, MuteDspIsReflashedResetAndFinallyGivenUp)
{
    MeltraHarness h;
    const QByteArray image = h.addFirmwareImage(QStringLiteral("dsp-fw.bin"), 4096, 3);
    nivra_test::LogCapture log;
    StatusManager* manager = prepare(h, {QStringLiteral("--silent")}, MeltraHarness::shortTimings());
    ASSERT_TRUE(manager);

    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->getState() == StatusManager::STATE_DSP_NOT_RESPONDING; }, 20000))
        << log.dump();

    // No configuration file was written for this test, so the backup time is the default,
    // 01-01-2012. The second "Querying DSP status." in the list has to come after the reboot,
    // which shows that the sequence really began again.
    EXPECT_TRUE(inOrder(log, {"Querying DSP status.",
                              "Can not finish the initialization sequence, time will be synchronized from time "
                              "backup in configuration file.",
                              "Synchronizing ARM date/time to (UTC) 01-01-2012 00:00:00.000",
                              "DSP does not respond. Will try to flash it.", "Flashing DSP firmware from file ",
                              "Reseting DSP firmware.", "Waiting for DSP firmware reboot.",
                              "Initiating startup DSP/ARM sequence again.", "Querying DSP status.",
                              "Can not finish the initialization sequence, DSP does not respond."}));
    // Six status requests before each exhaustion: the first and five repeats.
    EXPECT_EQ(log.count(QStringLiteral("Querying DSP status.")), 12);
    EXPECT_EQ(log.count(QStringLiteral("Reseting DSP firmware.")), 1);
    // The image went into the emulated flash, and the reset line was pulsed
    // and released.
    EXPECT_EQ(h.flashContent(image.size()), image);
    EXPECT_TRUE(h.waitForSimulator(QStringLiteral("reset line 1")));
    // Only the first character counts, so anything written after the digit, such as a line end,
    // makes no difference. The line has to be left at 1, the released level.
    EXPECT_EQ(h.root.readFile(QStringLiteral("/sys/class/gpio/gpio48/value")).left(1), QByteArray("1"));
    // Given up once; the clock was set from the backup at both steps.
    EXPECT_TRUE(nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED) == 2; }, 20000));
    EXPECT_EQ(h.eventCount(ipc::IPC_MSG_EVENT_DSP_NOT_RESPONDING), 1);
    // One record for each time the status requests ran out, matching the two synchronization
    // events above. Giving up must not leave the system clock unset.
    EXPECT_EQ(meltra::SystemClock::recordedSettings().size(), 2);
    EXPECT_EQ(h.initializedSignals, 0);
}

// The simulator stays mute until its reset line is pulsed, so a successful start-up proves that
// the recovery really reset the DSP. Short timings bring the time-outs of the mute phase on
// quickly, and patient ones take over as soon as the DSP has booted.
TEST(StatusManagerSim, DspThatWakesAfterTheResetIsRecovered)
{
    MeltraHarness h;
    h.addFirmwareImage(QStringLiteral("dsp-fw.bin"), 1024, 9);
    ASSERT_TRUE(h.startSimulator({QStringLiteral("--mute-until-reset")}));
    nivra_test::LogCapture log;
    StatusManager* manager = h.createStatusManager(MeltraHarness::shortTimings());

    manager->start();
    // The timings may be relaxed only after this line has appeared. Patient timings during the
    // mute phase would stretch every time-out that has to pass before the reset.
    ASSERT_TRUE(h.waitForSimulator(QStringLiteral("booted after reset"), 15000)) << log.dump();
    // Awake, the DSP's answers may be late on a loaded machine but must not
    // look lost.
    h.bePatient();
    manager->setTimings(MeltraHarness::patientTimings());
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 15000)) << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("Reseting DSP firmware.")), 1);
    EXPECT_EQ(h.initializedSignals, 1);

    // The request manager's restart: a reset, then the whole sequence again.
    ASSERT_TRUE(h.control(QStringLiteral("mute-until-reset 1")));
    // The simulator has just been made mute again, so this restart can succeed only if it resets
    // the DSP first. Merely repeating the requests would get no answer.
    manager->restartDspFirmwareAndInitialize();
    // Checked without running the event loop in between: the call itself must have left the
    // initialized state. Otherwise the last check of the test could be met by the first start-up.
    EXPECT_EQ(manager->getState(), StatusManager::STATE_GET_DSP_STATUS);
    // The signal count runs over the whole test, so 2 stands for a second completed start-up,
    // where the state alone would not tell the two apart.
    ASSERT_TRUE(nivra_test::waitFor([&] { return h.initializedSignals == 2; }, 15000)) << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("Performing DSP reset and startup sequence restart!")), 1);
    EXPECT_TRUE(manager->isDspInitialized());
}

TEST(StatusManagerSim, FactoryResetRestoresTheDefaults)
{
    MeltraHarness h;
    nivra_test::LogCapture log;
    // A late answer must not look lost: a repeated request would spoil the
    // count of configurations sent.
    StatusManager* manager = prepare(h, {}, MeltraHarness::patientTimings(StatusManager::Timings()));
    ASSERT_TRUE(manager);
    h.bePatient();
    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 15000)) << log.dump();

    // Both fields are set away from their defaults, so that the comparison with the default record
    // after the reset can't pass merely because nothing had ever changed.
    nivra_system::INSTRUMENT_CONFIG changed = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    changed.languageSelected = 1;
    changed.resetPhaseMapping = 7;
    manager->setInstrumentConfig(changed);
    h.root.writeFile(nivra::Common::SCREENSHOT_DIR + QStringLiteral("shot-1.png"), "png");
    h.root.writeFile(nivra::Common::SCREENSHOT_DIR + QStringLiteral("shot-2.png"), "png");
    h.root.writeFile(nivra::Common::CONFIG_DIR + QStringLiteral("file_index_counter.txt"), "17");
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/UTC"),
                            h.root(nivra::Common::CONFIG_DIR + QStringLiteral("localtime"))));
    // The event for this change has to arrive before the reset begins. Only then does a count of 2
    // further down belong to the reset.
    ASSERT_TRUE(nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED) == 1; }, 20000));

    manager->resetToFactory();
    // The state changes within the call. That makes the following wait meaningful: the manager has
    // left the initialized state, so isDspInitialized() is true again only when the reset has
    // finished.
    EXPECT_EQ(manager->getState(), StatusManager::STATE_RESET_TO_FACTORY);
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 15000)) << log.dump();
    EXPECT_TRUE(inOrder(log, {"Status Manager - reset to factory in progress...",
                              "Status Manager - reset to factory done."}));

    nivra_system::CONFIGURATION stored;
    nivra_system::setDefaultConfiguration(stored);
    ASSERT_TRUE(h.readConfiguration(stored));
    // The records are compared as byte images, which takes in all their fields, including any
    // added later, without naming them.
    EXPECT_EQ(imageOf(stored.instrumentConfig), imageOf(nivra_system::DEFAULT_INSTRUMENT_CONFIG));
    EXPECT_EQ(imageOf(stored.dspConfig), imageOf(kova::DEFAULT_DSP_CONFIG));
    EXPECT_EQ(stored.backupTime, kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME));
    // The screenshot directory must stay and only its files go. Both checks are needed, as a
    // directory that had been removed would list no files either.
    EXPECT_TRUE(QDir(h.root(nivra::Common::SCREENSHOT_DIR)).exists());
    EXPECT_TRUE(QDir(h.root(nivra::Common::SCREENSHOT_DIR)).entryList(QDir::Files).isEmpty());
    // The check holds whether the link was removed or replaced by a plain file. It asks only that
    // the user's time zone link is gone.
    EXPECT_FALSE(QFileInfo(h.root(nivra::Common::CONFIG_DIR + QStringLiteral("localtime"))).isSymLink());
    EXPECT_FALSE(QFile::exists(h.root(nivra::Common::CONFIG_DIR + QStringLiteral("file_index_counter.txt"))));
    ASSERT_TRUE(nivra_test::waitFor([&] { return h.eventCount(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED) == 2; }, 20000));
    // This reads the last event of any kind the observer got, so it also requires that the
    // configuration change is not followed by another event the observer hears.
    EXPECT_EQ(h.events.last().getPayload(), imageOf(nivra_system::DEFAULT_INSTRUMENT_CONFIG));
    // The DSP is not sent the default configuration.
    EXPECT_EQ(h.requestCount(ipc::IPC_MSG_SET_DSP_CONFIG), 1);
}

// ---------------------------------------------------------------------------
// Against a scripted DSP

TEST(StatusManagerScript, StrayOrShortAnswersLeaveTheTimerWatching)
{
    // An answer that doesn't fit the request in hand, by its id or by its size, must be logged and
    // dropped without stopping the response timer. If the timer were stopped, nothing would repeat
    // the clock request and the start-up would hang.
    struct Case
    {
        const char* name;
        ipc::IPC_MSG strayId;
        int straySize;
        const char* dropped;
    };
    const Case cases[] = {
        {"status answer while asking the clock", ipc::IPC_MSG_GET_DSP_STATUS, 96,
         "Answer IPC_MSG_GET_DSP_STATUS of 96 bytes dropped in state 2."},
        {"clock answer cut short", ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, 4,
         "Answer IPC_MSG_GET_DSP_DATE_AND_TIME of 4 bytes dropped in state 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeltraHarness h;
        nivra_test::LogCapture log;
        int clockRequests = 0;
        h.scriptDsp([&](const ipc::IpcMessage& request, QByteArray& payload) {
            // The counter goes up only for clock requests, since && evaluates its right side only
            // after the id has matched. The first one gets the stray answer and the second falls
            // through to answerAll(), so the expected trace is two clock requests and one
            // time-out.
            if (request.getId() == ipc::IPC_MSG_GET_DSP_DATE_AND_TIME && ++clockRequests == 1) {
                // Only the stray answer comes to the first clock request.
                ipc::IpcMessage stray(c.strayId, ipc::IPC_ORIGIN_SERVER_MELTRA);
                stray.payload() = QByteArray(c.straySize, '\0');
                // The stray goes straight to whoever asked, beside the scripted DSP's usual way of
                // answering. Returning false afterwards keeps a proper answer from following it.
                ipc::IpcServer::getInstance()->sendResponseMessage(request.getOrigin(), stray);
                return false;
            }
            return answerAll(request, payload, GOOD_TIME);
        });
        // Exactly one time-out is expected, so the scripted DSP must never
        // be late by accident on a loaded machine.
        meltra::StatusManager::Timings timings = MeltraHarness::shortTimings();
        timings.responseTimeoutMsec = 400;
        StatusManager* manager = h.createStatusManager(timings);
        manager->start();
        ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 20000)) << log.dump();
        EXPECT_EQ(log.count(QString::fromUtf8(c.dropped)), 1) << log.dump();
        EXPECT_EQ(clockRequests, 2);
        EXPECT_EQ(manager->getTimeoutCount(), 1);
        // Each round creates its own manager, so this one is dropped while the round's harness
        // still exists and before the next round begins.
        meltra::StatusManager::reset();
    }
}

// The cases sit on both sides of the limits: 1199318399 s with 999999 us is still accepted, while
// one second more, a full 1000000 us, or a clock at zero is not. The clock's state shows in
// whether the manager sends a request to set it.
TEST(StatusManagerScript, DspClockValidity)
{
    struct Case
    {
        kova::KOVA_DATE_TIME dspTime;
        bool correct;
    };
    const Case cases[] = {
        {{0u, 0u}, false},
        {{1199318400u, 0u}, false},  // 2038-01-02 00:00:00
        {{12u, 1000000u}, false},
        {{1199318399u, 999999u}, true},
        {{12u, 500000u}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dspTime.seconds << " s " << c.dspTime.microseconds << " us");
        MeltraHarness h;
        nivra_test::LogCapture log;
        h.scriptDsp([&](const ipc::IpcMessage& request, QByteArray& payload) {
            return answerAll(request, payload, c.dspTime);
        });
        StatusManager* manager = h.createStatusManager(MeltraHarness::shortTimings());
        manager->start();
        ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 20000)) << log.dump();
        // A good clock must not be touched at all, and a bad one is set exactly once, since the
        // scripted DSP confirms the request at the first attempt.
        EXPECT_EQ(h.requestCount(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME), c.correct ? 0 : 1);
        if (c.correct) {
            // The system clock took the DSP's time with its microseconds.
            const QStringList settings = meltra::SystemClock::recordedSettings();
            ASSERT_FALSE(settings.isEmpty());
            // A record starts with the Unix seconds and the microseconds. For 12 s and 500000 us
            // that is "946684812 500000 ", and the closing space makes sure the microseconds end
            // there.
            EXPECT_TRUE(settings.first().startsWith(QStringLiteral("%1 %2 ")
                                                        .arg(c.dspTime.seconds + 946684800ull)
                                                        .arg(c.dspTime.microseconds)))
                << settings.first().toStdString();
        }
        meltra::StatusManager::reset();
    }
}

TEST(StatusManagerScript, EachStateChangeIsLoggedOnce)
{
    MeltraHarness h;
    nivra_test::LogCapture log;
    // A DSP that lost its time takes the sequence through every start-up
    // state.
    h.scriptDsp([](const ipc::IpcMessage& request, QByteArray& payload) {
        return answerAll(request, payload, {0u, 0u});
    });
    StatusManager* manager = h.createStatusManager(MeltraHarness::shortTimings());
    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->isDspInitialized(); }, 20000)) << log.dump();
    const QStringList changes = {"NOT_STARTED -> GET_DSP_STATUS",          "GET_DSP_STATUS -> GET_DSP_DATE_TIME",
                                 "GET_DSP_DATE_TIME -> SET_DSP_DATE_TIME", "SET_DSP_DATE_TIME -> GET_DEVICE_INFO",
                                 "GET_DEVICE_INFO -> SET_DSP_CONFIG",      "SET_DSP_CONFIG -> DSP_INITIALIZED"};
    QStringList lines;
    for (const QString& change : changes)
        lines << QStringLiteral("Status manager state: ") + change;
    EXPECT_TRUE(inOrder(log, lines));
    // The ordered check alone would let extra or repeated changes pass. With the total equal to
    // the six listed, every logged change is one of them and occurs once.
    EXPECT_EQ(log.count(QStringLiteral("Status manager state: ")), changes.size()) << log.dump();
}

// When the system clock can't be set, the backup time in the file must keep its old value and no
// synchronization may be announced, as both would claim a time the system doesn't have.
TEST(StatusManagerScript, FailedClockSetNeitherStampsNorAnnounces)
{
    MeltraHarness h;
    // Off-device the clock is "set" by recording it; make that impossible.
    h.root.writeFile(QStringLiteral("/var/lib/nivra-sim"), "not a directory");
    nivra_test::LogCapture log;
    h.scriptDsp([&](const ipc::IpcMessage& request, QByteArray& payload) {
        // The device information never comes, so nothing after the clock
        // step writes the file.
        return request.getId() != ipc::IPC_MSG_GET_DEVICE_INFO && answerAll(request, payload, GOOD_TIME);
    });
    StatusManager* manager = h.createStatusManager(StatusManager::Timings());
    // The observer has to be listening before the start. A count of zero events further down would
    // otherwise prove nothing.
    ASSERT_TRUE(h.waitForObserver());
    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains("Could not set the system time."); }, 20000)) << log.dump();
    // The condition is never true and the result is not used: this simply keeps events running for
    // 200 ms, so that a wrongly sent announcement has time to arrive before the checks.
    nivra_test::waitFor([] { return false; }, 200);

    EXPECT_EQ(log.count(QStringLiteral("status_manager_logger"), QStringLiteral("FATAL"),
                        QStringLiteral("Could not set the system time.")), 1);
    EXPECT_FALSE(log.contains("Actual ARM date/time (UTC) is now "));
    EXPECT_EQ(h.eventCount(ipc::IPC_MSG_EVENT_DATE_TIME_WAS_SYNCHRONIZED), 0);
    nivra_system::CONFIGURATION stored;
    nivra_system::setDefaultConfiguration(stored);
    ASSERT_TRUE(h.readConfiguration(stored));
    EXPECT_EQ(stored.backupTime, kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME));
}

TEST(StatusManagerScript, ConfigurationFileAtStart)
{
    // `file` holds real content only for the bad header. "old" and "unstamped" are marks that make
    // the loop write one of the two prepared configurations. `firstStart` is the expected
    // languageSelected, which is 1 only when no file was there; a file that can't be read gives
    // the defaults with 0.
    struct Case
    {
        const char* name;
        QByteArray file; // empty: no file
        QStringList warnings;
        uint8_t firstStart;
        QDateTime backup;
    };
    nivra_system::CONFIGURATION oldBackup;
    nivra_system::setDefaultConfiguration(oldBackup);
    // One second before 2000, so just too early to be accepted as a backup time.
    oldBackup.backupTime = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // The mark by which a kept file is recognized: 3 must still be there after loading, while only
    // the unusable backup time is replaced.
    oldBackup.instrumentConfig.resetPhaseMapping = 3;
    // Saved before its first stamp: the user's set-up is kept all the same.
    nivra_system::CONFIGURATION unstamped = oldBackup;
    unstamped.backupTime = QDateTime();
    const QString path = StatusManager::statusConfigPath();
    const Case cases[] = {
        {"no file",
         QByteArray(),
         {QStringLiteral("Could not load the configuration file \"/var/lib/nivra/config.d//status-manager.config\" "
                         "for the status manager."),
          QStringLiteral("Setting default status manager configuration values.")},
         1,
         kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME)},
        {"bad header",
         QByteArray(1073, '\x11'),
         {QStringLiteral("Setting default status manager configuration values.")},
         0,
         kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME)},
        {"backup before 2000",
         QByteArray("old"),
         {QStringLiteral("Invalid date/time (UTC) found in backup: 31-12-1999 23:59:59.000"),
          QStringLiteral("Using default date/time (UTC): 01-01-2012 00:00:00.000")},
         0,
         kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME)},
        {"never stamped",
         QByteArray("unstamped"),
         {QStringLiteral("Using default date/time (UTC): 01-01-2012 00:00:00.000")},
         0,
         kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeltraHarness h;
        const bool kept = c.file == "old" || c.file == "unstamped";
        if (c.file == "old")
            h.writeConfiguration(oldBackup);
        else if (c.file == "unstamped")
            h.writeConfiguration(unstamped);
        else if (!c.file.isEmpty())
            h.root.writeFile(path, c.file);
        nivra_test::LogCapture log;
        // The DSP stays silent and no events are run between start() and the checks, so what is
        // seen comes from loading the file and not from any answer.
        h.scriptDsp([](const ipc::IpcMessage&, QByteArray&) { return false; });
        StatusManager* manager = h.createStatusManager(StatusManager::Timings());
        manager->start();
        EXPECT_TRUE(inOrder(log, c.warnings));
        const nivra_system::CONFIGURATION held = manager->getConfiguration();
        EXPECT_EQ(held.instrumentConfig.languageSelected, c.firstStart);
        EXPECT_EQ(held.backupTime, c.backup);
        if (kept) {
            // The rest of the file is used as read, and the file not rewritten.
            EXPECT_EQ(held.instrumentConfig.resetPhaseMapping, 3);
            nivra_system::CONFIGURATION stored;
            ASSERT_TRUE(h.readConfiguration(stored));
            // The default time is used in memory only. The file still holds its 1999 time or its
            // empty one, so loading alone doesn't pass off the default as a real stamp.
            EXPECT_EQ(stored.backupTime, c.file == "old" ? oldBackup.backupTime : QDateTime());
        } else {
            nivra_system::CONFIGURATION stored;
            // Without a usable file the defaults are written out during start(), so the file must
            // already exist and be readable here.
            ASSERT_TRUE(h.readConfiguration(stored));
            EXPECT_EQ(stored.instrumentConfig.languageSelected, c.firstStart);
            EXPECT_EQ(stored.backupTime, kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME));
        }
        meltra::StatusManager::reset();
    }
}

TEST(StatusManagerScript, DspConfigurationEventIsStoredAndStamped)
{
    MeltraHarness h;
    h.scriptDsp([](const ipc::IpcMessage&, QByteArray&) { return false; });
    StatusManager* manager = h.createStatusManager(StatusManager::Timings());
    manager->start();
    kova::KOVA_DSP_CONFIG changed = kova::DEFAULT_DSP_CONFIG;
    changed.trendInterval = 600;
    // Published until the status manager's subscription has arrived.
    nivra_system::CONFIGURATION stored;
    // An event published before the subscription is in place is lost, so every poll publishes it
    // again. `stored` goes back to the defaults each time, so the 600 can only come from the file
    // just read.
    ASSERT_TRUE(nivra_test::waitFor([&] {
        ipc::IpcServer::getInstance()->publishEvent(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED, changed);
        nivra_system::setDefaultConfiguration(stored);
        return h.readConfiguration(stored) && stored.dspConfig.trendInterval == 600u;
    }, 20000));
    EXPECT_LT(qAbs(stored.backupTime.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

TEST(StatusManagerScript, EmptyFirmwareDirectoryGivesUpWithoutReset)
{
    MeltraHarness h;
    // The directory exists but holds no image, which is a case of its own: here the manager gives
    // up without a reset, while in TimeoutsAddUpAcrossRequests, which adds no directory or image,
    // the sequence is expected to begin again.
    QDir().mkpath(h.root(QStringLiteral("/usr/share/priven")));
    nivra_test::LogCapture log;
    h.scriptDsp([](const ipc::IpcMessage&, QByteArray&) { return false; });
    StatusManager* manager = h.createStatusManager(MeltraHarness::shortTimings());
    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return manager->getState() == StatusManager::STATE_DSP_NOT_RESPONDING; }, 20000))
        << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("status_manager_logger"), QStringLiteral("FATAL"),
                        QStringLiteral("No DSP firmware image found in \"priven\". Can not re-flash DSP firmware to "
                                       "recover !!!")),
              1);
    EXPECT_FALSE(log.contains("Reseting DSP firmware."));

    // Given up, a time from outside goes to the system clock at once.
    const int before = meltra::SystemClock::recordedSettings().size();
    manager->setAndSynchronizeDateTime({500000000u, 250000u});
    const QStringList settings = meltra::SystemClock::recordedSettings();
    // The new record must be there as soon as the call returns, as no events are run in between.
    // 500000000 s from 2000 plus 946684800 gives the 1446684800 expected next, and the
    // microseconds are passed on unchanged.
    ASSERT_EQ(settings.size(), before + 1);
    EXPECT_TRUE(settings.last().startsWith(QStringLiteral("1446684800 250000 "))) << settings.last().toStdString();
}

TEST(StatusManagerScript, TwoImagesFlashTheFirstListed)
{
    MeltraHarness h;
    h.addFirmwareImage(QStringLiteral("a.bin"), 512, 1);
    h.addFirmwareImage(QStringLiteral("b.bin"), 512, 2);
    // An unsorted listing follows the file system, so a.bin need not come first. The test takes
    // the order from the same kind of listing instead of assuming one.
    const QFileInfoList listed = QDir(h.root(QStringLiteral("/usr/share/priven")))
                                     .entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    ASSERT_EQ(listed.size(), 2);
    nivra_test::LogCapture log;
    h.scriptDsp([](const ipc::IpcMessage&, QByteArray&) { return false; });
    StatusManager* manager = h.createStatusManager(MeltraHarness::shortTimings());
    manager->start();
    // Flashing comes before the reset, so once this line is logged the flash holds the complete
    // image and can be compared.
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains("Reseting DSP firmware."); }, 20000)) << log.dump();
    EXPECT_EQ(log.count(QStringLiteral("More than one DSP firmware binary found - 2 files")), 1);
    QFile first(listed.first().absoluteFilePath());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(h.flashContent(512), first.readAll());
}

// The time-outs are counted over the whole sequence, and an answer in between doesn't clear them.
// If it did, the device information would be asked for six times before the recovery, not twice.
TEST(StatusManagerScript, TimeoutsAddUpAcrossRequests)
{
    MeltraHarness h;
    nivra_test::LogCapture log;
    int statusRequests = 0;
    int deviceInfoBeforeRestart = -1;
    h.scriptDsp([&](const ipc::IpcMessage& request, QByteArray& payload) {
        // The increment happens for every status request, so the next condition already sees the
        // new number. Requests 1 to 3 go unanswered, the fourth is answered and lets the sequence
        // move on to the device information, and the fifth is the first one after the restart.
        if (request.getId() == ipc::IPC_MSG_GET_DSP_STATUS && ++statusRequests <= 3)
            return false;
        if (request.getId() == ipc::IPC_MSG_GET_DSP_STATUS && statusRequests == 5)
            deviceInfoBeforeRestart = h.requestCount(ipc::IPC_MSG_GET_DEVICE_INFO);
        if (request.getId() == ipc::IPC_MSG_GET_DEVICE_INFO)
            return false;
        return answerAll(request, payload, GOOD_TIME);
    });
    StatusManager* manager = h.createStatusManager(MeltraHarness::shortTimings());
    // A coarse timer fires up to 5 % early and would count answers in time.
    const QList<QTimer*> timers = manager->findChildren<QTimer*>();
    // An empty list would let the loop below pass without checking a single timer.
    ASSERT_FALSE(timers.isEmpty());
    for (const QTimer* timer : timers)
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    // Called by hand while the manager has not been started: it logs that this is unexpected, yet
    // still adds one to the count. With the 1 from here, 3 from the status and 2 from the device
    // information, the limit of 6 is reached.
    manager->processDspResponseTimeout();
    EXPECT_EQ(log.count(QStringLiteral("Not expected: response timeout in a start state.")), 1);
    manager->start();
    ASSERT_TRUE(nivra_test::waitFor([&] { return log.contains("DSP does not respond. Will try to flash it."); }, 20000))
        << log.dump();
    // One count before the start, three on the status, two on the device
    // information: the sixth started the recovery.
    ASSERT_TRUE(nivra_test::waitFor([&] { return deviceInfoBeforeRestart >= 0; }, 20000));
    // Taken at the fifth status request, so requests for device information made after the restart
    // are not included.
    EXPECT_EQ(deviceInfoBeforeRestart, 2);
}
