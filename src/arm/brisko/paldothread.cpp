#include "brisko/paldothread.h"

#include "engine/boostseriallinehandler.h"
#include "engine/boostsignalhandler.h"
#include "engine/boosttcphandler.h"
#include "engine/paldoconnection.h"
#include "engine/paldoprotocolfactory.h"
#include "ipc/ipcendpoints.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "paldo/paldoconsumerfactory.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <vector>

namespace brisko {

PaldoThread::PaldoThread()
{
    m_meltraClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO,
                                   ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    m_vantelClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO,
                                   ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL).c_str(),
                                   ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
    // A consumer waiting for an answer that is not coming (the user
    // interface or the DSP service gone) would hold the end of the service
    // up for the whole of its patient waits.
    m_server.setStopHook([this] {
        m_meltraClient.cutWaits();
        m_vantelClient.cutWaits();
    });
}

PaldoThread::~PaldoThread()
{
    m_initialBytes.clear();
}

unsigned short PaldoThread::tcpPort()
{
    if (nivra::isOffDevice()) {
        bool ok = false;
        const unsigned port = qEnvironmentVariable("BRISKO_TCP_PORT").toUInt(&ok);
        if (ok && port > 0 && port < 65536)
            return static_cast<unsigned short>(port);
    }
    return TCP_PORT;
}

int PaldoThread::idleTimeout()
{
    if (nivra::isOffDevice()) {
        bool ok = false;
        const int milliseconds = qEnvironmentVariableIntValue("BRISKO_PC_IDLE_TIMEOUT_MSEC", &ok);
        if (ok && milliseconds > 0)
            return milliseconds;
    }
    return PaldoConnection::IDLE_TIMEOUT_MS;
}

void PaldoThread::run()
{
    NLOG_INFO(nivra::loggers::PALDO_THREAD, "PALDO thread started.");
    m_threadId = QThread::currentThreadId();
    m_startGate.release();
    try {
        runServer();
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::PALDO_THREAD, "The PC data-transfer engine failed: " << e.what());
    }
    m_threadId = nullptr;
    NLOG_INFO(nivra::loggers::PALDO_THREAD, "PALDO thread finishing...");
}

void PaldoThread::runServer()
{
    m_server.enroll(new BoostSignalHandler(m_server, std::vector<int>{SIGINT, SIGTERM}));
    ipc::DeviceLockClient lockClient(&m_vantelHandler);
    lockClient.countRepeatedAnswers(true);
    paldo::PALDOConsumerFactory consumerFactory(&lockClient, &m_meltraHandler, true);
    // The port is below 32768 on the instrument; the handler takes it back
    // as unsigned.
    auto* tcp = new BoostTcpHandler(m_server, static_cast<short>(tcpPort()), new PALDOProtocolFactory(consumerFactory),
                                    TCP_CONNECTIONS);
    tcp->setIdleTimeout(idleTimeout());
    m_server.enroll(tcp);
    m_server.run();
}

void PaldoThread::setInitialBytes(const QByteArray& bytes)
{
    m_initialBytes = bytes;
}

void PaldoThread::enrollSerialLineHandler()
{
    // Off the instrument the gadget's line lies below the root too.
    const std::string port = nivra::sysPath(SERIAL_PORT);
    auto* line = new BoostSerialLineHandler(
        m_server, port.c_str(),
        new PALDOProtocolFactory(m_serialConsumer, m_initialBytes.constData(), size_t(m_initialBytes.size())),
        SERIAL_LINE_NAME, this);
    // A PC program that ended without a word leaves the cable in: its
    // silence gives the line back to the line switch, as a silent TCP
    // connection is closed.
    line->setIdleTimeout(idleTimeout());
    m_server.enroll(line);
}

void PaldoThread::handlerFinished()
{
    emit paldoProtocolDone();
}

void PaldoThread::stopServer()
{
    m_server.stop();
}

} // namespace brisko
