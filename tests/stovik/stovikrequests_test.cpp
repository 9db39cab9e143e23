// The real stovik program answering requests and reporting sticks: stand-ins
// for meltra and vantel in the test process, sticks plugged with the stick
// script of sim/, and a client of stovik as the GUI's.
#include "ipc/copystatus.h"
#include "ipc/defaultresponse.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/usbavailableactions.h"
#include "kova/kovastructures.h"
#include "nivra/logging.h"
#include "session/sessionspace.h"
#include "support/childprocess.h"
#include "support/firmwarepackage.h"
#include "support/largesession.h"
#include "support/rootprocesses.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <signal.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

const QString STOVIK = QStringLiteral("src/arm/stovik/stovik");
const QString READY = QStringLiteral("Watching /dev for new devices.");

class StovikRequests : public testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(QDir().mkpath(root("/dev")));
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        root.writeFile(QStringLiteral("/update/.keep"), QByteArray());
        meltra = std::make_unique<nivra_test::ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
        vantel = std::make_unique<nivra_test::VantelStandIn>();
        ASSERT_NO_FATAL_FAILURE(startStovik());
        gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_STOVIK).c_str(),
                            ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK).c_str());
        for (ipc::IPC_MSG id : {ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED, ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS,
                                ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE})
            gui.subscribe(id);
        QObject::connect(&gui, &ipc::IpcClient::eventPublished, [this](const ipc::IpcMessage& m) { events << m; });
        QObject::connect(&gui, &ipc::IpcClient::responseReceived, [this](const ipc::IpcMessage& m) { responses << m; });
        // The subscriptions reach stovik's publisher a little later: a
        // request answered proves the connection is up.
        ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
        ASSERT_TRUE(waitForResponses(1, 30000)) << log();
        // The copy answers before its thread has ended, and a stick that
        // comes until then is dropped as one plugged during a copy: each
        // test starts with no job in stovik.
        ASSERT_TRUE(nivra_test::waitFor([&] { return !runsAJob(); }, 30000))
            << nivra_test::describeThreads(stovik.pid()) << log();
        responses.clear();
        beepBase = beepStarts();
    }

    // Whether a job of stovik's (a copy, a stick's check, an installation)
    // still has its thread: Qt names the threads it starts after their
    // class, and the jobs run in plain QThreads.
    bool runsAJob() const
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(stovik.pid()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks.filePath(task + QStringLiteral("/comm")));
            if (name.open(QIODevice::ReadOnly) && name.readAll() == "QThread\n")
                return true;
        }
        return false;
    }

    void TearDown() override
    {
        stovik.signal(SIGTERM);
        EXPECT_TRUE(ends());
        EXPECT_FALSE(stovik.crashed()) << log();
    }

    // Waits for the end of a stovik that was signalled to end. One that
    // still runs is described as it is then, before the guard kills it: the
    // state and kernel wait of each of its threads, their stacks and its log.
    testing::AssertionResult ends(int timeoutMs = 10000)
    {
        if (stovik.waitForExit(timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "stovik still runs " << timeoutMs << " ms after its signal; its threads:\n"
                                           << nivra_test::describeThreads(stovik.pid()) << "its log:\n"
                                           << log();
    }

    void startStovik()
    {
        const QStringList env = QStringList{QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")} + environment;
        if (launcher.isEmpty())
            ASSERT_TRUE(stovik.start(STOVIK, {}, env));
        else
            ASSERT_TRUE(
                stovik.start(launcher.first(), launcher.mid(1) << nivra_test::ChildProcess::buildPath(STOVIK), env));
        ASSERT_TRUE(stovik.waitForOutput(READY)) << stovik.output().constData();
    }
    bool waitForResponses(int count, int timeoutMs = 30000)
    {
        return nivra_test::waitFor([&] { return responses.size() >= count; }, timeoutMs);
    }
    bool waitForEvent(ipc::IPC_MSG id, int timeoutMs = 30000)
    {
        return nivra_test::waitFor(
            [&] {
                for (const ipc::IpcMessage& e : events)
                    if (e.getId() == id)
                        return true;
                return false;
            },
            timeoutMs);
    }
    QList<int> eventIds() const
    {
        QList<int> ids;
        for (const ipc::IpcMessage& e : events)
            ids << e.getId();
        return ids;
    }
    static uint16_t status(const ipc::IpcMessage& response)
    {
        ipc::DEFAULT_RESPONSE answer{0xFFFF};
        EXPECT_TRUE(response.readRecord(answer));
        return answer.status;
    }
    int count(const QString& text) { return QString::fromUtf8(stovik.output()).count(text); }
    std::string log() { return stovik.output().toStdString(); }
    int beepStarts() const { return root.readFile(QStringLiteral("/dev/mldalm")).count("40016d01 01"); }
    void plug(const QString& dir)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), dir}),
                  0);
    }
    void pull()
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("pull")}), 0);
    }
    // Sends `request`; its answer is the first of `responses`. While a job
    // of the stick's (its release, say) is still ending, after its last log
    // line, the answer is busy: asked again then, as a client would.
    void askWhileBusy(const ipc::IpcMessage& request, const std::function<bool(const ipc::IpcMessage&)>& busy,
                      int answerTimeoutMs = 60000)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt > 0)
                nivra_test::waitFor([] { return false; }, 100);
            responses.clear();
            ASSERT_TRUE(gui.sendRequestAsZmqMessage(request));
            // An answer that never comes after stovik has logged the request
            // is shown with where each of its threads waits, what went to
            // its error output (Qt's own warnings) and the stick's mounts.
            ASSERT_TRUE(waitForResponses(1, answerTimeoutMs))
                << log() << "its error output:\n"
                << stovik.errors().constData() << "its threads:\n"
                << nivra_test::describeThreads(stovik.pid()) << "the mount calls:\n"
                << mountCalls().constData();
            if (!busy(responses.first()))
                return;
        }
    }
    // Asks for the installation of `version`, its answer awaited for up to
    // `answerTimeoutMs`.
    void install(const QByteArray& version, int answerTimeoutMs = 60000)
    {
        QByteArray text(64, '\0');
        text.replace(0, version.size(), version);
        ipc::IpcMessage request(ipc::IPC_MSG_INSTALL_FW, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        request.payload() = text;
        askWhileBusy(
            request, [](const ipc::IpcMessage& answer) { return status(answer) == ipc::FW_STATUS_BUSY; },
            answerTimeoutMs);
    }
    QByteArray mountCalls() const { return root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")); }
    // The device job of a plugged stick has ended and released it.
    bool waitForStickReleased()
    {
        return nivra_test::waitFor([&] { return mountCalls().endsWith("umount /update ok\n"); }, 10000);
    }

    // On top of stovik's own environment.
    QStringList environment;
    // The program and its arguments that start stovik, when not directly.
    QStringList launcher;
    nivra_test::TempRoot root;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    std::unique_ptr<nivra_test::VantelStandIn> vantel;
    nivra_test::ChildProcess stovik;
    ipc::IpcClient gui{true};
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;
    int beepBase = 0;
};

TEST_F(StovikRequests, AStickWithNothingToCopyIsCheckedAndReleased)
{
    root.writeFile(QStringLiteral("/stick/readme.txt"), "x");
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();
    EXPECT_EQ(eventIds(),
              (QList<int>{ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED, ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS}));
    EXPECT_TRUE(events.first().getPayload().isEmpty());
    const QByteArray actions = events.last().getPayload();
    ASSERT_EQ(actions.size(), 136);
    EXPECT_EQ(actions.left(4), QByteArray(4, '\0'));
    EXPECT_EQ(beepStarts() - beepBase, 1); // short
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")).endsWith("umount /update ok\n"); },
        10000))
        << root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")).constData();
}

