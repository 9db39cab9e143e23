#include "brisko/testbase.h"

#include "shared/logging.h"
#include "shared/loggernames.h"

#include <QProcess>
#include <QTimer>

#include <cstdlib>

namespace brisko {

namespace {

// An argument list and no shell: the PC tool's line cannot smuggle in
// pipes, redirections or a second command.
bool startCommandLine(QProcess& process, const QString& commandLine)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    process.start(program, arguments, QIODevice::ReadWrite);
    return process.waitForStarted(TestBase::SYSCALL_TIMEOUT_MS);
}

} // namespace

TestBase::TestBase(QObject* parent)
    : QObject(parent)
    , m_testKeyTimer(new QTimer(this))
    , m_commandTimer(new QTimer(this))
    , m_extPortTimer(new QTimer(this))
    , m_keyTestRunning(false)
{
    connect(m_testKeyTimer, &QTimer::timeout, this, &TestBase::processTestKeyTimeout);
    connect(m_commandTimer, &QTimer::timeout, this, &TestBase::processCommandTimeout);
    connect(m_extPortTimer, &QTimer::timeout, this, &TestBase::processExtPortTimeout);
}

TestBase::~TestBase() = default;

void TestBase::executeSysCallCommand(QString command, QString& result)
{
    try {
        m_command = command;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const bool finished =
            startCommandLine(process, command) && process.waitForFinished(SYSCALL_TIMEOUT_MS);
        if (finished) {
            const QByteArray output = process.readAll();
            result = QString::fromLatin1(output.constData());
        } else {
            result = QStringLiteral("ERROR");
            NLOG_ERROR(nivra::loggers::BRISKO,
                       "Invalid command or command execution is more than 5 seconds");
        }
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            for (int i = 0; i < TERMINATE_WAITS && !process.waitForFinished(TERMINATE_WAIT_MS);
                 ++i) {
            }
            if (process.state() != QProcess::NotRunning)
                NLOG_ERROR(nivra::loggers::BRISKO,
                           "Process is still runing after termination " << process.processId());
        }
        // The QProcess destructor kills and reaps what is left; a waitpid of
        // our own could take the exit status from under it.
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

void TestBase::scheduleCommand(const QString& command, int delayMs)
{
    m_scheduledCommand = command;
    m_commandTimer->start(delayMs);
}

void TestBase::processCommandTimeout()
{
    m_commandTimer->stop();
    const QString command = m_scheduledCommand;
    NLOG_INFO(nivra::loggers::BRISKO,
              "Timeout expired, command " << command << " executed! ");
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    // Waits for the command like the blocking run it replaces; its failure
    // has no one to be reported to.
    QProcess::execute(program, arguments);
}

void TestBase::processTestKeyTimeout()
{
    m_testKeyTimer->stop();
}

void TestBase::processExtPortTimeout()
{
    m_extPortTimer->stop();
}

} // namespace brisko
