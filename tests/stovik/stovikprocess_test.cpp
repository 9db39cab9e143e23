// The real stovik program, with a stand-in meltra in the test process.
#include "ipc/defaultresponse.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcserver.h"
#include "nivra/guardedprocess.h"
#include "support/childprocess.h"
#include "support/firmwarepackage.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <utility>

namespace {

const QString STOVIK = QStringLiteral("src/arm/stovik/stovik");
const QString READY = QStringLiteral("Watching /dev for new devices.");
const QString EXIT_LINE = QStringLiteral("Exiting application normally.");

class StovikProcess : public testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(QDir().mkpath(root("/dev")));
        meltra = std::make_unique<nivra_test::ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
    }

    void start(const QStringList& args = {}, const QStringList& environment = {})
    {
        ASSERT_TRUE(stovik.start(STOVIK, args, QStringList{QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")} + environment));
        ASSERT_TRUE(stovik.waitForOutput(READY)) << stovik.output().constData();
    }
    // SIGTERM ends the service with exit code 1 and its closing line.
    void stop()
    {
        stovik.signal(SIGTERM);
        ASSERT_TRUE(stovik.waitForExit());
        EXPECT_FALSE(stovik.crashed());
        EXPECT_EQ(stovik.exitCode(), 1);
        EXPECT_EQ(count(EXIT_LINE), 1);
        EXPECT_TRUE(endsWithTheExitLine()) << stovik.output().constData();
    }
    // `stick` plugged in (the stick script brings sda1, then sda), and seen.
    void plugSeen(const QTemporaryDir& stick)
    {
        ASSERT_EQ(
            QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), stick.path()}),
            0);
        ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("New device detected: /dev/sda")));
    }
    int count(const QString& text) { return QString::fromUtf8(stovik.output()).count(text); }
    // What the service's jobs say of their end comes before its exit line.
    bool endsWithTheExitLine()
    {
        const QStringList lines = QString::fromUtf8(stovik.output()).split('\n', Qt::SkipEmptyParts);
        return !lines.isEmpty() && lines.last().contains(EXIT_LINE);
    }
    // The ERROR lines of the service's own; the test root has no hardware
    // to beep with.
    QStringList errorLines()
    {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(stovik.output()).split('\n'))
            if (line.contains(QStringLiteral("ERROR")) && !line.contains(QStringLiteral(" spi_logger ")))
                lines << line;
        return lines;
    }

    nivra_test::TempRoot root;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    nivra_test::ChildProcess stovik;
};

TEST_F(StovikProcess, WritesItsVersionFollowsDeviceInformationAndEndsOnSigterm)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QStringList version =
        QString::fromUtf8(root.readFile(QStringLiteral("/var/lib/nivra/versions/stovik.info"))).split('\n');
    ASSERT_EQ(version.size(), 5) << version.join('|').toStdString();
    EXPECT_EQ(version[0], QStringLiteral("Stovik"));
    EXPECT_EQ(version[1], QStringLiteral("T4719_1.3"));
    EXPECT_TRUE(version[3].contains(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")))) << version[3].toStdString();

    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 1, 10000));
    EXPECT_EQ(meltra->requests().first().getOrigin(), ipc::IPC_ORIGIN_CLIENT_STOVIK);
    ASSERT_TRUE(meltra->publishUntil(
        ipc::IPC_MSG_EVENT_DEVICE_INFO_CHANGED, QByteArray(4, 0),
        [&] { return meltra->requestCount(ipc::IPC_MSG_GET_DEVICE_INFO) >= 2; }, 10000));

    // An answer stovik has no use for.
    ipc::IpcMessage unasked(ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_ORIGIN_SERVER_MELTRA);
    unasked.payload() = QByteArray(136, '\0');
    ASSERT_TRUE(meltra->server().sendResponseMessage(ipc::IPC_ORIGIN_CLIENT_STOVIK, unasked));
    ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("IPC_MSG_GET_DSP_CONFIGnot handled here!")));
    EXPECT_EQ(count(QStringLiteral("Meltra Event ")), 1);
    EXPECT_EQ(count(QStringLiteral("Auto install mode is set")), 0);
    ASSERT_NO_FATAL_FAILURE(stop());
}

