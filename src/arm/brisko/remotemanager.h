#pragma once

#include "brisko/remote/nivraremoteprotocol.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "serial/serialdeviceclient.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

namespace serial {
class SerialDevice;
}

namespace brisko {

// One remote-command session on the USB serial line: owns the line, the
// command set and the clients its handlers use, and reports the end of the
// session once, by remoteProtocolFinished().
class RemoteManager : public QObject,
                      public serial::SerialDeviceClient,
                      public shared::InitSingletonT<RemoteManager>
{
    Q_OBJECT
public:
    // The longest request line served: the longest command, SC with its 32
    // numbers, needs well under half of it even with every number written
    // out in full; the rest leaves room for the texts of ECHO and SYSCALL.
    static constexpr int LONGEST_LINE = 4096;

    RemoteManager();
    ~RemoteManager() override;

    // A longer line is dropped whole, without a reply.
    void setLongestLine(int bytes) { m_longestLine = bytes; }
    // The bytes received and not served yet.
    int heldBytes() const;

    void connectIpcClients();
    void startRemoteManager(QString portName, QByteArray& bytes);
    void processIncomingData(QByteArray& buffer) override;

signals:
    void remoteProtocolFinished();

public slots:
    void processSerialException();
    void processExitRemoteProtocol(int exitCode);
    void processIpcEvent(ipc::IpcMessage message);

private:
    void finish();
    void serveLines(QByteArray& buffer);
    // Looks once at the bytes that came since the last delivery: finds the
    // line ends among them and drops a line longer than the longest.
    void boundLines(QByteArray& buffer);
    // The protocol took `count` bytes from the front of the buffer.
    void forget(int count);

    serial::SerialDevice* m_serialDevice;
    ipc::IpcClient m_vantel;
    ipc::IpcClient m_meltra;
    ipc::IpcClient m_voltis;
    ipc::IpcClient m_stovik;
    // After the clients: its handlers use them.
    remote::NivraRemoteProtocol m_protocol;
    QRecursiveMutex m_lock;
    bool m_finished;
    int m_longestLine = LONGEST_LINE;
    // The front of the buffer that boundLines has looked at.
    int m_scanned = 0;
    // Just past the last CR in that part: whole lines lie before it.
    int m_linesEnd = 0;
    // The head of an over-long line is gone; the rest goes up to its CR.
    bool m_droppingLine = false;
    // How deep deliveries of the line are nested (a handler that waits lets
    // the next one in).
    int m_serving = 0;
    bool m_reported = false;
    bool m_lineLost = false;
};

} // namespace brisko
