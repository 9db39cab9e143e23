#pragma once

#include "views/voltisrequests.h"

namespace ipc {
class IpcClient;
}

namespace nivra_ui {

class MeltraRequests;

// The power service's request over the application's client; the session
// stop and the configuration before it go to the acquisition service.
class VoltisRequestsClient : public VoltisRequests
{
public:
    VoltisRequestsClient(ipc::IpcClient& client, MeltraRequests& meltra);

    bool powerDown() override;

private:
    ipc::IpcClient& m_client;
    MeltraRequests& m_meltra;
};

} // namespace nivra_ui