TEST_F(StovikRequests, NoStickGivesADoubleBeepAndNotMountable)
{
    root.writeFile(QStringLiteral("/dev/sda"), QByteArray()); // a disk node without file system
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE)) << log();
    EXPECT_EQ(beepStarts() - beepBase, 2);
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("Failed to mount /update")));
    EXPECT_EQ(eventIds(), (QList<int>{ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE}));
    EXPECT_TRUE(events.first().getPayload().isEmpty());

    // The firmware information without a stick: 66, and status 3 with no texts.
    events.clear();
    ASSERT_NO_FATAL_FAILURE(askWhileBusy(ipc::IpcMessage(ipc::IPC_MSG_GET_FW_INFO, ipc::IPC_ORIGIN_CLIENT_VANTEL),
                                         [](const ipc::IpcMessage& answer) {
                                             ipc::FW_INFO busy{};
                                             return answer.readRecord(busy) && busy.status == ipc::FW_STATUS_BUSY;
                                         }));
    ipc::FW_INFO info;
    ASSERT_TRUE(responses.first().readRecord(info));
    EXPECT_EQ(info.status, ipc::FW_STATUS_UNABLE_TO_MOUNT);
    EXPECT_EQ(QByteArray(info.currentVersion, 64), QByteArray(64, '\0'));
    EXPECT_EQ(QByteArray(info.newVersion, 64), QByteArray(64, '\0'));
    EXPECT_EQ(eventIds(), (QList<int>{ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE}));
}

