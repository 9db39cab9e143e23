#include "nivra/guardedprocess.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <csignal>
#include <sys/types.h>

namespace nivra {

GuardedProcess::GuardedProcess() : m_process(new QProcess()) { }

GuardedProcess::GuardedProcess(QProcess* process) : m_process(process) { }

GuardedProcess::~GuardedProcess()
{
    if (!killAndWait()) {
        // Destroying it now would make the QProcess signal the id itself.
        NLOG_ERROR(loggers::NIVRA_SYSTEM, "Child process " << m_process->program()
                                                           << " still runs and has no process id of its own; "
                                                              "it is left running");
        return;
    }
    delete m_process;
}

qint64 GuardedProcess::pid() const
{
    const qint64 id = m_process->processId();
    return id > 0 ? id : 0;
}

bool GuardedProcess::signal(int signalNumber)
{
    const qint64 id = pid();
    return id > 0 && ::kill(static_cast<pid_t>(id), signalNumber) == 0;
}

bool GuardedProcess::terminate()
{
    return signal(SIGTERM);
}

bool GuardedProcess::kill()
{
    return signal(SIGKILL);
}

bool GuardedProcess::killAndWait(int timeoutMs)
{
    if (m_process->state() == QProcess::NotRunning)
        return true;
    if (m_process->state() == QProcess::Starting)
        m_process->waitForStarted(timeoutMs);
    // A child that ended and was reaped before Qt's event loop took its end
    // refuses the signal: its end is waited for all the same.
    kill();
    m_process->waitForFinished(timeoutMs);
    return m_process->state() == QProcess::NotRunning;
}

} // namespace nivra
