// What scripts/run writes and reads below the root while it runs, when a
// file or a folder there has become a link out of the root: runit's
// scripts, the programs' logs and the log folders write nothing through
// it; a program's console output kept within its bound; the USB line's
// links that a run killed outright left, named again only once this run's
// stand-in has made them.
#include "support/runfixture.h"
#include "support/usbgadgetline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

using namespace nivra_test;

class RunLinks : public RunFixture
{
};

// A run whose programs log to their files as on the instrument.
const RunOptions LOGGING_TO_FILES{Launch::Job, {}, {QStringLiteral("LOG4CPLUS_APPENDER=ALL")}};

// svlogd keeps a program's console output in a few files of at most a
// megabyte: the last of it, whole, however much the program prints.
TEST_F(RunLinks, AProgramsConsoleOutputIsKeptWithinItsBound)
{
    const QHash<QString, QByteArray> printingALot{
        {QStringLiteral("src/arm/webrin/webrin"),
         "#!/bin/sh\n"
         "yes 'a line of the console output of a program that prints a lot, ninety-nine bytes "
         "long........' | head -c 100000000\n"
         "echo 'the last line'\n"
         ": >\"$NIVRA_ROOT/printed\"\n"
         "exec sleep 1000\n"}};
    ASSERT_NO_FATAL_FAILURE(start({Launch::Plain, printingALot}));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(root(QStringLiteral("/printed"))); }, 180000));
    const QString logs = root(QStringLiteral("/var/lib/nivra/log/webrin"));
    ASSERT_TRUE(waitFor([&] { return console(root, "webrin").contains("the last line\n"); }, 30000));
    qint64 kept = 0;
    for (const QFileInfo& file : QDir(logs).entryInfoList(QDir::Files | QDir::Hidden))
        kept += file.size();
    // Four full files and the current one.
    EXPECT_LE(kept, 5 * 1000000 + 4096);
    EXPECT_GE(kept, 4 * 990000);
}

// What runit's sv (not the root's stand-in, which takes no log service)
// does with the service folder `folder` below the root.
void runitSv(const TempRoot& root, const char* command, const QString& folder)
{
    QProcess sv;
    sv.start(QStringLiteral("sv"), {QString::fromLatin1(command), root(folder)});
    ASSERT_TRUE(sv.waitForFinished(30000)) << command << " " << folder.toStdString();
}

// A file outside the root that holds "outside\n".
QString outsideFile(const QTemporaryDir& outside, const QString& name)
{
    const QString path = outside.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("outside\n");
    return path;
}

// Every file below `folder`, as "path: content" lines.
QByteArray filesBelow(const QString& folder)
{
    QByteArray found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        found += path.toUtf8() + ": " + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()) + "\n";
    }
    return found;
}

// A file that runit's scripts or the programs' own logs write, replaced by
// a link out of the root while the run runs, then written anew: by a
// restart (control writes asked, the programs open their logs), a crash
// (finish writes ends and reads started) and the stop (down): nothing is
// written outside, and the programs, which log to their files as on the
// instrument, say which file they do not write.
TEST_F(RunLinks, FilesLinkedOutOfTheRootWhileItRunsAreNotWrittenThrough)
{
    ASSERT_NO_FATAL_FAILURE(runWhole(LOGGING_TO_FILES));
    StartedScript& script = run();

    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QStringList linked{QStringLiteral("/etc/service/webrin/asked"), QStringLiteral("/etc/service/webrin/ends"),
                             QStringLiteral("/etc/service/webrin/started"), QStringLiteral("/etc/service/webrin/down"),
                             QStringLiteral("/var/lib/nivra/log/meltra.log"),
                             QStringLiteral("/var/lib/nivra/log/vantel.log")};
    for (const QString& path : linked) {
        const QString target = outsideFile(outside, QFileInfo(path).fileName());
        QFile::remove(root(path));
        ASSERT_TRUE(QFile::link(target, root(path))) << path.toStdString();
    }
    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root.path());
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {QStringLiteral("restart"), QStringLiteral("webrin"),
                                                QStringLiteral("meltra"), QStringLiteral("vantel")});
    ASSERT_TRUE(sv.waitForFinished(60000));
    // The new meltra and vantel opened their logs.
    for (const char* name : {"meltra", "vantel"}) {
        const QString said = QStringLiteral("not writing %1/var/lib/nivra/log/%2.log: it is a link to")
                                 .arg(root.path(), QLatin1String(name));
        EXPECT_TRUE(consoleShows(root, name, said.toUtf8().constData(), 60000));
    }
    ASSERT_TRUE(waitFor(
        [&] { return startedPids(script.output(), QStringLiteral("webrin")).size() >= 2; }, 30000))
        << script.output().constData();
    const qint64 webrin = startedPids(script.output(), QStringLiteral("webrin")).constLast();
    ASSERT_EQ(0, ::kill(pid_t(webrin), SIGKILL));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: webrin ended with exit status 137 (signal 9), starting it again"),
                                     30000))
        << script.output().constData();
    ASSERT_TRUE(waitFor(answers, 60000)) << script.output().constData();
    ASSERT_TRUE(waitFor([&] { return startedPids(script.output(), QStringLiteral("webrin")).size() >= 3; },
                                    30000));
    // The stop makes each service's down file.
    script.ctrlC();
    EXPECT_TRUE(script.waitForExit(60000)) << script.output().constData();
    EXPECT_TRUE(script.output().contains(QStringLiteral("run: %1 is a link to %2: replaced by a file")
                                             .arg(root(QStringLiteral("/etc/service/webrin/down")),
                                                  outside.filePath(QStringLiteral("down")))
                                             .toUtf8()))
        << script.output().constData();
    for (const QString& path : linked) {
        QFile kept(outside.filePath(QFileInfo(path).fileName()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("outside\n")) << path.toStdString() << " was written through";
    }
}

