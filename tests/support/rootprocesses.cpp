#include "support/rootprocesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace nivra_test {

QSet<qint64> processesBelow(const QString& root)
{
    QSet<qint64> found;
    const QByteArray entry = "NIVRA_ROOT=" + root.toUtf8();
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(name));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(entry))
            found << pid;
    }
    return found;
}

bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

QSet<qint64> runningBelow(const QString& root)
{
    QSet<qint64> running = processesBelow(root);
    for (auto it = running.begin(); it != running.end();)
        it = ended(*it) ? running.erase(it) : std::next(it);
    return running;
}

std::string describeProcesses(const QSet<qint64>& pids)
{
    QList<qint64> sorted(pids.begin(), pids.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (qint64 pid : sorted) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly)) {
            text += "pid " + std::to_string(pid) + ": gone\n";
            continue;
        }
        const QByteArray line = stat.readAll();
        QByteArray command = commandLine.readAll();
        command.replace('\0', ' ');
        text += "pid " + std::to_string(pid) + " (state " + line.mid(line.lastIndexOf(')') + 2, 1).toStdString() +
                "): " + command.trimmed().toStdString() + "\n";
    }
    return text;
}

} // namespace nivra_test
