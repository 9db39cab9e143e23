#include "support/childprocess.h"

#include "support/tiedprocess.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace nivra_test {

ChildProcess::ChildProcess() : m_child(new TiedProcess), m_process(m_child.process()) { }

// The guard kills and reaps a child that still runs.
ChildProcess::~ChildProcess() = default;

QString ChildProcess::buildPath(const QString& relative)
{
    if (relative.startsWith(QLatin1Char('/')))
        return relative;
    return QStringLiteral(NIVRA_BINARY_DIR "/") + relative;
}

bool ChildProcess::start(const QString& program, const QStringList& args, const QStringList& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
        else
            env.remove(entry);
    }
    m_process.setProcessEnvironment(env);
    m_out.clear();
    m_err.clear();
    m_process.start(buildPath(program), args);
    // A child without a process id of its own counts as not started.
    return m_process.waitForStarted(10000) && m_process.processId() > 0;
}

bool ChildProcess::signal(int signalNumber)
{
    return m_child.signal(signalNumber);
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    takeWritten();
    return finished;
}

bool ChildProcess::waitForOutput(const QString& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        takeWritten();
        if (m_out.contains(text.toUtf8()))
            return true;
        if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(50);
    }
}

int ChildProcess::exitCode() const
{
    return m_process.exitCode();
}

bool ChildProcess::crashed() const
{
    return m_process.exitStatus() == QProcess::CrashExit;
}

qint64 ChildProcess::pid() const
{
    return m_process.processId();
}

bool ChildProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

// The pipes are read now, not only when an event loop comes round to
// them: a line the child wrote before an event the test has just seen is
// there, however late the loop would have taken it.
void ChildProcess::takeWritten()
{
    if (m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(0);
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
}

QByteArray ChildProcess::output()
{
    takeWritten();
    return m_out;
}

QByteArray ChildProcess::errors()
{
    takeWritten();
    return m_err;
}

namespace {

std::string nameOf(int signalNumber)
{
    const char* name = ::sigabbrev_np(signalNumber);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signalNumber);
}

bool sendSignal(qint64 target, qint64 pid, int signalNumber, IfEnded ifEnded, const char* what)
{
    if (pid <= 1) {
        ADD_FAILURE() << nameOf(signalNumber) << " not sent: pid " << pid << " names no " << what
                      << " of the test's (one that has ended, or none was found)";
        return false;
    }
    if (::kill(pid_t(target), signalNumber) == 0)
        return true;
    const int error = errno;
    if (error != ESRCH || ifEnded == IfEnded::Fail)
        ADD_FAILURE() << nameOf(signalNumber) << " to the " << what << " of pid " << pid << " not sent: "
                      << (error == ESRCH ? "it has ended" : std::strerror(error));
    return false;
}

} // namespace

bool signalProcess(qint64 pid, int signalNumber, IfEnded ifEnded)
{
    return sendSignal(pid, pid, signalNumber, ifEnded, "process");
}

bool signalGroup(qint64 leader, int signalNumber, IfEnded ifEnded)
{
    return sendSignal(-leader, leader, signalNumber, ifEnded, "process group");
}

} // namespace nivra_test
