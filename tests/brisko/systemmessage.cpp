/*
 * Runs socat as a child process to put text on the system-event socket, either as the test's own
 * user or, through setpriv, as uid and gid 65534. Both public functions share one runner and
 * differ in how they read its result: the first wants exit code 0, the second accepts whatever
 * code socat ends with and fails on -1.
 */
#include "systemmessage.h"

#include "nivra/guardedprocess.h"
#include "nivra/syspath.h"

#include <QProcess>
#include <QStringList>

namespace brisko_test {

QString systemEventSocketPath()
{
    return nivra::sysPath(QStringLiteral("/tmp/nivra.system.event"));
}

namespace {

// socat's exit code, -1 when it did not run to its end.
int runSocat(const QByteArray& text, bool asNobody)
{
    QStringList command{QStringLiteral("socat"), QStringLiteral("-u"), QStringLiteral("-"),
                        QStringLiteral("UNIX-CONNECT:") + systemEventSocketPath()};
    if (asNobody)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                  command;
    nivra::GuardedProcess child;
    QProcess& process = child.process();
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The list is passed by reference, so by the time start() runs it has lost the program name
    // and holds just the arguments.
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted(5000))
        return -1;
    process.write(text);
    // Closing the channel gives socat its end of file; without it socat would keep reading and the
    // wait below would run out.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

bool sendSystemMessage(const QByteArray& text)
{
    return runSocat(text, false) == 0;
}

bool sendSystemMessageAsNobody(const QByteArray& text)
{
    return runSocat(text, true) >= 0;
}

} // namespace brisko_test
