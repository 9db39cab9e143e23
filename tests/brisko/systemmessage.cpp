#include "systemmessage.h"

#include "shared/syspath.h"

#include <QProcess>
#include <QStringList>

namespace brisko_test {

QString systemEventSocketPath()
{
    return nivra::sysPath(QStringLiteral("/tmp/nivra.system.event"));
}

bool sendSystemMessage(const QByteArray& text, bool asNobody)
{
    QStringList command{QStringLiteral("socat"), QStringLiteral("-u"), QStringLiteral("-"),
                        QStringLiteral("UNIX-CONNECT:") + systemEventSocketPath()};
    if (asNobody)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                  command;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted(5000))
        return false;
    process.write(text);
    process.closeWriteChannel();
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace brisko_test
