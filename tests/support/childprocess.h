#pragma once

#include "nivra/guardedprocess.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace nivra_test {

// A real program started by a test, with the test's NIVRA_ROOT and extra
// environment, its output collected for assertions. It is killed when the
// test program ends, also when that crashes or is killed (TiedProcess); start
// it from the test's own thread.
class ChildProcess
{
public:
    ChildProcess();
    ~ChildProcess();

    // `program` is a path below the build directory ("src/arm/meltra/meltra")
    // or absolute. A new start forgets the output of the run before.
    bool start(const QString& program, const QStringList& args = {}, const QStringList& environment = {});
    // While it runs; a child that never started or has ended is left alone
    // (a test's clean-up signals it whatever became of it). Whether it was
    // sent.
    bool signal(int signalNumber);
    // Waits for the end; false on time-out.
    bool waitForExit(int timeoutMs = 10000);
    // Waits until the collected standard output contains `text`.
    bool waitForOutput(const QString& text, int timeoutMs = 10000);

    int exitCode() const;
    bool crashed() const;
    qint64 pid() const;
    bool isRunning() const;
    QByteArray output();
    QByteArray errors();

    static QString buildPath(const QString& relative);

    // For watching its state and waiting on it; signal it through signal().
    QProcess& process() { return m_process; }

private:
    void takeWritten();

    nivra::GuardedProcess m_child;
    QProcess& m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// A signal from a test to a process it knows by its id (a service a run
// named, one it found in /proc, a child it forked). kill() takes 0 for the
// caller's own process group and -1 for every process there is, and
// QProcess gives 0 for a child that has ended: an id of 1 or less is never
// signalled, and fails the test, as a process that has ended does
// (IfEnded::Fail) unless the test is only clearing up (IfEnded::Pass). An
// id is given out again soon after its process ended (within minutes on a
// busy machine): a process that is none of the test program's, neither
// started by it nor below a root its tests hold, is taken for one that has
// ended and is not signalled. Whether it was sent.
enum class IfEnded { Fail, Pass };
bool signalProcess(qint64 pid, int signalNumber, IfEnded ifEnded = IfEnded::Fail);
// The same to every process of the group that `leader` leads.
bool signalGroup(qint64 leader, int signalNumber, IfEnded ifEnded = IfEnded::Fail);

} // namespace nivra_test
