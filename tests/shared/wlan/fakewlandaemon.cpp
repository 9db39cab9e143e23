/*
 * Runs the simulated daemon as a child process and talks to it in lines of text: commands go to
 * its standard input, confirmations and received requests come back on its standard output.
 * readOutput() collects complete lines in m_lines, and waitForLine() moves m_consumed forward over
 * them, so a confirmation is used only once. Lines passed over stay in the list, where requests()
 * still finds them.
 */
#include "fakewlandaemon.h"

#include "nivra/syspath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace nivra_test {

const QString FakeWlanDaemon::DEVICE_SOCKET_PATH = QStringLiteral("/var/run/hostapd/wlan0");

FakeWlanDaemon::~FakeWlanDaemon()
{
    if (m_process.state() != QProcess::NotRunning) {
        // End of input lets the daemon finish by itself; it is killed only if that takes over 2 s.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000))
            kill();
    }
}

bool FakeWlanDaemon::start(const QStringList& arguments)
{
    m_lines.clear();
    m_pending.clear();
    m_consumed = 0;
    const QString socketPath = nivra::sysPath(DEVICE_SOCKET_PATH);
    QDir().mkpath(QFileInfo(socketPath).absolutePath());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(NIVRA_BINARY_DIR "/sim/hostapd/hostapdsim"), QStringList{socketPath} + arguments);
    return m_process.waitForStarted(5000) && waitForLine(QStringLiteral("ready"));
}

bool FakeWlanDaemon::steer(const QString& line)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    // Only the first word is confirmed: "answer X" waits for "done: answer".
    return waitForLine(QStringLiteral("done: ") + line.section(QLatin1Char(' '), 0, 0));
}

bool FakeWlanDaemon::answer(const QString& command, const QString& reply)
{
    return steer(QStringLiteral("answer ") + command + QLatin1Char('\t') + reply);
}

int FakeWlanDaemon::sendEvent(const QString& text)
{
    m_process.write((QStringLiteral("event ") + text + QLatin1Char('\n')).toUtf8());
    QString line;
    // -1 means no confirmation; 0 is a valid count of receivers.
    if (!waitForLine(QStringLiteral("sent: "), &line))
        return -1;
    return line.mid(6).toInt();
}

void FakeWlanDaemon::kill()
{
    m_child.killAndWait(5000);
}

QStringList FakeWlanDaemon::requests()
{
    // The daemon handles its input in order: once it confirms this line,
    // every request it answered before has reached us.
    if (m_process.state() == QProcess::Running)
        steer(QStringLiteral("sync"));
    readOutput();
    QStringList result;
    for (const QString& line : m_lines) {
        if (line.startsWith(QLatin1String("request: ")))
            result.append(line.mid(9));
    }
    return result;
}

void FakeWlanDaemon::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    int end;
    // An unfinished line waits in m_pending. Cutting bytes before decoding keeps split UTF-8
    // characters whole.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

bool FakeWlanDaemon::waitForLine(const QString& prefix, QString* line)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readOutput();
        while (m_consumed < m_lines.size()) {
            const QString& candidate = m_lines.at(m_consumed++);
            if (candidate.startsWith(prefix)) {
                if (line)
                    *line = candidate;
                return true;
            }
        }
        if (timer.elapsed() > 5000 || m_process.state() == QProcess::NotRunning)
            return false;
        // Short waits, so that the 5 s limit and the process state are checked again.
        m_process.waitForReadyRead(100);
    }
}

} // namespace nivra_test
