/*
 * Carries the StovikRequests calls over an IPC client, so that screens depend on the interface
 * alone.
 */
#pragma once

#include "views/stovikrequests.h"

namespace ipc {
class IpcClient;
}

namespace nivra_ui {

// The USB stick service's requests over the application's client.
class StovikRequestsClient : public StovikRequests
{
public:
    explicit StovikRequestsClient(ipc::IpcClient& client);

    void copySelectedSessions(const QStringList& names) override;
    void copyAllScreens() override;
    void copyEverything() override;
    void copyInternalData() override;
    void invokeFirmwareUpdate() override;
    void doFirmwareUpdate(const QString& installedVersion, const QString& newVersion) override;

private:
    // Held by reference and not owned: the client must outlive this object.
    ipc::IpcClient& m_client;
};

} // namespace nivra_ui
