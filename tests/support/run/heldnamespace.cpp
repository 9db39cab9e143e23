/*
 * Identifies a PID namespace by the text of its /proc link and finds its processes by comparing
 * that text. HeldNamespace takes the name from the descriptor it holds; processesIn() scans /proc
 * for it, and processOneOf() searches that result.
 */
#include "support/heldnamespace.h"

#include "support/rootprocesses.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nivra_test {

QByteArray pidNamespaceOf(qint64 pid, const char* kind)
{
    char target[64] = {};
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/ns/" + kind;
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

HeldNamespace::HeldNamespace(qint64 pid)
    : fd(::open(QByteArray("/proc/" + QByteArray::number(pid) + "/ns/pid").constData(), O_RDONLY | O_CLOEXEC))
{
    struct stat status = {};
    // The inode number is the N in the link's "pid:[N]", so both names compare equal.
    if (fd >= 0 && ::fstat(fd, &status) == 0)
        name = "pid:[" + QByteArray::number(qulonglong(status.st_ino)) + "]";
    // In the caller's own namespace, processesIn() would find the test program too.
    if (name == pidNamespaceOf(::getpid()))
        name.clear();
}

HeldNamespace::~HeldNamespace()
{
    if (fd >= 0)
        ::close(fd);
}

QSet<qint64> processesIn(const HeldNamespace& held)
{
    const QByteArray& ns = *held;
    QSet<qint64> found;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        // An ended process gives an empty name, which an empty `ns` would match.
        if (number && !ns.isEmpty() && pidNamespaceOf(pid) == ns && !ended(pid))
            found << pid;
    }
    return found;
}

qint64 processOneOf(const HeldNamespace& ns)
{
    for (qint64 pid : processesIn(ns)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        // NSpid lists the pid from the outer namespace inwards: "4321", then "1".
        if (status.open(QIODevice::ReadOnly) &&
            status.readAll().contains(QByteArray("\nNSpid:\t") + QByteArray::number(pid) + "\t1\n"))
            return pid;
    }
    return 0;
}

} // namespace nivra_test
