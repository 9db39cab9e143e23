#pragma once

#include "remote/remoteprotocol.h"

namespace brisko {
class TestBase;
}

namespace remote {

// The commands a PC tool can send over the USB serial line. Commands whose
// handlers are not in place yet stay registered (the help lists them) and
// answer with a failure.
class NivraRemoteProtocol : public RemoteProtocol
{
    Q_OBJECT
public:
    explicit NivraRemoteProtocol(QObject* parent = nullptr);
    ~NivraRemoteProtocol() override;

    void registerCommands() override;

    // Lives as long as this remote session: a deferred command still
    // pending when the session ends is dropped with it.
    brisko::TestBase* testBase() const { return m_testBase; }

    static ACK_CODE command_HL(QStringList arguments, QByteArray& reply, RemoteProtocol* protocol,
                               ipc::IpcClient* vantel, ipc::IpcClient* meltra,
                               ipc::IpcClient* voltis, ipc::IpcClient* stovik);
    static ACK_CODE command_HC(QStringList arguments, QByteArray& reply, RemoteProtocol* protocol,
                               ipc::IpcClient* vantel, ipc::IpcClient* meltra,
                               ipc::IpcClient* voltis, ipc::IpcClient* stovik);
    static ACK_CODE command_ECHO(QStringList arguments, QByteArray& reply,
                                 RemoteProtocol* protocol, ipc::IpcClient* vantel,
                                 ipc::IpcClient* meltra, ipc::IpcClient* voltis,
                                 ipc::IpcClient* stovik);
    static ACK_CODE command_EXIT(QStringList arguments, QByteArray& reply,
                                 RemoteProtocol* protocol, ipc::IpcClient* vantel,
                                 ipc::IpcClient* meltra, ipc::IpcClient* voltis,
                                 ipc::IpcClient* stovik);

private:
    brisko::TestBase* m_testBase;
};

} // namespace remote
