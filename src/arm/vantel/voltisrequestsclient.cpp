/*
 * Carries out a power-off in a fixed order: the session stop and the configuration go out before
 * the request to switch off.
 */
#include "vantel/voltisrequestsclient.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcmsg.h"
#include "model/buffers/buffertable.h"
#include "views/guibuffers.h"
#include "views/meltrarequests.h"

namespace nivra_ui {

VoltisRequestsClient::VoltisRequestsClient(ipc::IpcClient& client, MeltraRequests& meltra)
    : m_client(client), m_meltra(meltra)
{ }

bool VoltisRequestsClient::powerDown()
{
    m_meltra.stopLoggingSession(QStringLiteral("power down request by user"));
    // Changes one field in a copy of the whole configuration, so the other settings are sent back
    // unchanged.
    nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<InstrumentConfigBuffer>();
    config.resetPhaseMapping = 1;
    m_meltra.setInstrumentConfig(config);
    return m_client.postRequest(ipc::IPC_MSG_DO_POWER_DOWN);
}

} // namespace nivra_ui