TEST_F(StovikRequests, RequestsAreAnsweredOneAfterTheOtherInOrder)
{
    // Two in one burst, one that is not served, and one behind it.
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_GET_FW_INFO));
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_GET_FW_INFO));
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION));
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
    ASSERT_TRUE(waitForResponses(4)) << log();
    nivra_test::waitFor([] { return false; }, 300);
    QList<int> ids;
    for (const ipc::IpcMessage& r : responses)
        ids << r.getId();
    EXPECT_EQ(ids, (QList<int>{ipc::IPC_MSG_GET_FW_INFO, ipc::IPC_MSG_GET_FW_INFO, ipc::IPC_MSG_COPY_ALL_SCREENSHOTS,
                               ipc::IPC_MSG_COPY_ALL_SCREENSHOTS}));
    // No stick: both copies fail to mount; neither is refused.
    EXPECT_EQ(status(responses.at(2)), ipc::COPY_STATUS_MOUNT_FAILED);
    EXPECT_EQ(status(responses.at(3)), ipc::COPY_STATUS_MOUNT_FAILED);
    // Not once per turn of the loop while a job runs: how the requests fall
    // into the loop's turns decides between none, one or two.
    EXPECT_LE(count("Postponing processing of new request."), 2) << log();
}

TEST_F(StovikRequests, AnInstallationAskedDuringADeviceJobIsBusy)
{
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(root("/stick"), "2.0", true));
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_STORAGE_CONNECTED)) << log(); // the discovery runs
    QByteArray version(64, '\0');
    version.replace(0, 3, "2.0");
    ipc::IpcMessage install(ipc::IPC_MSG_INSTALL_FW, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    install.payload() = version;
    ASSERT_TRUE(gui.sendRequestAsZmqMessage(install));
    ASSERT_TRUE(waitForResponses(1)) << log();
    EXPECT_EQ(responses.first().getId(), ipc::IPC_MSG_INSTALL_FW);
    EXPECT_EQ(status(responses.first()), ipc::FW_STATUS_BUSY);
    EXPECT_EQ(count("Worker thread is busy"), 1);
    root.writeFile(QStringLiteral("/go"), QByteArray());
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();

    // A version that is short of its 64 bytes is dropped by the server.
    ipc::IpcMessage shortInstall(ipc::IPC_MSG_INSTALL_FW, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    shortInstall.payload() = "T4719_1.4";
    ASSERT_TRUE(gui.sendRequestAsZmqMessage(shortInstall));
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("with 9 bytes instead of 64 was dropped.")));
}

// The second copy is started while the first one's worker may still wind
// down: it follows, and requests after both are served.
TEST_F(StovikRequests, TwoCopiesAtOnceAreBothCarriedOut)
{
    root.writeFile(QStringLiteral("/var/lib/nivra/screenshots/a.png"), "png");
    root.writeFile(QStringLiteral("/stick/.keep"), QByteArray());
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")).endsWith("umount /update ok\n"); },
        10000));
    for (int round = 0; round < 2; ++round) {
        responses.clear();
        ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
        ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
        ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_INTERNAL_DATA));
        ASSERT_TRUE(waitForResponses(3, 60000)) << log();
        QList<int> answers;
        for (const ipc::IpcMessage& r : responses)
            answers << r.getId() << status(r);
        EXPECT_EQ(answers, (QList<int>{ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, 0, ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, 0,
                                       ipc::IPC_MSG_COPY_INTERNAL_DATA, 0}))
            << log();
    }
    EXPECT_EQ(root.readFile(QStringLiteral("/stick/Tarvo4719/000000000/screenshots/a.png")), QByteArray("png"));
}

TEST_F(StovikRequests, AnInstallationOfAPackagesVersionStartsTheUpdate)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/var/log/.keep"), QByteArray());
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(root("/stick")));
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();
    ipc::USB_AVAILABLE_ACTIONS actions;
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.newFirmwareFound, 1);
    EXPECT_STREQ(actions.fwInfo.newVersion, "2.0");

    ASSERT_NO_FATAL_FAILURE(install("2.0"));
    EXPECT_EQ(status(responses.first()), ipc::FW_STATUS_UPDATE_STARTED) << log();
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/log/prepare.calls")).isEmpty());
}

// A package of 10,000 images of one byte beside its README and scripts is
// refused by the check of the plug from its listing, at once and never
// offered; one of 1,000 members, as many as a package may hold, is offered
// and installs.
TEST_F(StovikRequests, APackageOfMoreMembersThanItMayHoldIsNeverOfferedAndOneOfAsManyInstalls)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/var/log/.keep"), QByteArray());
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::makeFirmwarePackageWithZeros(root("/many"), "3.0", nivra_test::oneByteImages(9997)));
    plug(root("/many"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 60000)) << log();
    ipc::USB_AVAILABLE_ACTIONS actions{};
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.newFirmwareFound, 0) << log();
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_UNPACKING_FAILED) << log();
    EXPECT_EQ(count(QStringLiteral("Firmware %1 lists 10000 members for \"4719_firmware/update/*\", more than the "
                                   "1000 a firmware package may hold: it is not unpacked")
                        .arg(root("/update/Tarvo4719/4719_firmware_3.0.zip"))),
              1)
        << log();
    EXPECT_EQ(count(QStringLiteral("Executing \"unzip")), 0) << log();
    ASSERT_TRUE(waitForStickReleased()) << log();
    ASSERT_NO_FATAL_FAILURE(pull());

    events.clear();
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::makeFirmwarePackageWithZeros(root("/stick"), "2.0", nivra_test::oneByteImages(997)));
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 60000)) << log();
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.newFirmwareFound, 1) << log();
    EXPECT_STREQ(actions.fwInfo.newVersion, "2.0");
    ASSERT_TRUE(waitForStickReleased()) << log();

    // An unzip a member: some 20 s, several times that beside busy cores.
    ASSERT_NO_FATAL_FAILURE(install("2.0", 600000));
    EXPECT_EQ(status(responses.first()), ipc::FW_STATUS_UPDATE_STARTED) << log();
    EXPECT_TRUE(QFileInfo::exists(root("/var/lib/nivra/4719_firmware/update/part996.img")));
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/log/prepare.calls")).isEmpty());
}

