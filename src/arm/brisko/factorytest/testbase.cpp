#include "brisko/factorytest/testbase.h"

#include "brisko/factorytest/testextport.h"
#include "brisko/factorytest/testkeynotif.h"
#include "hal/nivra/hwabstractionlayer.h"
#include "nivra/guardedprocess.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "thread/lockguard.h"

#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace brisko {

namespace {

const char* const SUPERVISOR = "/sbin/sv";
int g_keyTestTimeoutMs = 60000;
int g_extPortTimeoutMs = 5000;
// The supervisor needs a moment between stopping a program and the next
// user of its device.
constexpr unsigned SETTLE_SECONDS = 1;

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

TestBase::~TestBase()
{
    try {
        // A PC that ends the session (or loses its cable) during the key
        // test must not leave the instrument without its GUI and power
        // service.
        if (m_keyTestRunning)
            stopKeyTest();
        TestExtPort::reset();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

void TestBase::setKeyTestTimeoutMs(int ms)
{
    g_keyTestTimeoutMs = ms;
}

void TestBase::setExtPortTimeoutMs(int ms)
{
    g_extPortTimeoutMs = ms;
}

void TestBase::runSupervisor(const QStringList& arguments)
{
    // Its exit status is not looked at: the supervisor reports its own
    // failures.
    QProcess::execute(nivra::sysPath(QString::fromLatin1(SUPERVISOR)), arguments);
}

short TestBase::startKeyTest()
{
    m_keyTestRunning = true;
    runSupervisor({QStringLiteral("stop"), QStringLiteral("vantel"), QStringLiteral("voltis")});
    ::sleep(SETTLE_SECONDS);
    TestKeyNotif::createInstance();
    m_testKeyTimer->start(g_keyTestTimeoutMs);
    return 0;
}

short TestBase::stopKeyTest()
{
    m_keyTestRunning = false;
    m_testKeyTimer->stop();
    ::sleep(SETTLE_SECONDS);
    try {
        TestKeyNotif::reset();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
    runSupervisor({QStringLiteral("start"), QStringLiteral("voltis"), QStringLiteral("vantel")});
    return 0;
}

int TestBase::getKeyStatus()
{
    int mask = 0;
    {
        thread::LockGuard guard(TestKeyNotif::getClassLock());
        if (TestKeyNotif* reader = TestKeyNotif::getInstance())
            mask = reader->keyMask() & 0xFFFF;
    }
    if (hal::HwAbstractionLayer::getInstance()->getPowerButtonValue() == 0)
        mask |= TestKeyNotif::POWER_BUTTON_BIT;
    else
        mask &= ~TestKeyNotif::POWER_BUTTON_BIT;
    m_testKeyTimer->start(g_keyTestTimeoutMs);
    return mask;
}

TestExtPort* TestBase::extPort()
{
    m_extPortTimer->start(g_extPortTimeoutMs);
    thread::LockGuard guard(TestExtPort::getClassLock());
    TestExtPort* port = TestExtPort::getInstance();
    return port ? port : TestExtPort::createInstance();
}

void TestBase::startExtPortRxTxTest()
{
    extPort()->armReceiver();
}

short TestBase::getExtPortCTS()
{
    return extPort()->getCTSfromExtPort();
}

void TestBase::setExtPortRTS(short state)
{
    extPort()->setRTStoExtPort(state);
}

void TestBase::executeSysCallCommand(QString command, QString& result)
{
    try {
        m_command = command;
        nivra::GuardedProcess child;
        QProcess& process = child.process();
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
            child.terminate();
            for (int i = 0; i < TERMINATE_WAITS && !process.waitForFinished(TERMINATE_WAIT_MS);
                 ++i) {
            }
            if (process.state() != QProcess::NotRunning)
                NLOG_ERROR(nivra::loggers::BRISKO,
                           "Process is still runing after termination " << process.processId());
        }
        // The guard kills and reaps what is left by the checked id; a waitpid
        // of our own could take the exit status from under it.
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
    NLOG_INFO(nivra::loggers::BRISKO, "Timeout expired for key testing.... ");
    stopKeyTest();
}

void TestBase::processExtPortTimeout()
{
    m_extPortTimer->stop();
    try {
        TestExtPort::reset();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

} // namespace brisko
