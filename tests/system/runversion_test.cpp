// scripts/run's platform version record: a firmware package installed from
// a stick whose README was saved with CR LF line ends still gives the remote
// command line and a PC a clean version after the reboot into it, and the
// record's build date, which the version screen shows, is the build's and
// stays the same from one start of the instrument to the next.
#include "pcend.h"
#include "support/childprocess.h"
#include "support/firmwarepackage.h"
#include "support/runfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace nivra_test;

class RunVersionRecord : public RunFixture
{
};

constexpr int BOUND_MS = 180000;


// Asks ID until the instrument answers it whole ("0", CR, the model, the
// version and the serial number, CR). The first ID also hands the line over
// to the remote commands.
QByteArray askId(PcEnd& pc)
{
    QByteArray id;
    waitFor(
        [&] {
            id = pc.ask("ID", 2);
            return id.startsWith("0\r") && id.count('\r') >= 2;
        },
        BOUND_MS);
    return id;
}

// The version field of an ID answer.
QByteArray versionOf(const QByteArray& id)
{
    return id.split('\r').value(1).split(',').value(1);
}

QByteArray recordLine(const TempRoot& root, int line)
{
    return root.readFile(QStringLiteral("/var/lib/nivra/versions/platform.info")).split('\n').value(line);
}


TEST_F(RunVersionRecord, ACrLfReadmeFromAPackageGivesACleanVersionAndTheBuildDateStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the run's own mount namespace needs root";
    ASSERT_NO_FATAL_FAILURE(start());
    ChildProcess& run = this->run().script;
    const quint16 tcpPort = this->run().briskoPort;
    // The PC's end of the USB line is there once the run names it.
    ASSERT_TRUE(waitFor(
        [&] {
            return console(root, "stovik").contains("Watching /dev for new devices.") &&
                   run.output().contains("run: USB serial line: ");
        },
        BOUND_MS))
        << run.output().constData();
    PcEnd pc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(pc.isOpen());
    ASSERT_TRUE(versionOf(askId(pc)).startsWith("V1.0")) << run.output().constData();
    // The version screen's dates are the compiler's, as the programs write
    // them in their own records.
    const QByteArray builtAtFirst = recordLine(root, 2);
    const QRegularExpression compilerDate(QStringLiteral("^[A-Z][a-z]{2} [1-3]?[0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    EXPECT_TRUE(compilerDate.match(QString::fromLatin1(builtAtFirst)).hasMatch()) << builtAtFirst.constData();

    // A package whose README was saved with CR LF line ends; its own
    // version script reads it so, and its preparation puts it in place and
    // restarts the instrument into it.
    QTemporaryDir stick;
    ASSERT_TRUE(stick.isValid());
    std::vector<PackageMember> members = firmwarePackageMembers("2.1");
    for (PackageMember& member : members) {
        if (member.name == QStringLiteral("README"))
            member.content = "2.1\r\n";
        else if (member.name == QStringLiteral("checkversion.sh"))
            member.content.replace("-d) cat \"$2\" ;;", "-d) tr -d '\\r' <\"$2\" ;;");
        else if (member.name == QStringLiteral("prepare.sh"))
            member.content = "#!/bin/sh\n"
                             "cp \"$NIVRA_ROOT/var/lib/nivra/4719_firmware/update/README\" "
                             "\"$NIVRA_ROOT/usr/share/nivra/README\" && /sbin/shutdown -r now\n";
    }
    ASSERT_NO_FATAL_FAILURE(makeFirmwarePackageOf(stick.path(), "2.1", members));
    ASSERT_EQ(QProcess::execute(QStringLiteral(NIVRA_SOURCE_DIR "/sim/usbstick"), {QStringLiteral("plug"), stick.path()}),
              0);
    ASSERT_TRUE(waitFor([&] { return console(root, "stovik").contains("available= {2.1}"); }, BOUND_MS))
        << console(root, "stovik").constData();
    // Until the stick job has been cleaned up an installation is refused as
    // busy (status 1); any other answer, brisko's own time-out too, leaves
    // it to run. The remote protocol opens the line afresh after its first
    // answer, which drops what comes before.
    ::usleep(500000);
    QByteArray installing;
    ASSERT_TRUE(waitFor(
        [&] {
            installing = pc.ask("INSTFW 2.1", 2, 30000);
            return installing != "0\r1\r";
        },
        BOUND_MS))
        << console(root, "stovik").constData();
    // The reboot has made the USB line again and started brisko.
    ASSERT_TRUE(waitFor(
        [&] {
            const QByteArray output = run.output();
            return output.count("run: runit supervises the services") == 2 &&
                   output.count("run: USB serial line: ") == 2 && output.count("run: started brisko (pid") == 2;
        },
        BOUND_MS))
        << "INSTFW answered " << installing.toPercentEncoding().constData() << "\n"
        << run.output().constData();
    EXPECT_EQ(root.readFile(QStringLiteral("/usr/share/nivra/README")), "2.1\r\n");

    // The remote command line: the version with the build's revision and no
    // stand-in for a control character.
    PcEnd rebootedPc(root(QStringLiteral("/dev/ttyGS0-pc")));
    ASSERT_TRUE(rebootedPc.isOpen());
    const QByteArray id = askId(rebootedPc);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^V2\\.1(-0-g[0-9a-f]+)?$"))
                    .match(QString::fromLatin1(versionOf(id)))
                    .hasMatch())
        << id.toPercentEncoding().constData();

    // A PC's version tables: the platform's (type 37) is 2.1.
    ChildProcess pcClient;
    ASSERT_TRUE(pcClient.start(QStringLiteral("sim/pcclient/pcclient"),
                         {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(tcpPort), QStringLiteral("hello"),
                          QStringLiteral("versions")}));
    ASSERT_TRUE(pcClient.waitForExit(60000));
    const QByteArray tables = pcClient.output();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("table type=37 length=[0-9]+ version=2\\.1 suffix=\""))
                    .match(QString::fromLatin1(tables))
                    .hasMatch())
        << tables.constData() << pcClient.errors().constData();
    EXPECT_FALSE(console(root, "brisko").contains("Failed to match version string"))
        << console(root, "brisko").right(4000).constData();

    // The reboot started the instrument again: the build date is the same.
    EXPECT_EQ(recordLine(root, 2).toStdString(), builtAtFirst.toStdString());
}

} // namespace
