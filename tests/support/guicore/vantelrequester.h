#pragma once

#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmsg.h"

namespace nivra_test {

// Another program sending requests to vantel under one of the four
// identities vantel answers (brisko's remote and PC sides, stovik and its
// copy job); waits for each answer while the GUI's event loop turns.
class VantelRequester
{
public:
    explicit VantelRequester(ipc::IPC_ORIGIN origin);

    // The 16-bit status of the answer, -1 when none came.
    template <class Record> int status(ipc::IPC_MSG id, const Record& record)
    {
        ipc::DEFAULT_RESPONSE response{};
        if (!m_client.sendSynchronousRequest(id, record, TIMEOUT_MS) || !m_client.getSynchronousResponseData(response))
            return -1;
        return response.status;
    }
    int status(ipc::IPC_MSG id);
    ipc::IpcClient& client() { return m_client; }

private:
    static constexpr int TIMEOUT_MS = 20000;

    ipc::IpcClient m_client;
};

} // namespace nivra_test
