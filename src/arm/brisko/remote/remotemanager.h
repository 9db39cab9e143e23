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
    RemoteManager();
    ~RemoteManager() override;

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

    serial::SerialDevice* m_serialDevice;
    remote::NivraRemoteProtocol m_protocol;
    ipc::IpcClient m_vantel;
    ipc::IpcClient m_meltra;
    ipc::IpcClient m_voltis;
    ipc::IpcClient m_stovik;
    QRecursiveMutex m_lock;
    bool m_finished;
};

} // namespace brisko
