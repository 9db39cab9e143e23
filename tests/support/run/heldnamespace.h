#pragma once

#include <QByteArray>
#include <QSet>

namespace nivra_test {

// The PID namespace of process `pid` ("pid:[N]"), or its namespace of
// another `kind` ("mnt" gives "mnt:[N]"); empty once it has ended.
QByteArray pidNamespaceOf(qint64 pid, const char* kind = "pid");

// The run's PID namespace, held open while this lives: once the last
// process in it has ended, the kernel may give its number to the next
// namespace made, as a run of a test beside this one makes them, and
// "processes in it" would then be that run's.
class HeldNamespace
{
public:
    // Of a process of the run, as the run names it (runsvdir, a service).
    explicit HeldNamespace(qint64 pid);
    ~HeldNamespace();
    HeldNamespace(const HeldNamespace&) = delete;
    HeldNamespace& operator=(const HeldNamespace&) = delete;
    // As pidNamespaceOf() names it; empty when the process had ended or is
    // not in a namespace of its own.
    const QByteArray& operator*() const { return name; }

private:
    int fd;
    QByteArray name;
};

// The processes in the PID namespace `held`, whatever they did to their
// environment, session or mounts: the run's.
QSet<qint64> processesIn(const HeldNamespace& held);

// The run's process 1: the one of its namespace that the namespace knows
// as pid 1.
qint64 processOneOf(const HeldNamespace& ns);

} // namespace nivra_test