TEST_F(StovikProcess, ReportsANewWholeDiskOnly)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* name : {"sdab", "sg0"})
        root.writeFile(QStringLiteral("/dev/") + QLatin1String(name), QByteArray());
    QTemporaryDir stick;
    ASSERT_NO_FATAL_FAILURE(plugSeen(stick));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(count(QStringLiteral("New device detected: ")), 1) << stovik.output().constData();
}

// A stop while the job of a new stick still tries to mount it (here it
// never could: the root has no mount point): the job ends with the stop,
// before the service's exit line, and neither names nor beeps the stick
// as one that cannot be mounted.
TEST_F(StovikProcess, AStopDuringTheMountSaysNothingOfTheStick)
{
    ASSERT_NO_FATAL_FAILURE(start());
    QTemporaryDir stick;
    ASSERT_NO_FATAL_FAILURE(plugSeen(stick));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(count(QStringLiteral("Failed to mount")), 0) << stovik.output().constData();
    // A beep in a root without the hardware's devices is a line of the
    // SPI's logger.
    EXPECT_EQ(count(QStringLiteral(" spi_logger ")), 0) << stovik.output().constData();
    EXPECT_EQ(count(QStringLiteral("Worker thread termination error")), 0) << stovik.output().constData();
}

TEST_F(StovikProcess, AnEndpointInUseEndsTheStartWithAFatalLine)
{
    ipc::IpcServer occupant;
    occupant.bindEndpoints(ipc::IPC_ORIGIN_SERVER_STOVIK, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK).c_str(),
                           ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK).c_str());
    ASSERT_TRUE(stovik.start(STOVIK, {}, {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")}));
    ASSERT_TRUE(stovik.waitForExit());
    EXPECT_FALSE(stovik.crashed());
    EXPECT_EQ(stovik.exitCode(), 2);
    EXPECT_EQ(count(QStringLiteral("FATAL")), 1) << stovik.output().constData();
    EXPECT_EQ(count(QStringLiteral("Cannot serve the IPC endpoints (")), 1);
}

// An idle stovik asked to stop ends at once: the stop wakes its stick
// detection, which would otherwise end only at its next wake-up, here half
// a minute away; the end's wait for the detection says when it waits
// longer than its report time (a stick detection that is not woken by the
// stop says so in the detection's own test).
TEST_F(StovikProcess, AnIdleStovikEndsAtOnceOnSigtermWhateverItsDetectionsWakePeriod)
{
    ASSERT_NO_FATAL_FAILURE(start({}, {QStringLiteral("NIVRA_STICK_WAKE_PERIOD_MSEC=30000")}));
    stovik.signal(SIGTERM);
    ASSERT_TRUE(stovik.waitForExit(60000));
    EXPECT_FALSE(stovik.crashed());
    EXPECT_EQ(stovik.exitCode(), 1);
    EXPECT_EQ(count(EXIT_LINE), 1);
    EXPECT_EQ(count(QStringLiteral("File system trigger thread did not stop")), 0) << stovik.output().constData();
}

struct CommandLineCase
{
    const char* name;
    QStringList args;
    bool autoInstall;
};

void PrintTo(const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class StovikCommandLine : public StovikProcess, public testing::WithParamInterface<CommandLineCase>
{ };

TEST_P(StovikCommandLine, OnlyASingleDashASetsAutoInstallMode)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam().args));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(count(QStringLiteral("Auto install mode is set")), GetParam().autoInstall ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StovikCommandLine,
    testing::Values(CommandLineCase{"DashAAlone", {QStringLiteral("-a")}, true},
                    CommandLineCase{"DashAWithMore", {QStringLiteral("-a"), QStringLiteral("x")}, false},
                    CommandLineCase{"OtherWord", {QStringLiteral("x")}, false}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// The processes of the process group `group` that still run (a zombie has
// ended), found in /proc whoever their parent is now.
QList<pid_t> livingMembersOf(pid_t group)
{
    QList<pid_t> members;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const pid_t pid = pid_t(entry.toInt(&isProcess));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isProcess || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...", the name free to hold anything.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toInt() == group)
            members << pid;
    }
    return members;
}

// A firmware package on `stickDir` whose version script writes its process
// id to $NIVRA_ROOT/command and then blocks in a `cat` of the FIFO
// $NIVRA_ROOT/hold, which nothing ever writes; with `forks`, it has started
// a `sleep` of its own first.
void makeHoldingPackage(const QString& stickDir, bool forks)
{
    const QByteArray script = QByteArray("#!/bin/sh\n") + (forks ? "sleep 600 &\n" : "") +
                              "echo $$ > \"$NIVRA_ROOT/command\"\n"
                              "exec cat \"$NIVRA_ROOT/hold\"\n";
    nivra_test::makeFirmwarePackageOf(
        stickDir, "2.0", {{QStringLiteral("README"), "2.0\n"}, {QStringLiteral("checkversion.sh"), script}});
}

// Kills what is left of a process group when the test ends, however it
// ends.
struct GroupKiller
{
    ~GroupKiller()
    {
        if (group > 0)
            nivra_test::signalGroup(group, SIGKILL, nivra_test::IfEnded::Pass);
    }
    pid_t group = 0;
};

// Whether the leader of a command's process group has written its pid to
// `file` below the test's root in time; `killer` takes that group.
bool waitForRecordedGroup(const nivra_test::TempRoot& root, GroupKiller& killer, const QString& file)
{
    return nivra_test::waitFor(
        [&] {
            killer.group = pid_t(root.readFile(file).trimmed().toInt());
            return killer.group > 0;
        },
        30000);
}

struct EndCase
{
    const char* name;
    int signal;
    // Whether the blocked command has a child: a killed stovik can only
    // take the command itself with it.
    bool commandForks;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class StovikEnd : public StovikProcess, public testing::WithParamInterface<EndCase>
{ };

// A stick job's command blocks; stovik asked to stop ends at once with its
// closing line, killed it ends all the same, and no process of the
// command's group is left behind either way.
TEST_P(StovikEnd, TakesTheRunningCommandWithIt)
{
    const EndCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(root("/update")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root("/hold")).constData(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(makeHoldingPackage(root("/stick"), c.commandForks));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(
        QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), root("/stick")}),
        0);
    GroupKiller command;
    ASSERT_TRUE(waitForRecordedGroup(root, command, QStringLiteral("/command"))) << stovik.output().constData();
    const pid_t group = command.group;
    if (c.commandForks) {
        ASSERT_TRUE(nivra_test::waitFor([&] { return livingMembersOf(group).size() == 2; }));
    }

    stovik.signal(c.signal);
    ASSERT_TRUE(stovik.waitForExit());
    if (c.signal != SIGKILL) {
        // A command left running would hold the job past the end's wait
        // for it, which says so (counted below).
        EXPECT_FALSE(stovik.crashed());
        EXPECT_EQ(stovik.exitCode(), 1);
        EXPECT_EQ(count(EXIT_LINE), 1);
        EXPECT_EQ(count(QStringLiteral("Worker thread termination error")), 0) << stovik.output().constData();
        // The check cut off says so and nothing of what its steps left
        // half-done: a stop is no error.
        EXPECT_EQ(count(QStringLiteral("The check of the firmware packages on the stick was stopped: the service ends")),
                  1)
            << stovik.output().constData();
        EXPECT_TRUE(endsWithTheExitLine()) << stovik.output().constData();
        EXPECT_EQ(errorLines(), QStringList()) << stovik.output().constData();
        for (const char* conclusion : {"invalid", "No firmware package(s) found", "Failed to unpack",
                                       "IPC_MSG_EVENT_USB_AVAILABLE_ACTIONS", "current= "})
            EXPECT_EQ(count(QString::fromLatin1(conclusion)), 0) << conclusion << "\n" << stovik.output().constData();
    }
    EXPECT_TRUE(nivra_test::waitFor([&] { return livingMembersOf(group).isEmpty(); }))
        << livingMembersOf(group).size() << " left of the command's process group";
}

INSTANTIATE_TEST_SUITE_P(Cases, StovikEnd,
                         testing::Values(EndCase{"Sigterm", SIGTERM, true}, EndCase{"Sigint", SIGINT, true},
                                         EndCase{"Sigkill", SIGKILL, false}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The GUI's request for the installation of version 2.0.
ipc::IpcMessage installationRequest()
{
    ipc::IpcMessage request(ipc::IPC_MSG_INSTALL_FW, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    request.payload() = QByteArray("2.0").leftJustified(64, '\0');
    return request;
}

// Asks the stovik that runs for the installation of version 2.0, as the GUI
// does, without waiting for the answer.
void requestInstallation(ipc::IpcClient& gui)
{
    gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_STOVIK).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_STOVIK).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_EVENTS_STOVIK).c_str());
    ASSERT_TRUE(gui.sendRequestAsZmqMessage(installationRequest()));
}

