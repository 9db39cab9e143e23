// The real voltis program with a stand-in meltra and a client of its own
// with the GUI's identity, on the fake fuel gauge, button and LED files.

#include "voltisrig.h"

#include "session/sessionstructures.h"
#include "support/rootprocesses.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using nivra_system::BATTERY_STATUS;
using voltis_test::batteryOf;
using voltis_test::bytesOf;
using voltis_test::VoltisRig;

namespace {

const QString SHUTTING_DOWN = QStringLiteral("Shuting down the system ...");

class VoltisProcess : public ::testing::Test
{
protected:
    bool post(ipc::IPC_MSG id) { return rig.gui->postRequest(id); }

    VoltisRig rig;
};

TEST_F(VoltisProcess, ThresholdArgumentDecidesWhenTheBatteryIsTooLow)
{
    // 12 % on battery: below a threshold of 25, merely low for the default 10.
    struct Case
    {
        QStringList args;
        bool taken;
    } cases[] = {
        {{QStringLiteral("25")}, true},
        {{QStringLiteral("0")}, false},
        {{QStringLiteral("100")}, false},
        {{QStringLiteral("-5")}, false},
        {{QStringLiteral("abc")}, false},
        {{QStringLiteral("25"), QStringLiteral("1")}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        VoltisRig run;
        run.gauge("Discharging", 12, -250000);
        ASSERT_TRUE(run.start(c.args)) << label;
        ASSERT_TRUE(run.waitForLog(QStringLiteral("Battery level is"))) << label << run.log().toStdString();
        EXPECT_EQ(run.logCount(QStringLiteral("Auto-shutdown battery threshold level is 25%.")), c.taken ? 1 : 0)
            << label;
        EXPECT_EQ(run.logCount(QStringLiteral("Auto-shutdown battery threshold")), c.taken ? 1 : 0) << label;
        EXPECT_EQ(run.logCount(QStringLiteral("Battery level is very low, below shutdown threshold (25%)!")) > 0,
                  c.taken)
            << label;
        EXPECT_EQ(run.logCount(QStringLiteral("Battery level is low! (below 15%)")) > 0, !c.taken) << label;
    }
}

TEST_F(VoltisProcess, BatteryRequestsAreAnsweredWithAFreshReadingInOrder)
{
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    rig.gauge("Charging", 64, 200000);
    rig.events.clear();

    ASSERT_TRUE(post(ipc::IPC_MSG_GET_BATTERY_STATUS));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !rig.responses.isEmpty(); }, 8000));
    const ipc::IpcMessage answer = rig.responses.first();
    EXPECT_EQ(answer.getId(), ipc::IPC_MSG_GET_BATTERY_STATUS);
    EXPECT_EQ(answer.getOrigin(), ipc::IPC_ORIGIN_SERVER_VOLTIS);
    ASSERT_EQ(answer.getPayload().size(), 88);
    const BATTERY_STATUS status = batteryOf(answer);
    EXPECT_EQ(status.present, 1);
    EXPECT_EQ(status.capacityPercent, 64);
    EXPECT_EQ(status.chargeState, 0);
    EXPECT_STREQ(status.status, "Charging");
    // The same reading went out as an event first.
    ASSERT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED));
    bool published = false;
    for (const ipc::IpcMessage& event : rig.events)
        published = published || event.getPayload() == answer.getPayload();
    EXPECT_TRUE(published);

    // Three at once, then a power-down (never answered) and one more.
    rig.responses.clear();
    rig.gaugeFile("capacity", "63\n");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(post(ipc::IPC_MSG_GET_BATTERY_STATUS));
    ASSERT_TRUE(post(ipc::IPC_MSG_DO_POWER_DOWN));
    ASSERT_TRUE(post(ipc::IPC_MSG_GET_BATTERY_STATUS));
    // Answers leave in order on one socket: one for the power-down would
    // be among the first four.
    ASSERT_TRUE(nivra_test::waitFor([&] { return rig.responses.size() >= 4; }, 8000));
    ASSERT_TRUE(rig.waitForLog(SHUTTING_DOWN));
    for (const ipc::IpcMessage& response : rig.responses) {
        EXPECT_EQ(response.getId(), ipc::IPC_MSG_GET_BATTERY_STATUS);
        EXPECT_EQ(batteryOf(response).capacityPercent, 63);
    }
    EXPECT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN));
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.shutdownCalls() == QStringList{QStringLiteral("-h")}; }));
}