// A package of about 7 MB whose update folder lists a member of 1 GiB, on
// a data partition with 64 MiB free: refused at the plug from its listing,
// never offered, and nothing of it unpacked, whether the plug's check (a
// script) or only the installation (an image) would unpack the member.
struct LargeMemberCase
{
    const char* name;
    const char* member;
};

void PrintTo(const LargeMemberCase& c, std::ostream* os)
{
    *os << c.name;
}

class StovikLargeMember : public StovikRequests, public testing::WithParamInterface<LargeMemberCase>
{
protected:
    void SetUp() override
    {
        environment << QStringLiteral("NIVRA_DATA_FREE_BYTES=%1").arg(64 * 1024 * 1024);
        StovikRequests::SetUp();
    }

    // Nothing of the package lies in the data directory.
    void expectNothingUnpacked()
    {
        EXPECT_FALSE(QFileInfo::exists(root("/var/lib/nivra/4719_firmware")));
        qint64 largest = 0;
        QDirIterator it(root("/var/lib/nivra"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            largest = std::max(largest, it.fileInfo().size());
        }
        EXPECT_LT(largest, 1024 * 1024);
    }
};

TEST_P(StovikLargeMember, IsRefusedAtThePlugBeforeAnythingIsUnpacked)
{
    const quint64 gib = 1024ull * 1024 * 1024;
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/var/log/.keep"), QByteArray());
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::makeFirmwarePackageWithZeros(root("/stick"), "2.0", QString::fromLatin1(GetParam().member), gib));
    const QString package = root("/update/Tarvo4719/4719_firmware_2.0.zip");
    EXPECT_LT(QFileInfo(root("/stick/Tarvo4719/4719_firmware_2.0.zip")).size(), 8 * 1024 * 1024);

    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 60000)) << log();
    ipc::USB_AVAILABLE_ACTIONS actions;
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_UNPACKING_FAILED) << log();
    EXPECT_EQ(actions.newFirmwareFound, 0) << log();
    ASSERT_TRUE(waitForStickReleased()) << log();
    expectNothingUnpacked();
    // Why, with the sizes.
    EXPECT_EQ(count(QStringLiteral("Firmware %1 unpacks to ").arg(package)), 1) << log();
    EXPECT_TRUE(stovik.output().contains(
        "bytes the data partition can spare beside a recording session: it is not unpacked"))
        << log();
    EXPECT_EQ(count(QStringLiteral("Executing \"unzip")), 0) << log();
}

const LargeMemberCase LARGE_MEMBERS[] = {
    {"AScript", "update.sh"},
    {"AnImage", "rootfs.img"},
};

INSTANTIATE_TEST_SUITE_P(Stovik, StovikLargeMember, testing::ValuesIn(LARGE_MEMBERS),
                         [](const testing::TestParamInfo<LargeMemberCase>& info) { return std::string(info.param.name); });

// stovik on a data partition of its own that really fills up: a small
// tmpfs over the root's data directory, in a private mount namespace held by
// a process of the test, so that nothing is mounted on this computer. The
// test sees the partition through the holder's view of it.
class StovikSmallPartition : public StovikRequests
{
protected:
    static constexpr quint64 MIB = 1024 * 1024;
    // What the partition holds for the package beyond the reserves.
    static constexpr quint64 ROOM = 40 * MIB;