// The version script of a package whose README holds its version.
const QByteArray CHECKVERSION = "#!/bin/sh\n"
                                "case \"$1\" in\n"
                                "-v) [ -f \"$2\" ] ;;\n"
                                "-d) cat \"$2\" ;;\n"
                                "*) exit 0 ;;\n"
                                "esac\n";

// A stick in the port, that no check of a plugged one keeps busy, with a
// package of version 2.0 that `prepare` prepares, newer than the installed
// version.
void plugInstallablePackage(const nivra_test::TempRoot& root, const QByteArray& prepare)
{
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageOf(root("/stick"), "2.0",
                                                              {{QStringLiteral("README"), "2.0\n"},
                                                               {QStringLiteral("checkversion.sh"), CHECKVERSION},
                                                               {QStringLiteral("prepare.sh"), prepare}}));
    ASSERT_TRUE(QFile::link(root("/stick"), root("/dev/sda1")));
}

struct PreparationCase
{
    const char* name;
    // What the preparation sends the stick service.
    const char* signal;
    bool killed;
};

void PrintTo(const PreparationCase& c, std::ostream* os)
{
    *os << c.name;
}

class StovikEndDuringPreparation : public StovikProcess, public testing::WithParamInterface<PreparationCase>
{ };

// The preparation of an update may stop the stick service on its way, or
// the service may be killed under it: the preparation runs to its end all
// the same, and a service asked to stop ends as it does otherwise.
TEST_P(StovikEndDuringPreparation, LeavesThePreparationToRunToItsEnd)
{
    const PreparationCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(root("/update")));
    const QByteArray prepare = QByteArray("#!/bin/sh\n"
                                          "echo $$ > \"$NIVRA_ROOT/preparation\"\n"
                                          "kill -") +
                               c.signal +
                               " $PPID\n"
                               "sleep 2\n"
                               "echo prepared > \"$NIVRA_ROOT/mark\"\n";
    ASSERT_NO_FATAL_FAILURE(plugInstallablePackage(root, prepare));
    ASSERT_NO_FATAL_FAILURE(start());

    ipc::IpcClient gui(true);
    ASSERT_NO_FATAL_FAILURE(requestInstallation(gui));

    GroupKiller preparation;
    ASSERT_TRUE(waitForRecordedGroup(root, preparation, QStringLiteral("/preparation"))) << stovik.output().constData();
    ASSERT_TRUE(stovik.waitForExit());
    if (!c.killed) {
        EXPECT_FALSE(stovik.crashed());
        EXPECT_EQ(stovik.exitCode(), 1);
        EXPECT_EQ(count(EXIT_LINE), 1);
        EXPECT_EQ(count(QStringLiteral("Worker thread termination error")), 0) << stovik.output().constData();
        EXPECT_EQ(count(QStringLiteral("/4719_firmware/update/prepare.sh runs: it goes on by itself")), 1)
            << stovik.output().constData();
        EXPECT_EQ(errorLines(), QStringList()) << stovik.output().constData();
    }
    EXPECT_TRUE(nivra_test::waitFor([&] { return root.readFile(QStringLiteral("/mark")) == "prepared\n"; }, 30000))
        << stovik.output().constData();
}

