// The commands that drive the GUI and the touch panel test, against the
// stand-in vantel (the real GUI's side is tested with the GUI).
#include "remotesession.h"

#include "brisko/remote/nivraremoteprotocol.h"
#include "hal/nivra/hwabstractionlayer.h"
#include "ipc/emulateevent.h"
#include "kova/kovastructures.h"
#include "setup-root/fakesysfs.h"
#include "support/hardwarelayerend.h"
#include "support/logcapture.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using brisko_test::RemoteSession;

namespace {

class GuiCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path()));
        vantel.reset(new nivra_test::VantelStandIn);
        // Status 0 means the GUI took the event. A later answerStatus() or silence() for the same
        // message replaces it.
        for (ipc::IPC_MSG id : {ipc::IPC_MSG_EMULATE_KEY, ipc::IPC_MSG_EMULATE_TOUCH, ipc::IPC_MSG_EMULATE_MESSAGE_BOX,
                                ipc::IPC_MSG_MAKE_SCREEN_SHOT})
            vantel->answerStatus(id, 0);
        vantel->serveTouchCalibration();
        session.reset(new RemoteSession);
    }

    // The key events the GUI got since the last call: type and key.
    std::vector<std::pair<int, uint32_t>> takeKeys()
    {
        std::vector<std::pair<int, uint32_t>> keys;
        const QList<ipc::IpcMessage>& requests = vantel->service().requests();
        for (; seen < requests.size(); ++seen) {
            ipc::EMULATE_KEY_EVENT event;
            if (requests[seen].getId() == ipc::IPC_MSG_EMULATE_KEY && requests[seen].readRecord(event)) {
                EXPECT_EQ(event.modifiers, 0u);
                keys.emplace_back(event.type, event.key);
            }
        }
        return keys;
    }

    nivra_test::TempRoot root;
    const nivra_test::HardwareLayerEnd layerEnd;
    nivra_test::LogCapture log;
    std::unique_ptr<nivra_test::VantelStandIn> vantel;
    std::unique_ptr<RemoteSession> session;
    int seen = 0;
};

