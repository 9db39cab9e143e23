#include "brisko/remote/nivraremoteprotocol.h"

#include "brisko/factorytest/testbase.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <cstdlib>

namespace remote {

namespace {

const char* const NO_ARGUMENTS = "Command has no arguments.";

// Runs any command line; the factory tools need it, the help list hides it.
const char* const HIDDEN_FROM_LIST = "SYSCALL";

} // namespace

NivraRemoteProtocol::NivraRemoteProtocol(const InstrumentPeers& peers, QObject* parent)
    : RemoteProtocol(parent), m_peers(peers), m_testBase(new brisko::TestBase)
{
    fillNameTablesOnce();
}

void NivraRemoteProtocol::registerCommand(const QString& name, const QString& argumentTypes, bool flag,
                                          const QString& shortHelp, const QString& longHelp, InstrumentHandler handler)
{
    RemoteProtocol::registerCommand(
        name, argumentTypes, flag, shortHelp, longHelp,
        [this, handler](const QStringList& arguments, QByteArray& reply, RemoteProtocol* protocol) {
            return handler(arguments, reply, protocol, m_peers.vantel, m_peers.meltra, m_peers.voltis, m_peers.stovik);
        });
}

NivraRemoteProtocol::~NivraRemoteProtocol()
{
    try {
        delete m_testBase;
        m_testBase = nullptr;
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

void NivraRemoteProtocol::registerCommands()
{
    // The texts are what PC tools already show and parse: kept verbatim.
    registerCommand("ID", "", true, "Query device identity.", NO_ARGUMENTS, command_ID);
    registerCommand("HL", "", true, "List all commands.", NO_ARGUMENTS, command_HL);
    registerCommand("HC", "s", true, "Provide command details.",
                    "Command has one argument - the command name.", command_HC);
    registerCommand("QM", "", true, "Query measurement.", NO_ARGUMENTS, command_QM);
    registerCommand("QF", "", true, "Query measurement function.", NO_ARGUMENTS, command_QF);
    registerCommand("SF", "uuuUUuuuuuuffffffffffffiiiiiiuuu", false, "Set measurement function.",
                    "Command arguments are the fields of the KOVA_DSP_CONFIG structure, except "
                    "the timestamp and unused field(s).",
                    command_SF);
    registerCommand("QC", "U", true, "Query calibration factors.", "Command argument is read mode.", command_QC);
    registerCommand("SC", "UUfffffffffffffffffffffffffffffs", true, "Set calibration factors.",
                    "Command arguments are write mode and the fields of the "
                    "KOVA_REQ_SET_CALIBRATION_FACTORS structure, except the reserved field(s).",
                    command_SC);
    registerCommand("QP", "", true, "Query probes configuration.", NO_ARGUMENTS, command_QP);
    registerCommand("EP", "u", true, "Emulate probes.", "Command has one argument - emulation mode flag.", command_EP);
    registerCommand("QHW", "", true, "Query hardware / device constants.", NO_ARGUMENTS, command_QHW);
    registerCommand("SHW", "UUuu", true, "Set hardware / device constants.",
                    "Command arguments are the fields of the KOVA_REQ_SET_DEVICE_INFO structure, "
                    "except the unused field(s).",
                    command_SHW);
    registerCommand("EKTM", "", true, "Key hardware test start.", NO_ARGUMENTS, command_EKTM);
    registerCommand("LKTM", "", true, "Key hardware test stop.", NO_ARGUMENTS, command_LKTM);
    registerCommand("QK", "", true, "Key hardware test.", NO_ARGUMENTS, command_QK);
    registerCommand("SDT", "s", false, "Set Date Time.",
                    "Command argument is Date Time corresponding to ISO 8601 in range 2000-01-02 "
                    "00:00:01 till 2037-12-31 23:59:59",
                    command_SDT);
    registerCommand("QDT", "", true, "Get Date Time.", NO_ARGUMENTS, command_QDT);
    registerCommand("CBAT", "", true, "Calibrate battery chip.", NO_ARGUMENTS, command_CBAT);
    registerCommand("ECHO", "s", true, "Echo string argument.",
                    "Command has one string argument that is echoed in response.", command_ECHO);
    registerCommand("QBAT", "", true, "Query battery configuration.", NO_ARGUMENTS, command_QBAT);
    registerCommand("ETPCM", "", true, "Touch Panel Calibration start.", NO_ARGUMENTS, command_ETPCM);
    registerCommand("LTPCM", "", true, "Touch Panel Calibration stop.", NO_ARGUMENTS, command_LTPCM);
    registerCommand("QTP", "", true, "Query Touch Panel.", NO_ARGUMENTS, command_QTP);
    registerCommand("DS", "", true, "Deault Setup - dummy.", NO_ARGUMENTS, command_DS);
    registerCommand("SHUTDOWN", "", true, "Shut Down the instrument.", NO_ARGUMENTS, command_SHUTDOWN);
    registerCommand("REBOOT", "", true, "Reboot the instrument.", NO_ARGUMENTS, command_REBOOT);
    registerCommand("RESET", "", true, "Reset the instrument state.", NO_ARGUMENTS, command_RESET);
    registerCommand("RI", "", true, "Reset the instrument to factory settings.", NO_ARGUMENTS, command_RI);
    registerCommand("SYSCALL", "s", false, "System call", "Command argument is system command", command_SYSCALL);
    registerCommand("TEPRXTX", "", true, "Test Extension Port", NO_ARGUMENTS, command_TEPRXTX);
    registerCommand("QEPCTS", "", true, "Query CTS of Extension Port", NO_ARGUMENTS, command_QEPCTS);
    registerCommand("SEPRTS", "i", false, "Activate/deactivate state of RTS line of the extension port",
                    "Command arguments is RTS state 0|1", command_SEPRTS);
    registerCommand("EK3", "iUU", false, "Emulation key request command",
                    "Command arguments are keytype, keycode and keymodifier", command_EK3);
    registerCommand("EK", "s", false, "Emulation key request command", "Command arguments is key string", command_EK);
    registerCommand("EM", "II", false, "Emulation mouse request command",
                    "Command arguments are  x coordinate and  y coordinate", command_EM);
    registerCommand("QSCREEN", "", true, "Get the screenshots of the actual screen", NO_ARGUMENTS, command_QSCREEN);
    registerCommand("MSCREEN", "", false, "Create screenshots of the actual screen", NO_ARGUMENTS, command_MSCREEN);
    registerCommand("QFW", "", true, "Query information about actual and new firmware.", NO_ARGUMENTS, command_QFW);
    registerCommand("INSTFW", "s", true, "Start firmware installation.",
                    "Command argument is the firmware version string.", command_INSTFW);
    registerCommand("MSGBOX", "s", true, "Emulate message box.",
                    "Command argument is the message box configuration name.", command_MSGBOX);
    registerCommand("BEEP", "", false, "Beep 500msec with ugly sound.", NO_ARGUMENTS, command_BEEP);
    registerCommand("EXIT", "i", true,
                    "Exit the remote command mode into detection protocol mode.",
                    "Command argument is exit code.", command_EXIT);
}

ACK_CODE NivraRemoteProtocol::command_HL(QStringList, QByteArray& reply, RemoteProtocol* protocol,
                                         ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*,
                                         ipc::IpcClient*)
{
    QString text;
    for (const RemoteCommand* command : protocol->commands()) {
        if (command->name == QLatin1String(HIDDEN_FROM_LIST))
            continue;
        text += QStringLiteral("%1 %2\n").arg(command->name, -8).arg(command->shortHelp);
    }
    appendReplyData(text, reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_HC(QStringList arguments, QByteArray& reply,
                                         RemoteProtocol* protocol, ipc::IpcClient*,
                                         ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    QString name;
    getArgument(arguments, 0, name);
    const RemoteCommand* command = protocol->command(name);
    if (command)
        appendReplyData(QStringLiteral("%1 %2\n\n%3")
                            .arg(command->name, -8)
                            .arg(command->shortHelp, command->longHelp),
                        reply);
    else
        appendReplyData(QStringLiteral("Unknown command \"%1\".").arg(name), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_ECHO(QStringList arguments, QByteArray& reply,
                                           RemoteProtocol*, ipc::IpcClient*, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient*)
{
    QString text;
    getArgument(arguments, 0, text);
    appendReplyData(text, reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_EXIT(QStringList arguments, QByteArray&,
                                           RemoteProtocol* protocol, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    qint16 code = 0;
    getArgument(arguments, 0, code);
    protocol->requestExit(code);
    return ACK_OK;
}

} // namespace remote