INSTANTIATE_TEST_SUITE_P(Cases, StovikEndDuringPreparation,
                         testing::Values(PreparationCase{"Sigterm", "TERM", false},
                                         PreparationCase{"Sigint", "INT", false},
                                         PreparationCase{"Sigkill", "KILL", true}),
                         [](const testing::TestParamInfo<PreparationCase>& info) {
                             return std::string(info.param.name);
                         });

// The installation's answer that `gui` (as requestInstallation left it)
// receives; -1 when none comes.
int installationAnswer(ipc::IpcClient& gui)
{
    int status = -1;
    const QMetaObject::Connection connection =
        QObject::connect(&gui, &ipc::IpcClient::responseReceived, [&](const ipc::IpcMessage& answer) {
            ipc::DEFAULT_RESPONSE response{0xFFFF};
            if (answer.getId() == ipc::IPC_MSG_INSTALL_FW && answer.readRecord(response))
                status = response.status;
        });
    nivra_test::waitFor([&] { return status >= 0; }, 60000);
    QObject::disconnect(connection);
    return status;
}

// The first preparation of an update stops the stick service and runs on
// until the test lets it end; the service started again refuses an
// installation while it runs, with a line that says so and without a
// second preparation, and installs once it has ended.
TEST_F(StovikProcess, RefusesAnInstallationWhileThePreparationOfAnEarlierRunStillRuns)
{
    ASSERT_TRUE(QDir().mkpath(root("/update")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root("/hold")).constData(), 0600), 0);
    const QByteArray prepare = "#!/bin/sh\n"
                               "echo \"start $$\" >> \"$NIVRA_ROOT/marks\"\n"
                               "if [ ! -e \"$NIVRA_ROOT/held\" ]; then\n"
                               "  : > \"$NIVRA_ROOT/held\"\n"
                               "  kill -TERM $PPID\n"
                               "  cat \"$NIVRA_ROOT/hold\" > /dev/null\n"
                               "fi\n"
                               "echo \"finished $$\" >> \"$NIVRA_ROOT/marks\"\n";
    ASSERT_NO_FATAL_FAILURE(plugInstallablePackage(root, prepare));
    ASSERT_NO_FATAL_FAILURE(start());
    {
        ipc::IpcClient gui(true);
        ASSERT_NO_FATAL_FAILURE(requestInstallation(gui));
        ASSERT_TRUE(stovik.waitForExit(30000)) << stovik.output().constData();
    }
    GroupKiller preparation;
    const QByteArray started = root.readFile(QStringLiteral("/marks"));
    ASSERT_TRUE(started.startsWith("start ")) << started.constData();
    preparation.group = pid_t(started.mid(6).trimmed().toInt());

    ASSERT_NO_FATAL_FAILURE(start());
    ipc::IpcClient gui(true);
    ASSERT_NO_FATAL_FAILURE(requestInstallation(gui));
    EXPECT_EQ(installationAnswer(gui), ipc::FW_STATUS_BUSY) << stovik.output().constData();
    // The line is logged before the answer is sent, but the answer can
    // come in before the service's output is read.
    const QString refused = QStringLiteral("The firmware installation is refused: "
                                           "/var/lib/nivra/4719_firmware/update/prepare.sh of an earlier installation "
                                           "still runs (process %1)")
                                .arg(preparation.group);
    EXPECT_TRUE(stovik.waitForOutput(refused, 30000)) << stovik.output().constData();
    EXPECT_EQ(count(refused), 1) << stovik.output().constData();
    EXPECT_EQ(root.readFile(QStringLiteral("/marks")).toStdString(), started.toStdString());

    // The preparation ends; the next installation goes on.
    QFile hold(root("/hold"));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.close();
    ASSERT_TRUE(nivra_test::waitFor([&] { return livingMembersOf(preparation.group).isEmpty(); }, 30000));
    EXPECT_EQ(root.readFile(QStringLiteral("/marks")).toStdString(),
              (started + "finished " + QByteArray::number(preparation.group) + "\n").toStdString());
    ASSERT_TRUE(gui.sendRequestAsZmqMessage(installationRequest()));
    EXPECT_EQ(installationAnswer(gui), ipc::FW_STATUS_UPDATE_STARTED) << stovik.output().constData();
    const QList<QByteArray> marks = root.readFile(QStringLiteral("/marks")).split('\n');
    ASSERT_EQ(marks.size(), 5) << root.readFile(QStringLiteral("/marks")).constData();
    EXPECT_TRUE(marks[2].startsWith("start ") && marks[3] == "finished " + marks[2].mid(6)) << marks[2].constData();
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(errorLines(), QStringList()) << stovik.output().constData();
}