TEST_F(GuiCommands, KeysByNameAndRaw)
{
    using Keys = std::vector<std::pair<int, uint32_t>>;
    // The types are Qt's event numbers, 6 for a key press and 7 for a release, and the keys are
    // Qt's key codes. EK sends both events, while EK3 sends the one it is given: 16777264 is
    // 0x01000030, the same key as F1.
    const struct
    {
        const char* request;
        const char* reply;
        Keys keys;
    } cases[] = {
        {"EK f1", "2\r", {}},
        {"EK LEFT", "2\r", {}},
        {"EK F1", "0\r", {{6, 0x01000030u}, {7, 0x01000030u}}},
        {"EK SAVE", "0\r", {{6, 0x01000005u}, {7, 0x01000005u}}},
        {"EK RETURN", "0\r", {{6, 0x01000004u}, {7, 0x01000004u}}},
        {"EK MEMORY", "0\r", {{6, 0x01000037u}, {7, 0x01000037u}}},
        {"EK BRIGHTNESS", "0\r", {{6, 0x01000038u}, {7, 0x01000038u}}},
        {"EK3 6,16777264,0", "0\r", {{6, 0x01000030u}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session->ask(c.request), c.reply) << c.request;
        // Checked for the refused names too: "f1" fails because case counts, and no event may
        // reach the GUI.
        EXPECT_EQ(takeKeys(), c.keys) << c.request;
    }
    // A press the GUI refuses is not released.
    vantel->answerStatus(ipc::IPC_MSG_EMULATE_KEY, 1);
    EXPECT_EQ(session->ask("EK F2"), "2\r");
    EXPECT_EQ(takeKeys(), (Keys{{6, 0x01000031u}}));
    // The GUI still refuses keys here, and EK3 passes that on as EK does.
    EXPECT_EQ(session->ask("EK3 6,16777264,33554432"), "2\r");
}

// The key names of EK as the remote commands' page lists them: the first
// column of its table of names and keys.
QStringList pageKeyNames()
{
    QFile page(QStringLiteral(NIVRA_SOURCE_DIR "/docs/remote-commands.md"));
    // An empty list makes the test fail at its comparison, so a page that has moved cannot go
    // unnoticed.
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    // The whole line must match, so a change to this heading in the page has to be made here as
    // well.
    const int header = lines.indexOf(QStringLiteral("| name | key |"));
    QStringList names;
    if (header < 0)
        return names;
    const QRegularExpression name(QStringLiteral("`([^`]+)`"));
    // Two lines on, past the heading and the row of dashes. The table ends at the first line
    // without a leading bar.
    for (int i = header + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        // The row starts with a bar, so part 0 is empty and part 1 is the first column. One cell
        // may hold several names, each in its own backticks.
        auto match = name.globalMatch(lines[i].section(QLatin1Char('|'), 1, 1));
        while (match.hasNext())
            names << match.next().captured(1);
    }
    return names;
}

// The remote commands' page names every key name EK takes, and each name
// there presses and releases a key of its own.
TEST_F(GuiCommands, TheDocsNameEveryKeyEkTakes)
{
    QStringList listed = pageKeyNames();
    listed.sort();
    // Only the page's names are sorted here, so keyNames() must already return its own in that
    // order. Joined as text, both lists can be read in full when they differ.
    EXPECT_EQ(remote::NivraRemoteProtocol::keyNames().join(QLatin1Char(' ')).toStdString(),
              listed.join(QLatin1Char(' ')).toStdString());
    QSet<uint32_t> pressed;
    for (const QString& name : qAsConst(listed)) {
        EXPECT_EQ(session->ask("EK " + name.toLatin1()), "0\r") << name.toStdString();
        const auto keys = takeKeys();
        ASSERT_EQ(2u, keys.size()) << name.toStdString();
        // Two names for one key would add one entry, and the sizes compared at the end would
        // differ.
        pressed << keys[0].second;
    }
    EXPECT_EQ(listed.size(), pressed.size());
}

TEST_F(GuiCommands, TouchMessageBoxAndScreenshot)
{
    EXPECT_EQ(session->ask("EM 10,20"), "0\r");
    // Nothing was sent before EM, so the list holds just its two events: type 2, Qt's mouse press,
    // and then type 3, the release, at the same place.
    const QList<ipc::IpcMessage>& requests = vantel->service().requests();
    ASSERT_EQ(requests.size(), 2);
    int16_t types[2];
    for (int i = 0; i < 2; ++i) {
        ipc::EMULATE_TOUCH_EVENT touch;
        ASSERT_TRUE(requests[i].readRecord(touch));
        types[i] = touch.type;
        EXPECT_EQ(touch.x, 10);
        EXPECT_EQ(touch.y, 20);
        EXPECT_EQ(touch.modifiers, 0u);
    }
    EXPECT_EQ(types[0], 2);
    EXPECT_EQ(types[1], 3);
    // No widget there: no release.
    vantel->answerStatus(ipc::IPC_MSG_EMULATE_TOUCH, 1);
    EXPECT_EQ(session->ask("EM -5,900"), "2\r");
    // Two events from the first EM and one press from this one. The odd coordinates were sent on,
    // and it was the GUI's answer that failed the command.
    EXPECT_EQ(vantel->requestCount(ipc::IPC_MSG_EMULATE_TOUCH), 3);

    EXPECT_EQ(session->ask("MSGBOX MESSAGE_BATTERY_LOW"), "0\r");
    qint32 id = -1;
    ASSERT_TRUE(vantel->service().lastRequest(ipc::IPC_MSG_EMULATE_MESSAGE_BOX).readRecord(id));
    // The GUI gets the message's number, not its name.
    EXPECT_EQ(id, 56);
    EXPECT_EQ(session->ask("MSGBOX MESSAGE_MEAS_CONFIG_DURING_ACTIVE_SESSION"), "0\r");
    ASSERT_TRUE(vantel->service().lastRequest(ipc::IPC_MSG_EMULATE_MESSAGE_BOX).readRecord(id));
    // Number 0 is a real message, so a lookup must not use 0 to mean an unknown name.
    EXPECT_EQ(id, 0);
    // The catalogue spells it without the S.
    EXPECT_EQ(session->ask("MSGBOX MESSAGE_INSTRUMENT_CONFIG_AUX_GAIN_TOO_LOW"), "2\r");
    EXPECT_EQ(session->ask("MSGBOX MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_LOW"), "0\r");
    ASSERT_TRUE(vantel->service().lastRequest(ipc::IPC_MSG_EMULATE_MESSAGE_BOX).readRecord(id));
    EXPECT_EQ(id, 12);
    // Four names were asked for, but the one not in the catalogue never reached the GUI.
    EXPECT_EQ(vantel->requestCount(ipc::IPC_MSG_EMULATE_MESSAGE_BOX), 3);

    EXPECT_EQ(session->ask("MSCREEN"), "0\r");
    EXPECT_EQ(vantel->requestCount(ipc::IPC_MSG_MAKE_SCREEN_SHOT), 1);
    EXPECT_EQ(session->ask("QSCREEN"), "2\r");
    // QSCREEN fails without asking the GUI for the picture.
    EXPECT_EQ(vantel->requestCount(ipc::IPC_MSG_GET_SCREEN_SHOT), 0);
}

TEST_F(GuiCommands, BeepAnswersAfterTheLongBeep)
{
    // The layer sends its own set-up tone once when it is made.
    hal::HwAbstractionLayer::getInstance();
    // Emptied once the layer exists, so that its own tone is not in the text compared below.
    root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
    EXPECT_EQ(session->ask("BEEP"), "0\r");
    // Read at once, with no waiting: all three writes must be done by the time the reply is out.
    EXPECT_EQ(root.readFile(QStringLiteral("/dev/mldalm")), "40086d00 01000000d0070000\n40016d01 01\n40016d01 00\n");
}

TEST_F(GuiCommands, SilentGuiFailsMessageBoxAndScreenshot)
{
    // Takes back the answer given in SetUp, so each of the two commands waits until its time runs
    // out and logs that once.
    vantel->silence(ipc::IPC_MSG_EMULATE_MESSAGE_BOX);
    vantel->silence(ipc::IPC_MSG_MAKE_SCREEN_SHOT);
    EXPECT_EQ(session->ask("MSGBOX MESSAGE_BATTERY_LOW"), "2\r");
    EXPECT_EQ(session->ask("MSCREEN"), "2\r");
    EXPECT_EQ(log.count("ipc_client_logger", "WARN", "Synchronous response timeout for request"), 2) << log.dump();
}

TEST_F(GuiCommands, TouchPanelTestFollowsTheGui)
{
    EXPECT_EQ(session->ask("QTP"), "2\r");
    EXPECT_EQ(session->ask("LTPCM"), "2\r");
    // QTP and LTPCM log the same line when no test runs, hence two.
    EXPECT_EQ(log.count("remote_logger", "INFO", "ETPCM test is NOT running ... "), 2);
    EXPECT_EQ(session->ask("ETPCM"), "0\r0\r");
    EXPECT_TRUE(vantel->isCalibrating());
    EXPECT_EQ(session->ask("ETPCM"), "2\r");
    EXPECT_TRUE(log.contains("ETPCM test is running ... "));
    // The second ETPCM was refused by brisko itself, and the GUI was not asked again.
    EXPECT_EQ(vantel->requestCount(ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION), 1);
    // What the GUI gives until it has calibration values.
    EXPECT_EQ(session->ask("QTP"), "0\r-1,-1,-1,-1\r");
    vantel->setCalibrationText(QStringLiteral("12,34,56,78"));
    EXPECT_EQ(session->ask("QTP"), "0\r12,34,56,78\r");
    EXPECT_EQ(session->ask("LTPCM"), "0\r0\r");
    EXPECT_FALSE(vantel->isCalibrating());
    EXPECT_EQ(session->ask("LTPCM"), "2\r");

    // The user already left the calibration: data 1, and the test is over.
    EXPECT_EQ(session->ask("ETPCM"), "0\r0\r");
    vantel->setCalibrating(false);
    EXPECT_EQ(session->ask("LTPCM"), "0\r1\r");
    EXPECT_EQ(session->ask("QTP"), "2\r");

    // The GUI shows its calibration from its own menu: not ours to stop.
    vantel->setCalibrating(true);
    EXPECT_EQ(session->ask("ETPCM"), "2\r");
    // The refused ETPCM must not count as a running test, even though the GUI is showing a
    // calibration.
    EXPECT_EQ(session->ask("QTP"), "2\r");
}

TEST_F(GuiCommands, TouchPanelTestOutlivesTheSession)
{
    // ID needs the serial number from meltra and the version from the platform record, so this
    // test supplies both.
    nivra_test::ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    kova::KOVA_RES_GET_DEVICE_INFO info = {};
    info.serialNumber = 17;
    meltra.answer(ipc::IPC_MSG_GET_DEVICE_INFO, info);
    root.writeFile(QStringLiteral("/var/lib/nivra/versions/platform.info"), "Firmware\n3.0\nd\nc\nx\n");

    EXPECT_EQ(session->ask("ETPCM"), "0\r0\r");
    session->line().write("EXIT 0\r");
    ASSERT_TRUE(session->waitForEnd());
    // The new session is built before reset() deletes the old one, so the old one must have ended
    // first.
    session.reset(new RemoteSession("ID\r"));
    EXPECT_EQ(session->line().readUntil("17\r"), "0\rTARVO 4719,V3.0,17\r");
    // The running test belongs to the process: the new session may not start another, but can
    // query this one and leave it.
    EXPECT_EQ(session->ask("ETPCM"), "2\r");
    EXPECT_EQ(session->ask("QTP"), "0\r-1,-1,-1,-1\r");
    // Also clears the flag for the tests that follow in this process.
    EXPECT_EQ(session->ask("LTPCM"), "0\r0\r");
}

TEST_F(GuiCommands, SilentCalibrationKeepsTheFlag)
{
    EXPECT_EQ(session->ask("ETPCM"), "0\r0\r");
    vantel->silence(ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION);
    EXPECT_EQ(session->ask("LTPCM"), "2\r");
    // Without the GUI's answer, LTPCM cannot know that the calibration has stopped, so the test
    // still counts as running.
    EXPECT_EQ(session->ask("ETPCM"), "2\r");

    // Once the GUI answers again the test can be left; the flag is the
    // process's, and the next session starts without a test running.
    vantel->serveTouchCalibration();
    EXPECT_EQ(session->ask("LTPCM"), "0\r0\r");
}

} // namespace
