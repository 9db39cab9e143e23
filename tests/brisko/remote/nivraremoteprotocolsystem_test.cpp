// The commands for identity, clock, system control, firmware and battery,
// against stand-ins of meltra and vantel, the real stick and power services
// and the stand-ins of the system tools.
#include "remotesession.h"

#include "kova/kovastructures.h"
#include "records/batterystatus.h"
#include "setup-root/fakesysfs.h"
#include "support/firmwarepackage.h"
#include "support/instrumentrig.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>

using brisko_test::recordedCalls;
using brisko_test::RemoteSession;
using nivra_test::waitFor;

namespace {

class SystemCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        brisko_test::installSimTools(root.path());
        meltra.reset(new nivra_test::ServiceStandIn(ipc::IPC_ORIGIN_SERVER_MELTRA));
        session.reset(new RemoteSession);
    }

    QStringList calls(const char* tool) const { return recordedCalls(root.path(), QString::fromLatin1(tool)); }
    void setExit(const char* tool, int code) const
    {
        root.writeFile(QStringLiteral("/var/lib/sim-bin/%1.exit").arg(QLatin1String(tool)), QByteArray::number(code));
    }

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    std::unique_ptr<RemoteSession> session;
};

TEST_F(SystemCommands, SetDateTimeAcceptsOnlyItsRange)
{
    meltra->answer(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, kova::KOVA_DATE_TIME{0, 0});
    meltra->answer(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, kova::KOVA_DATE_TIME{0, 0});
    const struct
    {
        const char* text;
        const char* reply;
        uint32_t seconds; // since 2000, when sent
    } cases[] = {
        {"2000-01-02 00:00:00", "1\r", 0},
        {"2000-01-02 00:00:01", "0\r", 86401},
        {"2037-12-31 23:59:59", "0\r", 2145916799u - kova::KOVA_EPOCH_UNIX_SECONDS},
        {"2038-01-01 00:00:00", "1\r", 0},
        {"2016-02-29T15:44:33", "1\r", 0},
        {"2016-02-29 15:44:33.120", "1\r", 0},
        {"yesterday", "1\r", 0},
        {"2016-2-29 15:44:33", "1\r", 0},
        // An hour that the instrument's own clock skips is still a UTC time.
        {"2016-03-27 02:30:00", "0\r", 512361000u},
    };
    const nivra_test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    int sent = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(session->ask(QByteArray("SDT ") + c.text), c.reply) << c.text;
        if (c.seconds == 0)
            continue;
        ++sent;
        ASSERT_EQ(meltra->requestCount(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME), sent);
        ASSERT_EQ(meltra->requestCount(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME), sent);
        for (ipc::IPC_MSG id : {ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME}) {
            kova::KOVA_DATE_TIME time;
            ASSERT_TRUE(meltra->lastRequest(id).readRecord(time));
            EXPECT_EQ(time.seconds, c.seconds) << c.text;
            EXPECT_EQ(time.microseconds, 0u);
        }
    }
    EXPECT_EQ(meltra->requests().size(), 2 * sent);
}

TEST_F(SystemCommands, IdentityNeedsAFiveLinePlatformRecord)
{
    kova::KOVA_RES_GET_DEVICE_INFO info = {};
    info.serialNumber = 3000000000u;
    meltra->answer(ipc::IPC_MSG_GET_DEVICE_INFO, info);
    root.writeFile(QStringLiteral("/var/lib/nivra/versions/platform.info"), "Firmware\n1.2.3\n2016-03-01\nabc\nx\n");
    EXPECT_EQ(session->ask("ID"), "0\rTARVO 4719,V1.2.3,3000000000\r");
    root.writeFile(QStringLiteral("/var/lib/nivra/versions/platform.info"), "Firmware\n1.2.3\n2016-03-01\nabc\n");
    EXPECT_EQ(session->ask("ID"), "2\r");
    EXPECT_EQ(log.count("remote_logger", "ERROR", "Version info list for platform is invalid"), 1) << log.dump();
}

