#pragma once

#include <QProcess>

namespace nivra {

// Owns one child process. A QProcess that is destroyed, killed or
// terminated while its child runs signals the process id it holds; with an
// id that is not the child's own (some emulators report -1) that signal
// would reach every process there is. Here every signal goes to the checked
// id only, and the child that still runs is killed and reaped by it before
// its QProcess is destroyed. A running child whose id cannot be trusted is
// never signalled: its QProcess is then left undestroyed.
class GuardedProcess
{
public:
    GuardedProcess();
    // Takes over `process`, not yet started: a subclass that prepares its
    // child.
    explicit GuardedProcess(QProcess* process);
    ~GuardedProcess();

    GuardedProcess(const GuardedProcess&) = delete;
    GuardedProcess& operator=(const GuardedProcess&) = delete;

    // For starting, reading and waiting; signal the child through the
    // members below, never through the QProcess.
    QProcess& process() { return *m_process; }
    const QProcess& process() const { return *m_process; }

    // The child's own process id, or 0 when there is none to trust.
    qint64 pid() const;
    // False when there is no child with an id of its own to signal.
    bool signal(int signalNumber);
    bool terminate();
    bool kill();
    // Kills a child that still runs and waits up to `timeoutMs` for its end;
    // true once no child runs.
    bool killAndWait(int timeoutMs = 5000);

private:
    QProcess* m_process;
};

} // namespace nivra