TEST_F(VoltisProcess, WithoutAFuelGaugeTheDefaultRecordIsServed)
{
    QDir(rig.root(QStringLiteral("/sys/class/power_supply"))).removeRecursively();
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    const BATTERY_STATUS status = batteryOf(rig.events.first());
    EXPECT_EQ(status.present, 0);
    EXPECT_EQ(status.onExternalPower, 1);
    EXPECT_EQ(status.capacityPercent, 100);
    EXPECT_EQ(status.chargeState, 4);
    EXPECT_GE(rig.logCount(QStringLiteral("Could not read value")), 27);
    // External power as far as the LEDs know; nothing is ever low.
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.led(49) == "0" && rig.led(143) == "1"; }));
    EXPECT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, 2));
    EXPECT_EQ(rig.eventCount(ipc::IPC_MSG_EVENT_BATTERY_LOW), 0);
}

TEST_F(VoltisProcess, LowBatteryIsAnnouncedAndTooLowShutsDown)
{
    rig.gauge("Discharging", 10, -250000);
    ASSERT_TRUE(rig.start({QStringLiteral("10")}));
    ASSERT_TRUE(rig.connectGui());
    // Every check while low sends the event again.
    ASSERT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_BATTERY_LOW, 2, 10000));
    EXPECT_GE(rig.logCount(QStringLiteral("Battery level is low! (below 15%)")), 2);
    EXPECT_EQ(rig.logCount(QStringLiteral("very low")), 0);
    EXPECT_TRUE(rig.shutdownCalls().isEmpty());

    rig.gaugeFile("capacity", "9\n");
    ASSERT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN, 1, 10000));
    EXPECT_GE(rig.logCount(QStringLiteral("Battery level is very low, below shutdown threshold (10%)!")), 1);
    EXPECT_TRUE(nivra_test::waitFor([&] { return !rig.shutdownCalls().isEmpty(); }));
    EXPECT_EQ(rig.shutdownCalls().first(), QStringLiteral("-h"));
    EXPECT_EQ(rig.backlightRun(), "0");
    // A shutdown that did not happen is tried again at the next check.
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.shutdownCalls().size() >= 2; }, 10000));
}

// The shutdown command runs as voltis's own child, so that it can tell who
// called it. A fake of the test's own records its parent and stays until it
// is let go: meanwhile the checks start no second one, and after it the
// next check calls it again.
TEST_F(VoltisProcess, TheShutdownCommandIsVoltisOwnChildAndRunsOneAtATime)
{
    const QString letGo = rig.root(QStringLiteral("/var/lib/shutdown.go"));
    const QString fake = rig.root(QStringLiteral("/sbin/shutdown"));
    QFile::remove(fake);
    rig.root.writeFile(QStringLiteral("/sbin/shutdown"),
                       QStringLiteral("#!/bin/sh\n"
                                      "echo \"$PPID $*\" >>'%1'\n"
                                      "n=0\n"
                                      "while [ ! -e '%2' ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done\n")
                           .arg(rig.root(QStringLiteral("/var/log/shutdown.parents")), letGo)
                           .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(fake).constData(), 0755), 0);
    const auto calls = [this] {
        return QString::fromUtf8(rig.root.readFile(QStringLiteral("/var/log/shutdown.parents")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };

    rig.gauge("Discharging", 9, -250000);
    ASSERT_TRUE(rig.start({QStringLiteral("10")}));
    ASSERT_TRUE(rig.connectGui());
    ASSERT_TRUE(nivra_test::waitFor([&] { return !calls().isEmpty(); }, 10000)) << rig.log().toStdString();
    const QString veryLow = QStringLiteral("Battery level is very low");
    const int checks = rig.logCount(veryLow);
    ASSERT_TRUE(nivra_test::waitFor([&] { return rig.logCount(veryLow) >= checks + 2; }, 10000));
    EXPECT_EQ(calls().size(), 1);

    QFile(letGo).open(QIODevice::WriteOnly);
    ASSERT_TRUE(nivra_test::waitFor([&] { return calls().size() >= 2; }, 10000));
    const std::string voltis = std::to_string(rig.voltis().pid());
    for (const QString& call : calls())
        EXPECT_EQ(call.toStdString(), voltis + " -h");
}

// voltis leaves a shutdown command that still runs at its end on purpose
// (on the instrument that command ends voltis). The rig ends it with
// voltis, before the root goes, or it would write its record into a root
// already removed. The fake records its call and stays, ignoring SIGTERM.
TEST_F(VoltisProcess, AShutdownCommandLeftRunningEndsWithTheRig)
{
    const QString fake = rig.root(QStringLiteral("/sbin/shutdown"));
    QFile::remove(fake);
    rig.root.writeFile(QStringLiteral("/sbin/shutdown"), "#!/bin/sh\n"
                                                          "trap '' TERM\n"
                                                          "echo \"$*\" >>\"$NIVRA_ROOT/var/log/shutdown.calls\"\n"
                                                          "exec sleep 600\n");
    ASSERT_EQ(::chmod(QFile::encodeName(fake).constData(), 0755), 0);
    rig.gauge("Discharging", 9, -250000);
    ASSERT_TRUE(rig.start({QStringLiteral("10")}));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !rig.shutdownCalls().isEmpty(); }, 10000)) << rig.log().toStdString();
    rig.instrument.stopAll();
    EXPECT_EQ(nivra_test::describeProcesses(nivra_test::runningBelow(rig.root.path())), "");
}

