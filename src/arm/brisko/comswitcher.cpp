#include "brisko/comswitcher.h"

#include "brisko/remote/remotemanager.h"
#include "shared/loggernames.h"
#include "shared/logging.h"
#include "shared/syspath.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>

namespace brisko {

namespace {

constexpr char MAGIC_FIRST = 0x0B;
constexpr char MAGIC_SECOND = char(0xBA);
constexpr char CR = 0x0D;
// The engine's connections unlock through the user interface when it stops.
constexpr int PALDO_THREAD_JOIN_MS = 60000;

} // namespace

ComSwitcher::ComSwitcher() : m_portName(nivra::sysPath(QString::fromLatin1(DEFAULT_PORT)))
{
    // The gadget's line moves below the root off the instrument; a port
    // given by name is taken as it is.
    if (qEnvironmentVariableIsSet("COM_SERIAL_PORT")) {
        const QString value = qEnvironmentVariable("COM_SERIAL_PORT");
        if (value.isEmpty()) {
            NLOG_WARN(nivra::loggers::BRISKO, "Using default serial port: " << DEFAULT_PORT);
        } else {
            m_portName = value;
            NLOG_INFO(nivra::loggers::BRISKO, "Using alternative serial port: " << m_portName);
        }
    }
    createSwitcherSerialDevice();
    m_paldoThread.startGate().acquire();
    connect(this, &ComSwitcher::remoteProtocolDetected, this, &ComSwitcher::processRemoteProtocolSelection,
            Qt::QueuedConnection);
    connect(this, &ComSwitcher::paldoProtocolDetected, this, &ComSwitcher::processPaldoProtocolSelection,
            Qt::QueuedConnection);
    connect(&m_paldoThread, &QThread::finished, this, &ComSwitcher::paldoThreadDone, Qt::QueuedConnection);
    connect(&m_paldoThread, &PaldoThread::paldoProtocolDone, this, &ComSwitcher::paldoProtocolParsingFinished,
            Qt::QueuedConnection);
}

ComSwitcher::~ComSwitcher()
{
    try {
        // Nothing the stopping thread reports may create a device again.
        disconnect(&m_paldoThread, nullptr, this, nullptr);
        releaseSwitcherSerialDevice();
        stopPaldoThread();
        if (m_paldoThread.isServing()) {
            NLOG_ERROR(nivra::loggers::BRISKO, "PALDO thread is still running, it should be dead by now!");
            m_paldoThread.terminate();
            m_paldoThread.wait();
        }
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void ComSwitcher::initialize()
{
    m_paldoThread.start(QThread::InheritPriority);
    m_paldoThread.startGate().acquire();
    m_paldoThread.startGate().release();
    NLOG_INFO(nivra::loggers::BRISKO, "PALDO Protocol handling in separate thread started.");
}

void ComSwitcher::stopPaldoThread()
{
    if (!m_paldoThread.isRunning())
        return;
    m_paldoThread.stopServer();
    QElapsedTimer timer;
    timer.start();
    while (!m_paldoThread.wait(20) && timer.elapsed() < PALDO_THREAD_JOIN_MS)
        QCoreApplication::processEvents();
}

void ComSwitcher::releaseSwitcherSerialDevice()
{
    try {
        delete m_switcherDevice;
        m_switcherDevice = nullptr;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void ComSwitcher::createSwitcherSerialDevice()
{
    m_switcherDevice = new serial::SerialDevice(m_portName, BAUD_RATE, this, 1, false, 0, nullptr);
    m_switcherDevice->initialize();
}

void ComSwitcher::send(const QByteArray& text)
{
    QByteArray bytes = text;
    if (m_switcherDevice)
        m_switcherDevice->send(bytes);
}

void ComSwitcher::applyBadCommandRule(QByteArray& buffer)
{
    if (buffer.endsWith(CR)) {
        send(QByteArrayLiteral("\nUnknown command! \n"));
        buffer.clear();
    }
}

void ComSwitcher::processIncomingData(QByteArray& buffer)
{
    const int n = buffer.size();
    if (n >= 1 && (buffer.at(0) == MAGIC_FIRST || buffer.at(0) == 'I')) {
        if (n == 1)
            return;
        if (buffer.at(1) == 'D') {
            if (n == 2)
                return;
            if (buffer.at(2) == CR)
                emit remoteProtocolDetected(QByteArray(buffer.constData(), buffer.size()));
            else
                applyBadCommandRule(buffer);
            return;
        }
        if (buffer.at(1) == MAGIC_SECOND) {
            if (n >= PALDO_HEADER_SIZE)
                emit paldoProtocolDetected(QByteArray(buffer.constData(), buffer.size()));
            return;
        }
        applyBadCommandRule(buffer);
        return;
    }
    send(QByteArrayLiteral("\nPlease write ID or send Magic number !\n"));
    if (buffer.size() > 1)
        buffer.remove(0, 1);
    else
        buffer.clear();
}

void ComSwitcher::processRemoteProtocolSelection(QByteArray bytes)
{
    NLOG_INFO(nivra::loggers::BRISKO, "Starting REMOTE protocol with " << bytes.size() << " bytes left in the buffer");
    releaseSwitcherSerialDevice();
    m_remoteManager = new RemoteManager();
    m_remoteManager->connectIpcClients();
    m_remoteManager->startRemoteManager(m_portName, bytes);
    connect(m_remoteManager, &RemoteManager::remoteProtocolFinished, this, &ComSwitcher::remoteProcolDone,
            Qt::QueuedConnection);
}

void ComSwitcher::processPaldoProtocolSelection(QByteArray bytes)
{
    NLOG_INFO(nivra::loggers::BRISKO, "Starting PALDO protocol with " << bytes.size() << " bytes left in the buffer");
    releaseSwitcherSerialDevice();
    m_paldoThread.setInitialBytes(bytes);
    m_paldoThread.enrollSerialLineHandler();
}

void ComSwitcher::remoteProcolDone()
{
    if (!m_remoteManager) {
        // Both ends of one remote mode reported it (an exit request and the
        // cable): the line is ours already.
        NLOG_INFO(nivra::loggers::BRISKO, "REMOTE Protocol handling has finished already.");
        return;
    }
    NLOG_INFO(nivra::loggers::BRISKO, "REMOTE Protocol handling has finished.");
    try {
        delete m_remoteManager;
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
    m_remoteManager = nullptr;
    createSwitcherSerialDevice();
}

void ComSwitcher::paldoProtocolParsingFinished()
{
    NLOG_INFO(nivra::loggers::BRISKO, "PALDO Protocol finished (cable replugged).");
    createSwitcherSerialDevice();
}

void ComSwitcher::paldoThreadDone()
{
    NLOG_INFO(nivra::loggers::BRISKO, "PALDO Protocol handling in separate thread has finished.");
    QCoreApplication::exit(0);
}

} // namespace brisko