// The package's check of an installation blocks; stovik asked to stop
// takes it with its group and says only that the installation was stopped.
TEST_F(StovikProcess, AnInstallationCutOffByAStopSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(root("/update")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root("/hold")).constData(), 0600), 0);
    root.writeFile(QStringLiteral("/usr/share/nivra/README"), "1.5\n");
    const QByteArray check = "#!/bin/sh\n"
                             "sleep 600 &\n"
                             "echo $$ > \"$NIVRA_ROOT/command\"\n"
                             "exec cat \"$NIVRA_ROOT/hold\"\n";
    ASSERT_NO_FATAL_FAILURE(nivra_test::makeFirmwarePackageOf(
        root("/stick"), "2.0",
        {{QStringLiteral("README"), "2.0\n"},
         {QStringLiteral("checkversion.sh"), CHECKVERSION},
         {QStringLiteral("checkupdate.sh"), check},
         {QStringLiteral("prepare.sh"), "#!/bin/sh\necho prepared > \"$NIVRA_ROOT/mark\"\n"}}));
    ASSERT_TRUE(QFile::link(root("/stick"), root("/dev/sda1")));
    ASSERT_NO_FATAL_FAILURE(start());
    ipc::IpcClient gui(true);
    ASSERT_NO_FATAL_FAILURE(requestInstallation(gui));
    GroupKiller command;
    ASSERT_TRUE(waitForRecordedGroup(root, command, QStringLiteral("/command"))) << stovik.output().constData();
    const pid_t group = command.group;
    ASSERT_TRUE(nivra_test::waitFor([&] { return livingMembersOf(group).size() == 2; }));

    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(count(QStringLiteral("The firmware installation was stopped: the service ends")), 1)
        << stovik.output().constData();
    EXPECT_EQ(errorLines(), QStringList()) << stovik.output().constData();
    for (const char* conclusion : {"Firmware update skipped", "Firmware update was successful"})
        EXPECT_EQ(count(QString::fromLatin1(conclusion)), 0) << conclusion << "\n" << stovik.output().constData();
    EXPECT_TRUE(nivra_test::waitFor([&] { return livingMembersOf(group).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(root("/mark")));
    EXPECT_FALSE(QFileInfo::exists(root("/var/lib/nivra/4719_firmware")));
}

} // namespace
