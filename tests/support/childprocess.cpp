#include "support/childprocess.h"

#include "support/rootprocesses.h"
#include "support/temproot.h"
#include "support/tiedprocess.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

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

// What /proc gives of a process: its state letter (0 once it is gone),
// its parent and its process group.
struct ProcessStat
{
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
};

ProcessStat statOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The name before the fields may hold any character, ")" too.
    const size_t nameEnd = line.rfind(')');
    ProcessStat stat;
    if (nameEnd == std::string::npos || nameEnd + 2 > line.size())
        return stat;
    std::istringstream fields(line.substr(nameEnd + 2));
    fields >> stat.state >> stat.parent >> stat.group;
    return fields ? stat : ProcessStat{};
}

// Whether process `pid` is one of this test program's: one it started,
// however far down, or one whose NIVRA_ROOT lies in a root its tests hold
// now (a run's services, which the run's own process 1 started). A pid
// the test read earlier (from a run's lines, from /proc) names another
// process once the one it named has ended and the system has given the
// pid out again, which on a busy machine takes minutes: a signal to it
// would stop or end another test's process.
bool isOurs(pid_t pid)
{
    pid_t up = pid;
    for (int depth = 0; depth < 64 && up > 1; ++depth) {
        up = statOf(up).parent;
        if (up == ::getpid())
            return true;
    }
    return inLiveRoot(pid);
}

// The processes of group `leader` that have not ended.
std::vector<pid_t> membersOf(pid_t leader)
{
    std::vector<pid_t> members;
    for (const pid_t pid : processIds()) {
        const ProcessStat stat = statOf(pid);
        if (stat.group == leader && stat.state != 0 && stat.state != 'Z')
            members.push_back(pid);
    }
    return members;
}

bool refused(qint64 pid, int signalNumber, IfEnded ifEnded, const char* what, const std::string& why)
{
    if (ifEnded == IfEnded::Fail)
        ADD_FAILURE() << nameOf(signalNumber) << " to the " << what << " of pid " << pid << " not sent: " << why;
    return false;
}

bool sendSignal(qint64 pid, int signalNumber, IfEnded ifEnded, bool toGroup)
{
    const char* what = toGroup ? "process group" : "process";
    if (pid <= 1) {
        ADD_FAILURE() << nameOf(signalNumber) << " not sent: pid " << pid << " names no " << what
                      << " of the test's (one that has ended, or none was found)";
        return false;
    }
    const std::string endedLong = "it has ended, and the pid now names another process, not one of this test's";
    if (toGroup) {
        const std::vector<pid_t> members = membersOf(pid_t(pid));
        if (members.empty())
            return refused(pid, signalNumber, ifEnded, what, "it has ended");
        for (pid_t member : members)
            if (!isOurs(member))
                return refused(pid, signalNumber, ifEnded, what, endedLong);
        if (::kill(-pid_t(pid), signalNumber) == 0)
            return true;
    } else {
        // Held by a descriptor of its own from the look to the signal, so
        // that the signal reaches the process looked at or none.
        const int held = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (held >= 0) {
            const ProcessStat stat = statOf(pid_t(pid));
            // An ended process not yet waited for takes a signal and does
            // nothing with it.
            const bool ours = stat.state == 'Z' || (stat.state != 0 && isOurs(pid_t(pid)));
            const bool sent = ours && ::syscall(SYS_pidfd_send_signal, held, signalNumber, nullptr, 0) == 0;
            const int error = errno;
            ::close(held);
            if (!ours)
                return refused(pid, signalNumber, ifEnded, what, stat.state == 0 ? "it has ended" : endedLong);
            if (sent)
                return true;
            errno = error;
        }
    }
    const int error = errno;
    if (error == ESRCH)
        return refused(pid, signalNumber, ifEnded, what, "it has ended");
    ADD_FAILURE() << nameOf(signalNumber) << " to the " << what << " of pid " << pid
                  << " not sent: " << std::strerror(error);
    return false;
}

} // namespace

bool signalProcess(qint64 pid, int signalNumber, IfEnded ifEnded)
{
    return sendSignal(pid, signalNumber, ifEnded, false);
}

bool signalGroup(qint64 leader, int signalNumber, IfEnded ifEnded)
{
    return sendSignal(leader, signalNumber, ifEnded, true);
}

} // namespace nivra_test