// The log folders linked out while the run runs: a service log's `current`
// linked to nowhere outside, then its svlogd killed and started again; the
// programs' log folder swapped for a link out, then programs and an svlogd
// started again. Nothing is made or written outside, and each file that is
// not written is named.
TEST_F(RunLinks, LogFoldersLinkedOutWhileItRunsAreNotWrittenThrough)
{
    ASSERT_NO_FATAL_FAILURE(runWhole(LOGGING_TO_FILES));
    StartedScript& script = run();
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());

    const QString current = root(QStringLiteral("/var/lib/nivra/log/webrin/current"));
    ASSERT_TRUE(QFile::remove(current));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("current")), current));
    ASSERT_NO_FATAL_FAILURE(runitSv(root, "kill", QStringLiteral("/etc/service/webrin/log")));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: %1 is a link to %2: removed, not written through")
                                         .arg(current, outside.filePath(QStringLiteral("current"))),
                                     30000))
        << script.output().constData();
    // Its new svlogd keeps webrin's output in a file of its own.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(current).isFile() && !QFileInfo(current).isSymLink(); },
                                    30000));
    rootSv(root, "restart", "webrin");
    EXPECT_TRUE(waitFor([&] { return !console(root, "webrin").isEmpty(); }, 60000));

    const QString logs = root(QStringLiteral("/var/lib/nivra/log"));
    ASSERT_EQ(0, ::rename(QFile::encodeName(logs).constData(), QFile::encodeName(logs + ".moved").constData()));
    ASSERT_TRUE(QFile::link(outside.path(), logs));
    ASSERT_NO_FATAL_FAILURE(runitSv(root, "kill", QStringLiteral("/etc/service/voltis/log")));
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("run: %1/voltis leads through %1, a link").arg(logs), 30000))
        << script.output().constData();
    rootSv(root, "restart", "webrin");
    rootSv(root, "restart", "voltis");
    // voltis says it on the run's output, where its refused log service
    // leaves it; webrin in the log that its running svlogd keeps, moved.
    EXPECT_TRUE(script.waitForOutput(QStringLiteral("not writing %1/voltis.log: the folder \"%1\" leads to \"%2\"")
                                         .arg(logs, outside.path()),
                                     60000))
        << script.output().constData();
    // A reader that waits on runsv's pipe keeps the refused log service
    // up: its refusal is named once, and nothing of its reading fails.
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(script.output().count(QStringLiteral("run: %1/voltis leads through").arg(logs).toUtf8()), 1)
        << script.output().constData();
    EXPECT_FALSE(script.output().contains("Resource temporarily unavailable")) << script.output().constData();
    EXPECT_TRUE(waitFor(
        [&] {
            return root.readFile(QStringLiteral("/var/lib/nivra/log.moved/webrin/current"))
                .contains(QStringLiteral("not writing %1/webrin.log").arg(logs).toUtf8());
        },
        60000))
        << root.readFile(QStringLiteral("/var/lib/nivra/log.moved/webrin/current")).right(3000).constData();
    EXPECT_EQ(filesBelow(outside.path()).toStdString(), "");
}

// A run killed outright leaves the USB line's links in dev/, which by the
// next start lead to other programs' terminals: the next run names the
// line only once its own stand-in has made it, and none of it writes to
// those terminals.
TEST_F(RunLinks, AfterAKilledRunTheUsbLineIsNamedOnceThisRunsStandInMadeIt)
{
    {
        StartedScript killed(root, {Launch::Job});
        ASSERT_TRUE(killed.started);
        ASSERT_TRUE(killed.waitForOutput(QStringLiteral("run: USB serial line: "), START_BOUND_MS))
            << killed.output().constData();
        ::kill(pid_t(killed.script.pid()), SIGKILL);
        ASSERT_TRUE(killed.waitForExit(10000));
        ASSERT_TRUE(waitFor([&] { return processesBelow(root.path()).isEmpty(); }, 10000))
            << stillRunningBelow(root.path());
    }
    ASSERT_TRUE(QFileInfo(root(QStringLiteral("/dev/ttyGS0"))).isSymLink());
    // The terminals the killed run's links lead to, now other programs'.
    UsbGadgetLine others[] = {UsbGadgetLine(root(QStringLiteral("/dev/ttyGS0"))),
                              UsbGadgetLine(root(QStringLiteral("/dev/ttyGS0-pc")))};
    const QString slaves[] = {others[0].slave(), others[1].slave()};
    StartedScript next(root, {Launch::Job});
    ASSERT_TRUE(next.started);
    ASSERT_TRUE(next.waitForOutput(QStringLiteral("run: USB serial line: "), START_BOUND_MS)) << next.output().constData();
    const QByteArray output = next.output();
    const int started = output.indexOf("run: started usb-line (pid ");
    EXPECT_GE(started, 0) << output.constData();
    EXPECT_LT(started, output.indexOf("run: USB serial line: ")) << output.constData();
    for (const char* link : {"/dev/ttyGS0", "/dev/ttyGS0-pc"})
        for (const QString& slave : slaves)
            EXPECT_NE(QFileInfo(root(QString::fromLatin1(link))).symLinkTarget(), slave) << link;
    ASSERT_NO_FATAL_FAILURE(next.waitUntilItRunsWhole());
    for (UsbGadgetLine& other : others)
        EXPECT_EQ(other.readFor(200), QByteArray());
}

} // namespace