    // The reserve kept for logs and for an hour of recording.
    static quint64 reserves()
    {
        return session::SessionSpace::SAFETY_MARGIN_BYTES +
               quint64(session::SessionSpace::LOG_FILE_RESERVE_COUNT) * nivra::DEFAULT_LOG_FILE_SIZE +
               session::SessionSpace::getRequiredSpace(3600, 1, 1);
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a data partition of its own takes root";
        const QString data = root(QStringLiteral("/var/lib/nivra"));
        ASSERT_TRUE(QDir().mkpath(data));
        const QString script =
            QStringLiteral("set -e; mount -t tmpfs -o size=$2 nivra-data \"$1\"; echo mounted; exec sleep 100000");
        if (!holder.start(QStringLiteral("/usr/bin/unshare"),
                          {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                           QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), data,
                           QString::number(partition)}) ||
            !holder.waitForOutput(QStringLiteral("mounted"), 10000))
            GTEST_SKIP() << "no private mount namespace: " << holder.errors().constData();
        launcher = QStringList{QStringLiteral("/usr/bin/nsenter"),
                               QStringLiteral("--mount=/proc/%1/ns/mnt").arg(holder.pid()), QStringLiteral("--")};
        StovikRequests::SetUp();
    }

    // A path below the root as stovik sees it.
    QString onPartition(const QString& devicePath) const
    {
        return QStringLiteral("/proc/%1/root%2").arg(holder.pid()).arg(root(devicePath));
    }

    quint64 usedBytes() const
    {
        struct statvfs figures = {};
        if (::statvfs(QFile::encodeName(onPartition(QStringLiteral("/var/lib/nivra"))).constData(), &figures) != 0)
            return 0;
        return quint64(figures.f_blocks - figures.f_bfree) * figures.f_frsize;
    }

    // How far the partition grew at most beyond `before` while `step` ran.
    quint64 peakGrowthWhile(quint64 before, const std::function<void()>& step)
    {
        std::atomic<bool> running{true};
        std::atomic<quint64> peak{before};
        std::thread sampler([&] {
            while (running) {
                peak = std::max(peak.load(), usedBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        step();
        running = false;
        sampler.join();
        return peak - before;
    }

    // Plugs the stick and waits until its check has ended and released it;
    // the check's status.
    ipc::FW_STATUS plugAndCheck()
    {
        plug(root("/stick"));
        EXPECT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 60000)) << log();
        EXPECT_TRUE(waitForStickReleased()) << log();
        ipc::USB_AVAILABLE_ACTIONS actions;
        if (events.isEmpty() || !events.last().readRecord(actions))
            return ipc::FW_STATUS_GENERIC_ERROR;
        return ipc::FW_STATUS(actions.fwInfo.status);
    }

    // The partition's size: the reserves and the room, unless a test sets it.
    quint64 partition = reserves() + ROOM;
    nivra_test::ChildProcess holder;
};

// A package of a few kilobytes whose listing gives a script of 32 MiB of
// zeros as 100 bytes: the partition never takes more than the listing
// allows while the stick is checked, and the package is refused.
TEST_F(StovikSmallPartition, APackageThatUnderstatesAMemberNeverFillsThePartition)
{
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::makeFirmwarePackageWithZeros(root("/stick"), "2.0", QStringLiteral("forged.sh"), 32u << 20, 100));
    const quint64 before = usedBytes();
    ASSERT_GT(before, 0u);
    ipc::FW_STATUS status = ipc::FW_STATUS_OK;
    const quint64 growth = peakGrowthWhile(before, [&] { status = plugAndCheck(); });
    EXPECT_EQ(status, ipc::FW_STATUS_UNPACKING_FAILED) << log();
    // The package's few small files and the scratch copies, in pages.
    EXPECT_LT(growth, MIB) << log();
    EXPECT_EQ(count(QStringLiteral("Firmware %1 unpacks its member 4719_firmware/update/forged.sh to more than the "
                                   "100 bytes it lists")
                        .arg(root("/update/Tarvo4719/4719_firmware_2.0.zip"))),
              1)
        << log();
    EXPECT_FALSE(QFileInfo::exists(onPartition(QStringLiteral("/var/lib/nivra/4719_firmware"))));
    EXPECT_LT(usedBytes(), before + MIB);
}

// An honest image of half the room, with the package's README and scripts:
// the room it asks for is what it lists, and it installs.
TEST_F(StovikSmallPartition, AnHonestPackageOfHalfTheRoomInstalls)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/var/log/.keep"), QByteArray());
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::makeFirmwarePackageWithZeros(root("/stick"), "2.0", QStringLiteral("rootfs.img"), ROOM / 2));
    ASSERT_EQ(plugAndCheck(), ipc::FW_STATUS_OK);

    ASSERT_NO_FATAL_FAILURE(install("2.0"));
    EXPECT_EQ(status(responses.first()), ipc::FW_STATUS_UPDATE_STARTED) << log();
    EXPECT_EQ(QFileInfo(onPartition(QStringLiteral("/var/lib/nivra/4719_firmware/update/rootfs.img"))).size(),
              qint64(ROOM / 2));
    EXPECT_FALSE(root.readFile(QStringLiteral("/var/log/prepare.calls")).isEmpty());
}

