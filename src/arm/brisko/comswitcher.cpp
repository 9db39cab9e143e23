#include "brisko/comswitcher.h"

#include "brisko/remotemanager.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/unixsignalhandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>

namespace brisko {

namespace {

constexpr char MAGIC_FIRST = 0x0B;
constexpr char MAGIC_SECOND = char(0xBA);
constexpr char CR = 0x0D;
// A flood of bytes costs one pass of the event loop per block, not per byte.
constexpr int LINE_READ_SIZE = 4096;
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
    m_line.clear();
    m_unknownLine = false;
    m_selected = false;
    m_switcherDevice = new serial::SerialDevice(m_portName, BAUD_RATE, this, LINE_READ_SIZE, false, 0, nullptr);
    m_switcherDevice->setStopDescriptor(nivra_system::UnixSignalHandler::stopDescriptor());
    m_switcherDevice->initialize();
}

void ComSwitcher::send(const QByteArray& text)
{
    QByteArray bytes = text;
    if (m_switcherDevice)
        m_switcherDevice->send(bytes);
}

void ComSwitcher::applyBadCommandRule()
{
    if (m_line.endsWith(CR)) {
        send(QByteArrayLiteral("\nUnknown command! \n"));
        m_line.clear();
        m_unknownLine = false;
    } else {
        m_unknownLine = true;
    }
}

ComSwitcher::Selection ComSwitcher::applyRules()
{
    const int n = m_line.size();
    if (n >= 1 && (m_line.at(0) == MAGIC_FIRST || m_line.at(0) == 'I')) {
        if (n == 1)
            return SELECTION_NONE;
        if (m_line.at(1) == 'D') {
            if (n == 2)
                return SELECTION_NONE;
            if (m_line.at(2) == CR)
                return SELECTION_REMOTE;
            applyBadCommandRule();
            return SELECTION_NONE;
        }
        if (m_line.at(1) == MAGIC_SECOND)
            return n >= PALDO_HEADER_SIZE ? SELECTION_PALDO : SELECTION_NONE;
        applyBadCommandRule();
        return SELECTION_NONE;
    }
    send(QByteArrayLiteral("\nPlease write ID or send Magic number !\n"));
    if (m_line.size() > 1)
        m_line.remove(0, 1);
    else
        m_line.clear();
    return SELECTION_NONE;
}

void ComSwitcher::processIncomingData(QByteArray& buffer)
{
    // The line is read in blocks, but a PC's choice shows byte by byte: the
    // rules run once per byte, as they would if each came on its own.
    const QByteArray block = buffer;
    buffer.clear();
    // What comes before the queued hand-over goes with the device.
    if (m_selected)
        return;
    if (block.isEmpty()) {
        applyRules();
        return;
    }
    for (int i = 0; i < block.size(); ++i) {
        const char byte = block.at(i);
        if (m_unknownLine) {
            if (byte == CR) {
                m_line.append(byte);
                applyBadCommandRule();
            }
            continue;
        }
        m_line.append(byte);
        const Selection selection = applyRules();
        if (selection == SELECTION_NONE)
            continue;
        // What came behind the selection in the same block was read off the
        // line already: it goes to the protocol, which would have read it.
        const QByteArray bytes = m_line + block.mid(i + 1);
        m_line.clear();
        m_selected = true;
        if (selection == SELECTION_REMOTE)
            emit remoteProtocolDetected(bytes);
        else
            emit paldoProtocolDetected(bytes);
        return;
    }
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