TEST_F(VoltisProcess, NothingHappensWhileChargingOrOnExternalPower)
{
    struct Case
    {
        const char* status;
        int current;
    } cases[] = {
        {"Charging", 200000}, // charging
        {"Full", 200000}, // capacity not 100 but charging current
        {"Discharging", 50000}, // on external power
    };
    for (const Case& c : cases) {
        VoltisRig run;
        run.gauge(c.status, 5, c.current);
        ASSERT_TRUE(run.start({QStringLiteral("10")})) << c.status;
        ASSERT_TRUE(run.connectGui()) << c.status;
        ASSERT_TRUE(run.waitForEvent(ipc::IPC_MSG_EVENT_BATTERY_STATUS_CHANGED, 2)) << c.status;
        EXPECT_EQ(run.eventCount(ipc::IPC_MSG_EVENT_BATTERY_LOW), 0) << c.status;
        EXPECT_EQ(run.eventCount(ipc::IPC_MSG_EVENT_POWER_DOWN), 0) << c.status;
        EXPECT_EQ(run.logCount(QStringLiteral("Battery level is")), 0) << c.status;
        EXPECT_TRUE(run.shutdownCalls().isEmpty()) << c.status;
    }
}

TEST_F(VoltisProcess, PowerDownWaitsForARunningSessionWhenAsked)
{
    // The GUI sends meltra the power-off flag just before its request;
    // meltra's configuration with the flag may reach voltis after it, or
    // (flag 0 here) not yet: the request alone starts the wait.
    struct Case
    {
        uint8_t flag;
        int stopAt; // 0: the session keeps running
        int cycles;
    } cases[] = {
        {1, 0, 9},
        {1, 3, 3}, // cycles: those certainly shown
        {0, 0, 9},
        {0, 2, 2},
    };
    for (const Case& c : cases) {
        const std::string label = "flag " + std::to_string(c.flag) + " stop at " + std::to_string(c.stopAt);
        VoltisRig run;
        run.instrumentConfig.resetPhaseMapping = c.flag;
        run.setSession(session::SESSION_STATE_ACTIVE);
        ASSERT_TRUE(run.start()) << label;
        ASSERT_TRUE(run.connectGui()) << label;
        ASSERT_TRUE(run.waitForBuffers()) << label;
        ASSERT_TRUE(run.gui->postRequest(ipc::IPC_MSG_DO_POWER_DOWN)) << label;
        if (c.stopAt) {
            ASSERT_TRUE(run.waitForLog(QStringLiteral("Waiting for the session to stop, #%1").arg(c.stopAt)));
            ASSERT_TRUE(run.publishSession(session::SESSION_STATE_DONE, SHUTTING_DOWN)) << label;
        }
        ASSERT_TRUE(run.waitForLog(SHUTTING_DOWN, 10000)) << label;
        ASSERT_TRUE(run.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN)) << label;
        ASSERT_TRUE(nivra_test::waitFor([&] { return !run.shutdownCalls().isEmpty(); })) << label;
        const QString log = run.log();
        for (int i = 1; i <= 9; ++i) {
            const bool shown = log.contains(QStringLiteral("Waiting for the session to stop, #%1").arg(i));
            if (!c.stopAt || i <= c.stopAt || i == 9) {
                EXPECT_EQ(shown, i <= c.cycles) << label << " #" << i;
            }
        }
        // The wait ends before the command, which runs once.
        EXPECT_LT(log.lastIndexOf(QStringLiteral("Waiting for the session")), log.indexOf(SHUTTING_DOWN)) << label;
        EXPECT_EQ(log.count(QStringLiteral("Switching off the backlight ...")), 1) << label;
        EXPECT_EQ(run.shutdownCalls(), QStringList{QStringLiteral("-h")}) << label;
        EXPECT_EQ(run.backlightRun(), "0") << label;
    }
}