// An honest image of 8 MiB beside ten members of 8 MiB each that the
// listing gives as 10 bytes: the installation grows the partition by no
// more than the listing's sum, refuses the package and leaves nothing.
TEST_F(StovikSmallPartition, AnInstallationThatUnderstatesMembersGrowsThePartitionByNoMoreThanItLists)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    root.writeFile(QStringLiteral("/var/log/.keep"), QByteArray());
    std::vector<nivra_test::ZeroMember> members{{QStringLiteral("rootfs.img"), 8 * MIB, std::nullopt}};
    for (int n = 0; n < 10; ++n)
        members.push_back({QStringLiteral("part%1.img").arg(n), 8 * MIB, 10});
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageWithZeros(root("/stick"), "2.0", members));
    ASSERT_EQ(plugAndCheck(), ipc::FW_STATUS_OK);

    const quint64 before = usedBytes();
    ASSERT_GT(before, 0u);
    const quint64 growth = peakGrowthWhile(before, [&] { install("2.0"); });
    ASSERT_FALSE(responses.isEmpty());
    EXPECT_EQ(status(responses.first()), ipc::FW_STATUS_UNPACKING_FAILED) << log();
    EXPECT_LT(growth, 9 * MIB) << log();
    EXPECT_EQ(count(QStringLiteral("unpacks its member 4719_firmware/update/part0.img to more than the 10 bytes it "
                                   "lists: it is not unpacked")),
              1)
        << log();
    EXPECT_FALSE(QFileInfo::exists(onPartition(QStringLiteral("/var/lib/nivra/4719_firmware"))));
    EXPECT_LT(usedBytes(), before + MIB);
    EXPECT_TRUE(root.readFile(QStringLiteral("/var/log/prepare.calls")).isEmpty());
}

class StovikTinyPartition : public StovikSmallPartition
{
protected:
    void SetUp() override
    {
        partition = 24 * MIB;
        StovikSmallPartition::SetUp();
    }
};

// A package of 8,000 scripts of one byte each, listed honestly, on a data
// partition of 24 MiB: each would take a block of the partition and an
// unzip of its own. The stick is answered at once, the partition keeps its
// reserves all along, and the next stick is offered its update.
TEST_F(StovikTinyPartition, APackageOfThousandsOfTinyMembersIsRefusedAtOnce)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    std::vector<nivra_test::ZeroMember> members;
    for (int n = 0; n < 8000; ++n)
        members.push_back({QStringLiteral("s%1.sh").arg(n), 1, std::nullopt});
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageWithZeros(root("/stick"), "2.0", members));
    const quint64 before = usedBytes();
    ASSERT_GT(before, 0u);
    ipc::USB_AVAILABLE_ACTIONS actions{};
    const quint64 growth = peakGrowthWhile(before, [&] {
        plug(root("/stick"));
        ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 90000)) << log();
        ASSERT_TRUE(events.last().readRecord(actions));
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_UNPACKING_FAILED) << log();
    EXPECT_LE(before + growth, partition - reserves()) << log();
    EXPECT_EQ(count(QStringLiteral("more than the 1000 a firmware package may hold: it is not unpacked")), 1) << log();
    ASSERT_TRUE(waitForStickReleased()) << log();
    ASSERT_NO_FATAL_FAILURE(pull());

    events.clear();
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(root("/next"), "3.0"));
    plug(root("/next"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 30000)) << log();
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_OK) << log();
    EXPECT_EQ(actions.newFirmwareFound, 1) << log();
    EXPECT_STREQ(actions.fwInfo.newVersion, "3.0");
}

// stovik started from a terminal, as scripts/run is: the terminal is its
// controlling terminal, which nothing stovik runs may wait on.
class StovikOnATerminal : public StovikRequests
{
protected:
    void SetUp() override
    {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        stovik.process().setStandardInputFile(QString::fromLocal8Bit(::ptsname(terminal)));
        launcher = QStringList{QStringLiteral("/usr/bin/setsid"), QStringLiteral("--ctty")};
        StovikRequests::SetUp();
    }
    void TearDown() override
    {
        StovikRequests::TearDown();
        if (terminal >= 0)
            ::close(terminal);
    }
    int terminal = -1;
};

// unzip asks the terminal for the password of an encrypted member: the
// package is refused at once, and the next stick is checked.
TEST_F(StovikOnATerminal, AnEncryptedPackageIsRefusedAndTheNextStickOffersItsUpdate)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(root("/locked"), "3.0", false, QStringLiteral("secret")));
    plug(root("/locked"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 30000)) << log();
    ipc::USB_AVAILABLE_ACTIONS actions;
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_UNPACKING_FAILED) << log();
    ASSERT_TRUE(waitForStickReleased()) << log();
    ASSERT_NO_FATAL_FAILURE(pull());

    events.clear();
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackage(root("/stick"), "2.0"));
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS, 30000)) << log();
    ASSERT_TRUE(events.last().readRecord(actions));
    EXPECT_EQ(actions.fwInfo.status, ipc::FW_STATUS_OK) << log();
    EXPECT_EQ(actions.newFirmwareFound, 1) << log();
    EXPECT_STREQ(actions.fwInfo.newVersion, "2.0");
}

