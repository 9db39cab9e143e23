/*
 * Looks at a run from outside: by a request to the GUI, by the log files below the root and by the
 * root's own sv; it also writes power requests. The console checks poll the log and return a
 * result that carries its end, so a failed assertion shows what the service said.
 */
#include "support/runprobes.h"

#include "support/vantelrequester.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>

namespace nivra_test {

bool answers()
{
    VantelRequester vantel(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    return vantel.status(ipc::IPC_MSG_RESET_STATE) == 0;
}

QByteArray console(const TempRoot& root, const char* service)
{
    return root.readFile(QStringLiteral("/var/lib/nivra/log/%1/current").arg(QLatin1String(service)));
}

::testing::AssertionResult consoleShows(const TempRoot& root, const char* service, const char* text, int ms)
{
    if (waitFor([&] { return console(root, service).contains(text); }, ms))
        return ::testing::AssertionSuccess();
    // The log is read again here, so its last 4000 bytes may hold lines written after the wait
    // ended.
    return ::testing::AssertionFailure() << service << " did not say \"" << text << "\" within " << ms << " ms:\n"
                                         << console(root, service).right(4000).constData();
}

::testing::AssertionResult briskoAttached(const TempRoot& root)
{
    ::testing::AssertionResult attached = consoleShows(root, "hostapd", "request: ATTACH", 120000);
    // Only a failure gets the two logs added, to show which side did not get that far.
    if (!attached)
        for (const char* service : {"brisko", "meltra"})
            attached << service << ":\n" << console(root, service).right(4000).constData();
    return attached;
}

QByteArray rootSv(const TempRoot& root, const char* command, const char* service)
{
    QProcess sv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With this set, processesBelow() finds sv too while it runs.
    environment.insert(QStringLiteral("NIVRA_ROOT"), root.path());
    sv.setProcessEnvironment(environment);
    sv.start(root(QStringLiteral("/sbin/sv")), {QString::fromLatin1(command), QString::fromLatin1(service)});
    sv.waitForFinished(30000);
    return sv.readAllStandardOutput();
}

QByteArray svStatus(const TempRoot& root, const char* service)
{
    return rootSv(root, "status", service);
}

void askForPower(const TempRoot& root, const QByteArray& line)
{
    // Opened for reading as well, a FIFO needs no reader on Linux; O_NONBLOCK makes a write to a
    // full one fail instead of wait.
    const int fd = ::open(QFile::encodeName(root(QStringLiteral("/var/lib/nivra-sim/power"))).constData(),
                          O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "no FIFO of power requests";
    EXPECT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
    ::close(fd);
}

} // namespace nivra_test
