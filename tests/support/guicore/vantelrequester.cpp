/*
 * Connects to vantel under a chosen identity and reduces each exchange to one status number. The
 * constructor picks the response endpoint that belongs to the identity, and all later requests use
 * that connection.
 */
#include "support/vantelrequester.h"

#include "ipc/ipcendpoints.h"

namespace nivra_test {

// With true the client handles events while it waits, so a GUI in the same process can answer.
VantelRequester::VantelRequester(ipc::IPC_ORIGIN origin) : m_client(true)
{
    // Stays in force for an origin that has no branch below.
    ipc::IPC_ENDPOINT responses = ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL;
    if (origin == ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO)
        responses = ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL;
    else if (origin == ipc::IPC_ORIGIN_CLIENT_STOVIK)
        responses = ipc::ENDPOINT_RESPONSES_STOVIK_TO_VANTEL;
    else if (origin == ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY)
        responses = ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL;
    m_client.connectToServer(origin, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                             ipc::localEndpoint(responses).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
}

int VantelRequester::status(ipc::IPC_MSG id)
{
    ipc::DEFAULT_RESPONSE response{};
    if (!m_client.sendSynchronousRequest(id, TIMEOUT_MS) || !m_client.getSynchronousResponseData(response))
        return -1;
    return response.status;
}

} // namespace nivra_test
