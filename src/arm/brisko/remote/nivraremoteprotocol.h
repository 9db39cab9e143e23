#pragma once

#include "remote/remoteprotocol.h"

namespace brisko {
class TestBase;
}

namespace ipc {
class IpcClient;
}

namespace remote {

// The services the instrument's commands ask; not owned.
struct InstrumentPeers
{
    ipc::IpcClient* vantel = nullptr;
    ipc::IpcClient* meltra = nullptr;
    ipc::IpcClient* voltis = nullptr;
    ipc::IpcClient* stovik = nullptr;
};

// The commands a PC tool can send over the USB serial line. The handlers
// of one kind share a source file: protocol and help here, the DSP side,
// the system, the GUI and the factory tests beside it.
class NivraRemoteProtocol : public RemoteProtocol
{
    Q_OBJECT
public:
    explicit NivraRemoteProtocol(const InstrumentPeers& peers = InstrumentPeers(), QObject* parent = nullptr);
    ~NivraRemoteProtocol() override;

    void registerCommands() override;

    using InstrumentHandler = ACK_CODE (*)(QStringList arguments, QByteArray& reply, RemoteProtocol* protocol,
                                           ipc::IpcClient* vantel, ipc::IpcClient* meltra, ipc::IpcClient* voltis,
                                           ipc::IpcClient* stovik);
    // Registers a handler that is given this session's peers.
    void registerCommand(const QString& name, const QString& argumentTypes, bool flag, const QString& shortHelp,
                         const QString& longHelp, InstrumentHandler handler);

    // The key names EK takes, in name order (docs/remote-commands.md lists them).
    static QStringList keyNames();

    // Lives as long as this remote session: a deferred command still
    // pending when the session ends is dropped with it.
    brisko::TestBase* testBase() const { return m_testBase; }

    // The handlers, one per command; see registerCommands() for their help.
#define NIVRA_REMOTE_HANDLER(name)                                                                                     \
    static ACK_CODE command_##name(QStringList arguments, QByteArray& reply, RemoteProtocol* protocol,                 \
                                   ipc::IpcClient* vantel, ipc::IpcClient* meltra, ipc::IpcClient* voltis,             \
                                   ipc::IpcClient* stovik);
    NIVRA_REMOTE_HANDLER(HL)
    NIVRA_REMOTE_HANDLER(HC)
    NIVRA_REMOTE_HANDLER(ECHO)
    NIVRA_REMOTE_HANDLER(EXIT)
    NIVRA_REMOTE_HANDLER(ID)
    NIVRA_REMOTE_HANDLER(QM)
    NIVRA_REMOTE_HANDLER(QF)
    NIVRA_REMOTE_HANDLER(SF)
    NIVRA_REMOTE_HANDLER(QC)
    NIVRA_REMOTE_HANDLER(SC)
    NIVRA_REMOTE_HANDLER(QP)
    NIVRA_REMOTE_HANDLER(EP)
    NIVRA_REMOTE_HANDLER(QHW)
    NIVRA_REMOTE_HANDLER(SHW)
    NIVRA_REMOTE_HANDLER(EKTM)
    NIVRA_REMOTE_HANDLER(LKTM)
    NIVRA_REMOTE_HANDLER(QK)
    NIVRA_REMOTE_HANDLER(SDT)
    NIVRA_REMOTE_HANDLER(QDT)
    NIVRA_REMOTE_HANDLER(CBAT)
    NIVRA_REMOTE_HANDLER(QBAT)
    NIVRA_REMOTE_HANDLER(ETPCM)
    NIVRA_REMOTE_HANDLER(LTPCM)
    NIVRA_REMOTE_HANDLER(QTP)
    NIVRA_REMOTE_HANDLER(DS)
    NIVRA_REMOTE_HANDLER(SHUTDOWN)
    NIVRA_REMOTE_HANDLER(REBOOT)
    NIVRA_REMOTE_HANDLER(RESET)
    NIVRA_REMOTE_HANDLER(RI)
    NIVRA_REMOTE_HANDLER(SYSCALL)
    NIVRA_REMOTE_HANDLER(TEPRXTX)
    NIVRA_REMOTE_HANDLER(QEPCTS)
    NIVRA_REMOTE_HANDLER(SEPRTS)
    NIVRA_REMOTE_HANDLER(EK3)
    NIVRA_REMOTE_HANDLER(EK)
    NIVRA_REMOTE_HANDLER(EM)
    NIVRA_REMOTE_HANDLER(QSCREEN)
    NIVRA_REMOTE_HANDLER(MSCREEN)
    NIVRA_REMOTE_HANDLER(QFW)
    NIVRA_REMOTE_HANDLER(INSTFW)
    NIVRA_REMOTE_HANDLER(MSGBOX)
    NIVRA_REMOTE_HANDLER(BEEP)
#undef NIVRA_REMOTE_HANDLER

private:
    // The key names of EK and the message names of MSGBOX, filled by the
    // first command set built in the process.
    static void fillNameTablesOnce();

    InstrumentPeers m_peers;
    brisko::TestBase* m_testBase;
};

} // namespace remote
