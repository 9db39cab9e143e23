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
    void signal(int signalNumber);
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

} // namespace nivra_test