TEST_F(StovikRequests, AStickPluggedDuringACopyIsDroppedAsBusy)
{
    root.writeFile(QStringLiteral("/var/lib/nivra/screenshots/a.png"), "png");
    root.writeFile(QStringLiteral("/stick/.keep"), QByteArray());
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();
    EXPECT_EQ(uint8_t(events.last().getPayload().at(2)), 1); // the screenshot is not on the stick
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return root.readFile(QStringLiteral("/var/lib/nivra-sim/mount.calls")).endsWith("umount /update ok\n"); },
        10000));
    QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("pull")});
    events.clear();

    // The copy waits for its device lock while the stick is plugged again.
    vantel->answerAfter(ipc::IPC_MSG_LOCK_DEVICE, 3000);
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS));
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_LOCK_DEVICE, 1, 10000));
    plug(root("/stick"));
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("Worker thread is busy"), 10000)) << log();
    ASSERT_TRUE(waitForResponses(1)) << log();
    EXPECT_EQ(status(responses.first()), ipc::COPY_STATUS_OK);
    EXPECT_EQ(root.readFile(QStringLiteral("/stick/Tarvo4719/000000000/screenshots/a.png")), QByteArray("png"));
    EXPECT_TRUE(events.isEmpty());
}

struct KilledCopyCase
{
    const char* name;
    ipc::IPC_MSG request;
    // Below the instrument's directory on the stick.
    const char* file;
};

void PrintTo(const KilledCopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class StovikKilledMidCopy : public StovikRequests, public testing::WithParamInterface<KilledCopyCase>
{
protected:
    // The source of the case's one file, large enough for several progress
    // reports; its whole copy as it must reach the stick (empty for a
    // session export, which is checked by its completed header and its end).
    QByteArray arrange()
    {
        meltra->answer(ipc::IPC_MSG_GET_DEVICE_INFO, kova::KOVA_RES_GET_DEVICE_INFO{});
        if (GetParam().request == ipc::IPC_MSG_COPY_ALL_SCREENSHOTS) {
            QByteArray picture(4 << 20, '\0');
            for (int i = 0; i < picture.size(); ++i)
                picture[i] = char(i % 251);
            root.writeFile(QStringLiteral("/var/lib/nivra/screenshots/big.png"), picture);
            return picture;
        }
        room.set("100000000000");
        for (const char* component : {"dsp", "platform"})
            root.writeFile(QStringLiteral("/var/lib/nivra/versions/%1.info").arg(QLatin1String(component)),
                           "Title\nT4719_1.3\n2026-01-01\nabc1234\n");
        storage_test::SessionSetup setup;
        EXPECT_TRUE(storage_test::writeLargeSession(QStringLiteral("LS.001"), setup.config, setup.dsp, setup.probes,
                                                    setup.instrument, 300,
                                                    [](qint64 k) { return storage_test::trendRecord(int(k)); }));
        return QByteArray();
    }
    bool requestCopy()
    {
        if (GetParam().request == ipc::IPC_MSG_COPY_ALL_SCREENSHOTS)
            return gui.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS);
        QByteArray names;
        QDataStream out(&names, QIODevice::WriteOnly);
        out << QStringList{QStringLiteral("LS.001")};
        ipc::IpcMessage copy(ipc::IPC_MSG_COPY_SESSIONS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        copy.payload() = names;
        return gui.sendRequestAsZmqMessage(copy);
    }
    QString onStick(const QString& name = QString()) const
    {
        const QString file = root(QStringLiteral("/stick/Tarvo4719/000000000/") + QLatin1String(GetParam().file));
        return name.isEmpty() ? file : QFileInfo(file).absolutePath() + QLatin1Char('/') + name;
    }
    QStringList filesBeside() const
    {
        return QDir(QFileInfo(onStick()).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES"};
};

// A stovik killed while it writes a large file to the stick: the stick holds
// no part of the file under the file's own name, and the stovik started in
// its place releases the mount the dead one left, so the stick mounts again
// and the copy can be made.
TEST_P(StovikKilledMidCopy, LeavesNoTornFileAndTheNextStovikMountsAndCopiesAgain)
{
    const QByteArray source = arrange();
    root.writeFile(QStringLiteral("/stick/.keep"), QByteArray());
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();
    ASSERT_TRUE(waitForStickReleased()) << mountCalls().constData();

    // The lock screen does not answer the first progress report: the copy
    // waits with part of the file written when stovik is killed.
    vantel->silence(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY);
    ASSERT_TRUE(requestCopy());
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, 1, 30000)) << log();
    stovik.signal(SIGKILL);
    ASSERT_TRUE(ends());
    EXPECT_FALSE(QFileInfo::exists(onStick())) << QFileInfo(onStick()).size() << " bytes";
    bool partWritten = false;
    for (const QString& name : filesBeside())
        partWritten = partWritten || QFileInfo(onStick(name)).size() > 0;
    EXPECT_TRUE(partWritten) << filesBeside().join(' ').toStdString();

    // The supervisor starts stovik again; the stick is pulled and plugged
    // again as a user would.
    vantel->answerStatus(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, 0);
    ASSERT_NO_FATAL_FAILURE(pull());
    ASSERT_NO_FATAL_FAILURE(startStovik());
    responses.clear();
    events.clear();
    // Answered (without a stick) once the client has found the new stovik.
    ASSERT_TRUE(requestCopy());
    ASSERT_TRUE(waitForResponses(1)) << log();
    plug(root("/stick"));
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return eventIds().contains(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS) ||
                   eventIds().contains(ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE);
        },
        30000))
        << log();
    EXPECT_FALSE(eventIds().contains(ipc::IPC_MSG_EVENT_USB_STORAGE_NOT_MOUNTABLE)) << mountCalls().constData();
    ASSERT_TRUE(waitForStickReleased()) << mountCalls().constData();

    responses.clear();
    ASSERT_TRUE(requestCopy());
    ASSERT_TRUE(waitForResponses(1, 60000)) << log();
    EXPECT_EQ(status(responses.first()), ipc::COPY_STATUS_OK) << log();
    EXPECT_FALSE(mountCalls().contains("busy")) << mountCalls().constData();
    QFile copy(onStick());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray image = copy.readAll();
    if (!source.isEmpty()) {
        EXPECT_TRUE(image == source) << image.size() << " of " << source.size() << " bytes";
    } else {
        // The whole download: its FIN table at the end, its length in the
        // completed header.
        ASSERT_GT(image.size(), 100000);
        EXPECT_EQ(image.right(64).left(4), QByteArray::fromHex("31004000"));
        uint32_t length = 0;
        std::memcpy(&length, image.constData() + 4, sizeof(length));
        EXPECT_EQ(length, uint32_t(image.size() - 32));
    }
    // What the killed stovik had written is gone with the new copy.
    EXPECT_EQ(filesBeside(), QStringList{QFileInfo(onStick()).fileName()});
}