TEST_F(SystemCommands, ResetsArePostedAndARequestDuringAWaitFollowsItsReply)
{
    nivra_test::VantelStandIn vantel;
    EXPECT_EQ(session->ask("RESET"), "0\r");
    EXPECT_EQ(session->ask("RI"), "0\r");
    EXPECT_TRUE(vantel.waitForRequest(ipc::IPC_MSG_RESET_STATE));
    EXPECT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_RESET_STATE));
    EXPECT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_RESET_TO_FACTORY));
    EXPECT_TRUE(log.contains("Reset instrument state request sent successfully. "));
    EXPECT_TRUE(log.contains("Reset instrument to factory request sent successfully."));

    // meltra does not answer the clock: DS, sent while QDT waits, is
    // answered after QDT's failure.
    session->line().write("QDT\r");
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_DSP_DATE_AND_TIME));
    EXPECT_EQ(session->ask("DS"), "2\r0\rDummy Command\r");
    EXPECT_TRUE(log.contains("Data : Dummy Command"));
}

TEST_F(SystemCommands, SystemCallGivesTheOutput)
{
    EXPECT_EQ(session->ask("SYSCALL echo hi"), "0\rhi\n\r");
    EXPECT_EQ(session->ask("SYSCALL printf ERROR"), "2\r");
    EXPECT_EQ(session->ask("SYSCALL /no/such/program"), "2\r");
}

TEST_F(SystemCommands, ShutdownRunsASecondAfterItsReplyAndOnlyTheLastOne)
{
    EXPECT_EQ(session->ask("SHUTDOWN"), "0\r");
    EXPECT_TRUE(calls("shutdown").isEmpty());
    ASSERT_TRUE(waitFor([&] { return !calls("shutdown").isEmpty(); }, 10000));
    EXPECT_EQ(calls("shutdown"), QStringList{"-h"});

    // Both in one delivery, so that the second surely comes within the
    // first one's second.
    EXPECT_EQ(session->ask("SHUTDOWN\rREBOOT"), "0\r0\r");
    ASSERT_TRUE(waitFor([&] { return calls("shutdown").size() > 1; }, 10000));
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(calls("shutdown"), (QStringList{"-h", "-r"}));

    // The session ends before the command is due: it never runs.
    session->line().write("SHUTDOWN\rEXIT 0\r");
    EXPECT_EQ(session->line().read(4), "0\r0\r");
    ASSERT_TRUE(session->waitForEnd());
    waitFor([] { return false; }, 2000);
    EXPECT_EQ(calls("shutdown").size(), 2);
}

TEST_F(SystemCommands, BatteryCalibrationStepsAndTheirFailures)
{
    const QString rmmod = root("/sbin/rmmod") + " bq27x00_battery";
    // All three run; the tool's output goes to its log.
    EXPECT_EQ(session->ask("CBAT"), "0\r");
    EXPECT_EQ(calls("rmmod"), QStringList{"bq27x00_battery"});
    EXPECT_EQ(calls("bq-flash"), QStringList{root("/usr/share/bq-flash/bq27425-G1_v2.02_Image.dffs")});
    EXPECT_EQ(calls("modprobe"), QStringList{"bq27x00_battery"});
    EXPECT_TRUE(root.readFile("/var/lib/nivra/log/bq-flash.log").startsWith("bq-flash (stand-in): programming"));

    // Programming fails: the driver is loaded again all the same.
    setExit("bq-flash", 3);
    EXPECT_EQ(session->ask("CBAT"), "2\r");
    EXPECT_EQ(calls("modprobe").size(), 2);
    EXPECT_TRUE(root.readFile("/var/lib/nivra/log/bq-flash.log").contains("failed with 3"));
    EXPECT_TRUE(log.contains(", returned status = 768")) << log.dump();

    // The driver cannot be unloaded: nothing else runs.
    setExit("rmmod", 1);
    EXPECT_EQ(session->ask("CBAT"), "2\r");
    EXPECT_EQ(calls("bq-flash").size(), 2);
    EXPECT_EQ(calls("modprobe").size(), 2);
    EXPECT_EQ(log.count("remote_logger", "ERROR", "Failed to execute '" + rmmod + "', returned status = 256"), 1)
        << log.dump();
}

