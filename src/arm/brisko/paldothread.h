#pragma once

#include "engine/boostcommunicationserver.h"
#include "engine/icallback.h"
#include "ipc/devicelockclient.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "paldo/paldoconsumer.h"

#include <QByteArray>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace brisko {

// The thread of the PC data-transfer engine: it serves the protocol on TCP
// from the start and on the USB serial line after each selection there, and
// owns what the consumers reach the other programs through. Its IPC clients
// are created in the event-loop thread, which services their sockets; the
// consumers wait for answers by sleeping.
//
// SIGINT and SIGTERM stop the engine (through the event loop's signal
// hook); the thread then ends, and with it the service (exit code 0). A
// stop cuts the consumers' waits for the other programs short, so that a
// peer that is gone cannot hold the end up.
class PaldoThread : public QThread, public ICallback
{
    Q_OBJECT

public:
    static constexpr unsigned short TCP_PORT = 18571;
    static constexpr unsigned short TCP_CONNECTIONS = 3;
    // The PC protocol on the serial line always uses the USB gadget's line.
    static constexpr const char* SERIAL_PORT = "/dev/ttyGS0";
    static constexpr const char* SERIAL_LINE_NAME = "USB Serial Line";

    // Connects the two clients. Throws zmq::error_t.
    PaldoThread();
    ~PaldoThread() override;

    // Taken by the line switch at its construction; released by run().
    QSemaphore& startGate() { return m_startGate; }
    // True while run() executes.
    bool isServing() const { return m_threadId.load() != nullptr; }

    // From the event-loop thread, one after the other, for each selection.
    void setInitialBytes(const QByteArray& bytes);
    void enrollSerialLineHandler();

    // The engine, on its thread: the serial-line handler has ended.
    void handlerFinished() override;

    // Any thread: the engine stops, run() returns.
    void stopServer();

    // Off the instrument BRISKO_TCP_PORT replaces the port.
    static unsigned short tcpPort();
    // How long a PC may stay silent, on TCP and on the serial line alike;
    // off the instrument BRISKO_PC_IDLE_TIMEOUT_MSEC replaces it, for tests.
    static int idleTimeout();

signals:
    void paldoProtocolDone();

protected:
    void run() override;

private:
    void runServer();

    QSemaphore m_startGate{1};
    std::atomic<Qt::HANDLE> m_threadId{nullptr};
    QByteArray m_initialBytes;
    ipc::IpcClient m_meltraClient{false};
    ipc::IpcClient m_vantelClient{false};
    ipc::IpcClientTimeoutHandler m_meltraHandler{&m_meltraClient};
    ipc::IpcClientTimeoutHandler m_vantelHandler{&m_vantelClient};
    BoostCommunicationServer m_server;
    ipc::DeviceLockClient m_serialLockClient{&m_vantelHandler};
    paldo::PALDOConsumer m_serialConsumer{&m_serialLockClient, &m_meltraHandler, true};
};

} // namespace brisko
