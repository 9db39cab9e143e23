// The program skeleton as a real process: it leaves its loop on the handled
// signals with exit code 1, logs the exit line last, releases its
// singletons and leaves its version record.
#include "support/childprocess.h"
#include "support/programsignalhandlers.h"
#include "support/temproot.h"
#include "system/unixsignalhandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTimer>

#include <csignal>
#include <poll.h>
#include <unistd.h>

using nivra_test::ChildProcess;
using nivra_test::TempRoot;

namespace {

bool stopDescriptorReadable()
{
    pollfd descriptor{nivra_system::UnixSignalHandler::stopDescriptor(), POLLIN, 0};
    return descriptor.fd >= 0 && ::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLIN);
}

// An application whose loop the program's own signal handlers end.
class UnixSignalHandlerLoop : public testing::Test
{
protected:
    UnixSignalHandlerLoop() { nivra_system::installDefaultSignalHandlers(); }

    int argc = 1;
    char name[5] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    const nivra_test::ProgramSignalHandlers handlers;
};

} // namespace

TEST(UnixSignalHandler, HandledSignalsEndTheProgramNormally)
{
    for (int sig : {SIGTERM, SIGINT, SIGABRT}) {
        TempRoot root;
        ChildProcess program;
        ASSERT_TRUE(program.start(QStringLiteral("tests/shared/programs/skeletonprogram"), {},
                                  {QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")}));
        ASSERT_TRUE(program.waitForOutput(QStringLiteral("READY")));
        program.signal(sig);
        ASSERT_TRUE(program.waitForExit());
        EXPECT_FALSE(program.crashed()) << sig;
        EXPECT_EQ(program.exitCode(), 1) << sig;
        const QStringList lines = QString::fromUtf8(program.output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        // A default build says first that it changes nothing of the host.
        const QStringList logLines = lines.filter(QStringLiteral(" sec] - "));
        ASSERT_FALSE(logLines.isEmpty());
        EXPECT_TRUE(logLines.first().contains(QLatin1String("Off-device build: stand-ins replace the system clock")))
            << logLines.first().toStdString();
        EXPECT_TRUE(lines.last().endsWith(QLatin1String("Service released"))) << lines.last().toStdString();
        EXPECT_TRUE(lines[lines.size() - 2].endsWith(QLatin1String("] - Exiting application normally.")));

        const QStringList record = QString::fromUtf8(root.readFile(
            QStringLiteral("/var/lib/nivra/versions/skeleton.info"))).split(QLatin1Char('\n'));
        ASSERT_EQ(record.size(), 5) << sig; // four lines, each ended by a line feed
        EXPECT_EQ(record[0], QLatin1String("Skeleton Program"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^T4719_\\d+\\.\\d+$")).match(record[1]).hasMatch());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2} \\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                        .match(record[2]).hasMatch()) << record[2].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(record[3]).hasMatch());
        EXPECT_TRUE(record[4].isEmpty());
    }
}

TEST(UnixSignalHandler, LaterRegistrationReplacesTheExitCode)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    {
        const nivra_test::ProgramSignalHandlers handlers;
        nivra_system::installDefaultSignalHandlers();
        nivra_system::UnixSignalHandler(SIGINT, 3);
        nivra_system::UnixSignalHandler::attachToEventLoop();
        QTimer::singleShot(10, [] { ::raise(SIGINT); });
        EXPECT_EQ(nivra_system::UnixSignalHandler::exec(), 3);
        EXPECT_TRUE(stopDescriptorReadable());
    }
    EXPECT_FALSE(stopDescriptorReadable()) << "the stop descriptor stays readable after the test";
}

TEST_F(UnixSignalHandlerLoop, ASignalDuringTheStartUpEndsTheLoopOnceItRuns)
{
    ::raise(SIGTERM);
    nivra_system::UnixSignalHandler::attachToEventLoop();
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(nivra_system::UnixSignalHandler::exec(), 1);
}

// A start that lets events through before the loop (processEvents(), a
// wait with a loop of its own) reads the signal while no loop could end.
TEST_F(UnixSignalHandlerLoop, ASignalReadBeforeTheLoopRunsEndsItAtOnce)
{
    nivra_system::UnixSignalHandler::attachToEventLoop();
    bool read = false;
    const int hook = nivra_system::UnixSignalHandler::addHook([&](int) {
        read = true;
        return false;
    });
    ::raise(SIGTERM);
    ASSERT_TRUE(nivra_test::waitFor([&] { return read; }, 10000));
    nivra_system::UnixSignalHandler::removeHook(hook);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(nivra_system::UnixSignalHandler::exec(), 1);
    // Once ended, a later loop runs as any other.
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(nivra_system::UnixSignalHandler::exec(), 7);
}

TEST(UnixSignalHandler, FileNamesAreUtf8OnDisk)
{
    TempRoot root;
    // The instrument runs in the C locale, whose codec is not UTF-8: start
    // from a codec that would put other bytes on disk.
    QTextCodec* const before = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    nivra_system::setUtf8FileNameCodec();
    const QString name = QStringLiteral("Sitzung-\u00e4\u00f6\u00fc");
    QFile file(root.path() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(QFile::exists(root.path() + QStringLiteral("/Sitzung-\u00e4\u00f6\u00fc")));
    const QByteArray utf8 = root.path().toUtf8() + "/Sitzung-\xc3\xa4\xc3\xb6\xc3\xbc";
    EXPECT_EQ(::access(utf8.constData(), F_OK), 0);
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).contains(name));
    QTextCodec::setCodecForLocale(before);
}