// A battery too low during a session is a power cut ahead: nobody asked
// for the session to stop, and meltra takes it up again at its next start.
// Without the flag the shutdown does not wait; with it, it does.
TEST_F(VoltisProcess, ABatteryTooLowDuringASessionWaitsOnlyForAStopAskedFor)
{
    for (uint8_t flag : {0, 1}) {
        const std::string label = "flag " + std::to_string(flag);
        VoltisRig run;
        run.instrumentConfig.resetPhaseMapping = flag;
        run.setSession(session::SESSION_STATE_ACTIVE);
        run.gauge("Discharging", 5, -250000);
        ASSERT_TRUE(run.start({QStringLiteral("10")})) << label;
        ASSERT_TRUE(run.connectGui()) << label;
        // A check before meltra's answers are in knows of no session: the
        // shutdown that counts is the first one after both buffers hold them.
        ASSERT_TRUE(run.waitForBuffers()) << label;
        const int from = run.log().lastIndexOf(QStringLiteral("Buffered data initialized by"));
        ASSERT_TRUE(nivra_test::waitFor([&] { return run.log().indexOf(SHUTTING_DOWN, from) >= 0; }, 20000)) << label;
        const QString log = run.log();
        const int waited = log.indexOf(QStringLiteral("Waiting for the session to stop, #1"), from);
        const bool waitedFirst = waited >= 0 && waited < log.indexOf(SHUTTING_DOWN, from);
        EXPECT_EQ(waitedFirst, flag == 1) << label << "\n" << log.toStdString();
    }
}

TEST_F(VoltisProcess, ButtonWithoutSessionFlagsTheConfigurationAndShutsDown)
{
    rig.instrumentConfig.language = 42;
    rig.instrumentConfig.resetPhaseMapping = 0;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    ASSERT_TRUE(rig.waitForBuffers());
    rig.press();
    ASSERT_TRUE(rig.waitForLog(SHUTTING_DOWN));
    rig.release();
    ASSERT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN));
    ASSERT_TRUE(rig.meltra->waitForRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG));

    ASSERT_EQ(rig.meltra->requestCount(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG), 1);
    const ipc::IpcMessage sent = rig.meltra->lastRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG);
    EXPECT_EQ(sent.getOrigin(), ipc::IPC_ORIGIN_CLIENT_VOLTIS);
    nivra_system::INSTRUMENT_CONFIG expected = rig.instrumentConfig;
    expected.resetPhaseMapping = 1;
    EXPECT_EQ(sent.getPayload(), bytesOf(expected));
    EXPECT_EQ(rig.logCount(QStringLiteral("Power button was pressed!")), 1);
    EXPECT_EQ(rig.logCount(QStringLiteral("Waiting for the session")), 0);
    EXPECT_EQ(rig.backlightRun(), "0");
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.shutdownCalls() == QStringList{QStringLiteral("-h")}; }));
}

TEST_F(VoltisProcess, ButtonBeforeMeltraAnsweredSendsNoConfiguration)
{
    rig.meltra->stopAnswering(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    rig.press();
    ASSERT_TRUE(rig.waitForLog(SHUTTING_DOWN));
    rig.release();
    EXPECT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN));
    EXPECT_TRUE(nivra_test::waitFor([&] { return !rig.shutdownCalls().isEmpty(); }));
    EXPECT_GE(rig.meltra->requestCount(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG), 1);
    EXPECT_TRUE(rig.meltra->requestCount(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG) == 0);
}

TEST_F(VoltisProcess, ButtonDuringASessionOnlyAsksTheGuiAndTheLedsBlink)
{
    rig.gauge("Discharging", 80, -250000);
    rig.setSession(session::SESSION_STATE_PENDING);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("LED flashing was activated")));
    // Both lines blink together once a second.
    for (const char* levels : {"11", "00", "11"})
        ASSERT_TRUE(nivra_test::waitFor([&] { return rig.led(49) + rig.led(143) == levels; }, 8000)) << levels;

    rig.press();
    ASSERT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_WANT_POWER_DOWN));
    rig.release();
    EXPECT_TRUE(
        rig.waitForLog(QStringLiteral("Sending power down request to vantel because there is an active session.")));

    ASSERT_TRUE(rig.publishSession(session::SESSION_STATE_DONE, QStringLiteral("LED flashing was stopped")));
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.led(49) == "1" && rig.led(143) == "1"; }));
    EXPECT_EQ(rig.eventCount(ipc::IPC_MSG_EVENT_POWER_DOWN), 0);
    EXPECT_TRUE(rig.meltra->requestCount(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG) == 0);
    EXPECT_TRUE(rig.shutdownCalls().isEmpty());
    EXPECT_NE(rig.backlightRun(), "0");
    EXPECT_EQ(rig.logCount(QStringLiteral("LED flashing was activated")), 1);
}