const KilledCopyCase LARGE_COPIES[] = {
    {"Screenshot", ipc::IPC_MSG_COPY_ALL_SCREENSHOTS, "screenshots/big.png"},
    {"SessionExport", ipc::IPC_MSG_COPY_SESSIONS, "sessions/LS.001.qmx"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StovikKilledMidCopy, testing::ValuesIn(LARGE_COPIES),
                         [](const testing::TestParamInfo<KilledCopyCase>& info) { return std::string(info.param.name); });

using StovikStoppedMidCopy = StovikKilledMidCopy;

// stovik asked to stop (Ctrl-C of scripts/run) while it writes a large file
// to the stick, in the middle of the file, the lock screen slow to answer
// the progress reports: the copy ends with the service, at once, and says
// only that it was stopped; the stick holds nothing of the file, its mount
// is released and the lock screen is let go.
TEST_P(StovikStoppedMidCopy, EndsWithTheServiceAndLeavesNothingOfTheFile)
{
    arrange();
    root.writeFile(QStringLiteral("/stick/.keep"), QByteArray());
    plug(root("/stick"));
    ASSERT_TRUE(waitForEvent(ipc::IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS)) << log();
    ASSERT_TRUE(waitForStickReleased()) << mountCalls().constData();

    vantel->answerStatus(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, 0, 1000);
    ASSERT_TRUE(requestCopy());
    ASSERT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, 2, 30000)) << log();
    ASSERT_FALSE(filesBeside().isEmpty()) << log();

    const int before = stovik.output().size();
    stovik.signal(SIGTERM);
    ASSERT_TRUE(ends());
    // A copy that the end had to wait for says so when the wait runs out.
    for (const char* held : {"Copy thread still runs after", "Worker thread termination error"})
        EXPECT_EQ(count(QString::fromLatin1(held)), 0) << held << "\n" << log();
    EXPECT_FALSE(stovik.crashed());
    EXPECT_EQ(stovik.exitCode(), 1);
    EXPECT_EQ(count(QStringLiteral("The copy to the stick was stopped: the service ends")), 1) << log();
    const QString end = QString::fromUtf8(stovik.output().mid(before));
    EXPECT_FALSE(end.contains(QStringLiteral("ERROR"))) << end.toStdString();
    EXPECT_EQ(filesBeside(), QStringList());
    EXPECT_TRUE(mountCalls().endsWith("umount /update ok\n")) << mountCalls().constData();
    EXPECT_TRUE(vantel->waitForRequest(ipc::IPC_MSG_UNLOCK_USER_INTERFACE, 1, 10000));
    EXPECT_TRUE(nivra_test::waitFor([&] { return !vantel->lockServer().isLocked(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Cases, StovikStoppedMidCopy, testing::ValuesIn(LARGE_COPIES),
                         [](const testing::TestParamInfo<KilledCopyCase>& info) { return std::string(info.param.name); });

} // namespace

