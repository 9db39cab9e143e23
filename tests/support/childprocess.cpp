#include "support/childprocess.h"

#include "support/tiedprocess.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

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

void ChildProcess::signal(int signalNumber)
{
    m_child.signal(signalNumber);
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

} // namespace nivra_test
