#include "brisko/remotemanager.h"

#include "ipc/ipcendpoints.h"
#include "ipc/ipcmsg.h"
#include "ipc/ipcorigin.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "serial/serialdevice.h"
#include "system/unixsignalhandler.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace brisko {

namespace {

constexpr int LINE_SPEED = 115200;
constexpr int READ_SIZE = 64;
constexpr int LARGEST_WRITE = 63;

void connectClient(ipc::IpcClient& client, ipc::IPC_ENDPOINT requests, ipc::IPC_ENDPOINT responses,
                   ipc::IPC_ENDPOINT events)
{
    client.connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE,
                           ipc::localEndpoint(requests).c_str(),
                           ipc::localEndpoint(responses).c_str(),
                           ipc::localEndpoint(events).c_str());
}

} // namespace

RemoteManager::RemoteManager()
    : m_serialDevice(nullptr)
    , m_vantel(true)
    , m_meltra(true)
    , m_voltis(true)
    , m_stovik(true)
    , m_protocol(remote::InstrumentPeers{&m_vantel, &m_meltra, &m_voltis, &m_stovik})
    , m_finished(false)
{
}

RemoteManager::~RemoteManager()
{
    try {
        delete m_serialDevice;
        m_serialDevice = nullptr;
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

void RemoteManager::connectIpcClients()
{
    connectClient(m_vantel, ipc::ENDPOINT_REQUESTS_VANTEL,
                  ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL, ipc::ENDPOINT_EVENTS_VANTEL);
    connectClient(m_meltra, ipc::ENDPOINT_REQUESTS_MELTRA,
                  ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_MELTRA, ipc::ENDPOINT_EVENTS_MELTRA);
    connectClient(m_voltis, ipc::ENDPOINT_REQUESTS_VOLTIS,
                  ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VOLTIS, ipc::ENDPOINT_EVENTS_VOLTIS);
    connectClient(m_stovik, ipc::ENDPOINT_REQUESTS_STOVIK,
                  ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK, ipc::ENDPOINT_EVENTS_STOVIK);
    // A handler waiting for a program that does not answer (the user
    // interface stopped) would hold the service's end up for the whole
    // wait; the signal itself goes to the PC data-transfer engine.
    for (ipc::IpcClient* client : {&m_vantel, &m_meltra, &m_voltis, &m_stovik})
        client->setStopDescriptor(nivra_system::UnixSignalHandler::stopDescriptor());
    connect(&m_meltra, &ipc::IpcClient::eventPublished, this, &RemoteManager::processIpcEvent,
            Qt::DirectConnection);
    m_meltra.subscribe(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);
    m_protocol.initialize();
    connect(&m_protocol, &remote::RemoteProtocol::exitRemoteProtocol, this,
            &RemoteManager::processExitRemoteProtocol, Qt::DirectConnection);
}

void RemoteManager::startRemoteManager(QString portName, QByteArray& bytes)
{
    m_serialDevice = new serial::SerialDevice(portName, LINE_SPEED, this, READ_SIZE, true,
                                              LARGEST_WRITE);
    // A PC that reads slowly is waited for, but not by a service that stops.
    m_serialDevice->setStopDescriptor(nivra_system::UnixSignalHandler::stopDescriptor());
    m_serialDevice->initialize();
    connect(m_serialDevice, &serial::SerialDevice::eventSerialException, this,
            &RemoteManager::processSerialException, Qt::DirectConnection);
    // The line switch already took the bytes that selected this protocol
    // ("ID" and CR): they are served first.
    m_serialDevice->injectData(bytes);
}

int RemoteManager::heldBytes() const
{
    return m_serialDevice ? m_serialDevice->bufferedBytes() : 0;
}

void RemoteManager::boundLines(QByteArray& buffer)
{
    for (;;) {
        const int cr = buffer.indexOf('\r', m_scanned);
        const int lineEnd = cr < 0 ? buffer.size() : cr + 1;
        if (m_droppingLine) {
            buffer.remove(m_scanned, lineEnd - m_scanned);
            if (cr < 0)
                return;
            m_droppingLine = false;
            continue;
        }
        if ((cr < 0 ? buffer.size() : cr) - m_linesEnd > m_longestLine) {
            NLOG_WARN(nivra::loggers::BRISKO,
                      "Dropped a remote request line longer than " << m_longestLine << " bytes.");
            buffer.remove(m_linesEnd, lineEnd - m_linesEnd);
            m_scanned = m_linesEnd;
            if (cr < 0) {
                m_droppingLine = true;
                return;
            }
            continue;
        }
        m_scanned = lineEnd;
        if (cr < 0)
            return;
        m_linesEnd = lineEnd;
    }
}

void RemoteManager::forget(int count)
{
    m_scanned = std::max(0, m_scanned - count);
    m_linesEnd = std::max(0, m_linesEnd - count);
}

void RemoteManager::processIncomingData(QByteArray& buffer)
{
    // Also while a handler waits: what comes meanwhile is bounded too.
    boundLines(buffer);
    ++m_serving;
    serveLines(buffer);
    // A session that ended while a handler waited is reported once the wait
    // is off the stack: the line switch deletes this manager, its clients
    // and its line at the report.
    if (--m_serving == 0 && m_finished && !m_reported) {
        m_reported = true;
        emit remoteProtocolFinished();
    }
}

void RemoteManager::serveLines(QByteArray& buffer)
{
    for (;;) {
        // Nobody is left to read the replies. Or the program stops (the
        // clients' waits are cut): each request behind would still wait a
        // while for its answer.
        if (m_lineLost || m_vantel.waitsCut())
            return;
        // A handler waiting for an answer lets the event loop deliver more
        // bytes; they wait in the buffer for the outer pass.
        if (!m_protocol.isWaitingForInput())
            return;
        // Without a whole line the protocol could only drop what comes before
        // a command word, which it does as well once the line is whole; asked
        // at every delivery, it would search the growing line each time.
        if (m_linesEnd == 0)
            return;
        const int before = buffer.size();
        const bool taken = m_protocol.processInput(buffer);
        forget(before - buffer.size());
        if (!taken)
            return;
        QByteArray reply;
        if (m_protocol.isCommandReady())
            m_protocol.executeCommand(reply);
        else if (m_protocol.isSyntaxError())
            m_protocol.replySyntaxError(reply);
        else
            continue;
        if (m_serialDevice && !m_lineLost)
            m_serialDevice->send(reply);
    }
}

void RemoteManager::processSerialException()
{
    NLOG_INFO(nivra::loggers::BRISKO, "Cable pushed in USB...");
    m_lineLost = true;
    // A handler waiting for another program would hold the end of the
    // session for as long as its answer takes.
    for (ipc::IpcClient* client : {&m_vantel, &m_meltra, &m_voltis, &m_stovik})
        client->cutWaits();
    finish();
}

void RemoteManager::processExitRemoteProtocol(int exitCode)
{
    NLOG_INFO(nivra::loggers::BRISKO, "Request to exit Remote protocol with code : " << exitCode);
    finish();
}

void RemoteManager::processIpcEvent(ipc::IpcMessage message)
{
    QMutexLocker locker(&m_lock);
    if (message.getId() == ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED)
        ::tzset();
}

void RemoteManager::finish()
{
    // A hang-up after EXIT must not end the session a second time: the line
    // switch would delete the manager twice.
    if (m_finished)
        return;
    m_finished = true;
    if (m_serving > 0)
        return;
    m_reported = true;
    emit remoteProtocolFinished();
}

} // namespace brisko