// The stick service answers the firmware commands. Each is asked until its
// answer comes: the service answers "busy" (1) while a job on the stick,
// such as the one a plugged stick starts, still winds down.
TEST(Firmware, TheStickServiceAnswers)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.hasDeviceTree());
    const nivra_test::TempRoot& root = rig.root();
    root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
    root.writeFile(QStringLiteral("/var/log/.keep"), QByteArray());
    // READMEs of two lines, the installed one saved on Windows, printed by
    // the package's script with cat: each version is its first line, without
    // its line end.
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\r\nbuild 3\r\n");
    ASSERT_TRUE(rig.start(QStringLiteral("stovik")));
    nivra_test::ChildProcess& stovik = rig.program(QStringLiteral("stovik"));
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("Watching /dev for new devices."), 30000))
        << stovik.output().constData();
    RemoteSession session;

    // No stick: no texts, and the status says why.
    EXPECT_EQ(session.askUntil("QFW", "0\r,,3\r", 30000), "0\r,,3\r") << stovik.output().constData();
    // A refusal is passed on, not judged; a long version reaches the
    // service cut to 63 characters.
    EXPECT_EQ(session.askUntil("INSTFW " + QByteArray(70, 'v'), "0\r3\r", 30000), "0\r3\r")
        << stovik.output().constData();
    EXPECT_TRUE(stovik.output().contains("Requested FW= " + QByteArray(63, 'v') + '\n')) << stovik.output().constData();

    // Beside it a package whose version script was saved on Windows and
    // cannot run: it is skipped, and the installed version is still read.
    std::vector<nivra_test::PackageMember> windows = nivra_test::firmwarePackageMembers("3.0");
    for (nivra_test::PackageMember& member : windows)
        member.content.replace("\n", "\r\n");
    nivra_test::makeFirmwarePackageOf(root("/stick"), "3.0", windows);
    nivra_test::makeFirmwarePackageOf(root("/stick"), "2.0", nivra_test::firmwarePackageMembers("2.0\nbuild 7"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), root("/stick")}),
        0);
    // Each mount of the stick and its outcome, as the stand-in records them,
    // for a failure to say why the stick was not read.
    const auto mounts = [&] { return root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")); };
    EXPECT_EQ(session.askUntil("QFW", "0\r1.5,2.0,0\r", 60000), "0\r1.5,2.0,0\r")
        << stovik.output().constData() << "mounts:\n"
        << mounts().constData();
    EXPECT_TRUE(stovik.output().contains("/var/lib/nivra/4719_firmware/update/checkversion.sh cannot be run: "))
        << stovik.output().constData();
    EXPECT_EQ(session.askUntil("INSTFW 2.0", "0\r9\r", 60000), "0\r9\r") << stovik.output().constData() << "mounts:\n"
                                                                         << mounts().constData();
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/log/prepare.calls")).isEmpty());
}

TEST(BatteryQuery, ThePowerServiceAnswers)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.hasDeviceTree());
    const QString gauge = QStringLiteral("/sys/class/power_supply/bq27425-0/");
    rig.root().writeFile(gauge + "capacity", "87\n");
    rig.root().writeFile(gauge + "temp", "251\n");
    rig.root().writeFile(gauge + "voltage_now", "3900000\n");
    rig.root().writeFile(gauge + "current_now", "-150000\n");
    ASSERT_TRUE(rig.start(QStringLiteral("voltis")));
    RemoteSession session;
    EXPECT_EQ(session.askUntil("QBAT", "0\r87,251,3900000,-150000\r", 20000), "0\r87,251,3900000,-150000\r")
        << rig.program(QStringLiteral("voltis")).output().constData();
}

} // namespace