TEST_F(VoltisProcess, LedsShowThePowerSource)
{
    ASSERT_TRUE(rig.start());
    struct Case
    {
        const char* status;
        int capacity;
        int current;
        const char* levels;
    } cases[] = {
        {"Charging", 50, 200000, "01"},
        {"Discharging", 16, -250000, "11"},
        {"Discharging", 15, -250000, "10"},
    };
    for (const Case& c : cases) {
        rig.gauge(c.status, c.capacity, c.current);
        EXPECT_TRUE(nivra_test::waitFor([&] { return rig.led(49) + rig.led(143) == c.levels; }, 8000))
            << c.capacity << " %: " << (rig.led(49) + rig.led(143)).constData();
    }
}

TEST_F(VoltisProcess, EndsOnSigtermAndRefusesASecondInstance)
{
    ASSERT_TRUE(rig.start());
    EXPECT_TRUE(rig.root.readFile(QStringLiteral("/var/lib/nivra/versions/voltis.info"))
                    .startsWith("Power Manager\nT4719_1.3\n"));
    // The same root: its endpoints are taken.
    nivra_test::ChildProcess second;
    ASSERT_TRUE(
        second.start(QStringLiteral("src/arm/voltis/voltis"), {}, {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")}));
    ASSERT_TRUE(second.waitForExit(10000));
    EXPECT_FALSE(second.crashed());
    EXPECT_NE(second.exitCode(), 0);
    const QString secondLog = QString::fromUtf8(second.output() + second.errors());
    EXPECT_TRUE(secondLog.contains(QStringLiteral("FATAL")) &&
                secondLog.contains(QStringLiteral("power_manager_logger")))
        << secondLog.toStdString();

    ASSERT_TRUE(rig.stop());
    EXPECT_FALSE(rig.voltis().crashed());
    EXPECT_EQ(rig.voltis().exitCode(), 1);
    EXPECT_TRUE(rig.log().contains(QStringLiteral("Exiting application normally.")));
    EXPECT_FALSE(rig.log().contains(QStringLiteral("will be killed")));
}

// Whether process `pid` holds `path` open.
bool holdsOpen(qint64 pid, const QString& path)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (QFile::symLinkTarget(folder + QLatin1Char('/') + entry) == path)
            return true;
    return false;
}

TEST_F(VoltisProcess, SigtermWhileTheButtonThreadWritesItsLineEndsOnceTheWriteIsDone)
{
    // The line's edge file is a pipe that is full: arming the button blocks
    // the button thread in its write until the test reads the pipe.
    const QString edge = rig.root(QStringLiteral("/sys/class/gpio/gpio2/edge"));
    QFile::remove(edge);
    ASSERT_EQ(::mkfifo(QFile::encodeName(edge).constData(), 0600), 0);
    const int pipe = ::open(QFile::encodeName(edge).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    const QByteArray block(4096, 'x');
    while (::write(pipe, block.constData(), size_t(block.size())) > 0) { }
    ASSERT_EQ(errno, EAGAIN);

    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(nivra_test::waitFor([&] { return holdsOpen(rig.voltis().pid(), edge); }, 10000));
    rig.voltis().signal(SIGTERM);
    // The thread cannot see its stop while the write blocks; it is waited
    // for, not torn out of the write.
    const bool warned = rig.waitForLog(QStringLiteral("Power button trigger thread termination error"));
    char drained[4096];
    while (::read(pipe, drained, sizeof drained) > 0) { }
    EXPECT_TRUE(warned) << rig.log().toStdString();
    const bool ended = rig.voltis().waitForExit(10000);
    ::close(pipe);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(rig.voltis().crashed()) << rig.log().toStdString();
    EXPECT_EQ(rig.voltis().exitCode(), 1);
    EXPECT_EQ(rig.logCount(QStringLiteral("Power button trigger thread termination error")), 1);
}

} // namespace
