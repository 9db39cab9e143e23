/*
 * Turns the screens' copy and firmware requests into calls on the application's IPC client. Most
 * copy requests are a bare message number; only the session copy carries data. The copy methods
 * return nothing, so a failed send shows up in the log alone.
 */
#include "vantel/stovikrequestsclient.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcmsg.h"
#include "nivra/logging.h"
#include "vantel/firmwareupdate.h"

namespace nivra_ui {

StovikRequestsClient::StovikRequestsClient(ipc::IpcClient& client) : m_client(client) { }

void StovikRequestsClient::copySelectedSessions(const QStringList& names)
{
    ipc::IpcMessage message(ipc::IPC_MSG_COPY_SESSIONS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    // The names travel serialized in the message, so the receiver has to read them in the same
    // form.
    message.appendSerialized(names);
    if (!m_client.sendRequestAsZmqMessage(message))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to post data to stovik.");
}

void StovikRequestsClient::copyAllScreens()
{
    if (!m_client.postRequest(ipc::IPC_MSG_COPY_ALL_SCREENSHOTS))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to request copying of all screenshots.");
}

void StovikRequestsClient::copyEverything()
{
    if (!m_client.postRequest(ipc::IPC_MSG_COPY_EVERYTHING))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to request copying of all data.");
}

void StovikRequestsClient::copyInternalData()
{
    if (!m_client.postRequest(ipc::IPC_MSG_COPY_INTERNAL_DATA))
        NLOG_ERROR(nivra::loggers::VANTEL, "Failed to request copying of internal data.");
}

void StovikRequestsClient::invokeFirmwareUpdate()
{
    // The update object lives only for this call and is handed the shared client.
    FirmwareUpdate update;
    update.invokeUpdate(m_client);
}

void StovikRequestsClient::doFirmwareUpdate(const QString& installedVersion, const QString& newVersion)
{
    FirmwareUpdate update;
    update.doFirmwareUpdate(installedVersion, newVersion, m_client);
}

} // namespace nivra_ui
