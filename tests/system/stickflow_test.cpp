// The stick flow of the README when the programs run as scripts/run starts
// them: the root as its set-up lays it out, the simulator, meltra, voltis,
// stovik and the real vantel, and a directory plugged in with the stick
// script of sim/.
#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/usbavailableactions.h"
#include "session/filedatastorage.h"
#include "support/firmwarepackage.h"
#include "support/instrumentrig.h"
#include "support/scopedstate.h"
#include "support/storagetestsupport.h"
#include "support/testapplication.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool stickScript(const QStringList& args)
{
    return QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), args) == 0;
}

TEST(StickFlow, APluggedStickIsCheckedAndTakesTheStoredSessions)
{
    nivra_test::ensureApplication();
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.hasDeviceTree());

    // A session stored on the instrument before the programs start.
    const nivra_test::ScopedEnv room("NIVRA_DATA_FREE_BYTES", "100000000000");
    {
        storage_test::SessionSetup setup;
        session::FileDataStorage storage;
        ASSERT_TRUE(storage.create(QStringLiteral("LS.001"), setup.config, setup.dsp, setup.probes, setup.instrument));
        storage.append(storage_test::trendRecord(0));
        storage.close();
    }

    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
    ASSERT_TRUE(rig.start(QStringLiteral("voltis")));
    ASSERT_TRUE(rig.start(QStringLiteral("stovik")));
    nivra_test::ChildProcess& stovik = rig.program(QStringLiteral("stovik"));
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("Watching /dev for new devices."), 10000))
        << stovik.output().constData();
    ASSERT_TRUE(rig.start(QStringLiteral("vantel"), {},
                          {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                           QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")}));

    // A client of stovik where the remote side of brisko would be (brisko
    // is not started here).
    ipc::IpcClient client(true);
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;
    client.connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE,
                           ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK).c_str());
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE})
        client.subscribe(id);
    QObject::connect(&client, &ipc::IpcClient::eventPublished, [&](const ipc::IpcMessage& m) { events << m; });
    QObject::connect(&client, &ipc::IpcClient::responseReceived, [&](const ipc::IpcMessage& m) { responses << m; });
    // An answer proves that the subscriptions have reached stovik too; a
    // copy without a stick publishes nothing.
    ASSERT_TRUE(client.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !responses.isEmpty(); }, 30000)) << stovik.output().constData();
    responses.clear();

    // The stick: a firmware package and a file of its own.
    const QString stick = rig.root()(QStringLiteral("/stick"));
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(stick, "2.0"));
    rig.root().writeFile(QStringLiteral("/stick/notes.txt"), "mine");
    ASSERT_TRUE(stickScript({QStringLiteral("plug"), stick}));

    ASSERT_TRUE(nivra_test::waitFor([&] { return !events.isEmpty(); }, 60000)) << stovik.output().constData();
    ASSERT_EQ(events.first().getId(), ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)
        << rig.root().readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")).constData();
    ipc::USB_AVAILABLE_ACTIONS actions{};
    ASSERT_TRUE(events.first().readRecord(actions));
    EXPECT_EQ(actions.sessionsAvailable, 1);
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_OK);
    EXPECT_STREQ(actions.fwInfo.newVersion, "2.0");
    // The root holds the installed firmware's version, older than the
    // package's: the stick offers its update.
    EXPECT_STREQ(actions.fwInfo.currentVersion, "1.0") << stovik.output().constData();
    EXPECT_EQ(actions.newFirmwareFound, 1) << stovik.output().constData();
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            return rig.root()
                .readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls"))
                .endsWith("mount /dev/sda1 /update ro ok\numount /update ok\n");
        },
        10000));

    // The stored session goes onto the stick, through vantel's lock.
    QByteArray names;
    {
        QDataStream out(&names, QIODevice::WriteOnly);
        out << QStringList{QStringLiteral("LS.001")};
    }
    ipc::IpcMessage copy(ipc::IPC_MSG_COPY_SESSIONS, ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    copy.payload() = names;
    ASSERT_TRUE(client.sendRequestAsZmqMessage(copy));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !responses.isEmpty(); }, 60000)) << stovik.output().constData();
    ipc::DEFAULT_RESPONSE answer{0xFFFF};
    ASSERT_TRUE(responses.first().readRecord(answer));
    EXPECT_EQ(answer.status, 0) << stovik.output().constData();
    // Beside the packages' directory's zip files, one directory: the
    // instrument's serial number.
    const QStringList serials = QDir(stick + QStringLiteral("/Tarvo4719")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(serials.size(), 1) << serials.join(QLatin1Char(' ')).toStdString();
    const QString exported =
        stick + QStringLiteral("/Tarvo4719/") + serials.first() + QStringLiteral("/sessions/LS.001.qmx");
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), QByteArray::fromHex("0BBA"));
    EXPECT_EQ(rig.root().readFile(QStringLiteral("/stick/notes.txt")), QByteArray("mine"));

    EXPECT_TRUE(stickScript({QStringLiteral("pull")}));
    EXPECT_FALSE(QFileInfo(rig.root()(QStringLiteral("/update"))).isSymLink());

    // Most sticks carry no firmware folder: nothing to install, no failure.
    events.clear();
    const QString plain = rig.root()(QStringLiteral("/plain"));
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(stickScript({QStringLiteral("plug"), plain}));
    ASSERT_TRUE(nivra_test::waitFor([&] { return !events.isEmpty(); }, 60000)) << stovik.output().constData();
    ASSERT_TRUE(events.first().readRecord(actions));
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_NO_MODEL_DIRECTORY);
    EXPECT_FALSE(stovik.output().contains("Failed to retrieve directory entries")) << stovik.output().constData();
    EXPECT_TRUE(stickScript({QStringLiteral("pull")}));
}

} // namespace
