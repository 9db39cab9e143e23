#pragma once

#include "ipc/requestqueue.h"
#include "shared/initsingleton.h"

namespace nivra_ui {

class RequestManager;
typedef shared::InitSingletonT<RequestManager> BASE_InitSingletonT_OF_RequestManager;

// The requests other programs send to the GUI: key, touch and message-box
// emulation, screenshots, touch-screen calibration, the device lock and the
// lock screen's copy progress. One at a time, in arrival order, each
// answered on its sender's response endpoint.
class RequestManager : public ipc::RequestQueue, public BASE_InitSingletonT_OF_RequestManager
{
    Q_OBJECT

public:
    RequestManager();
    ~RequestManager() override;

protected:
    void carryOut(const ipc::IpcMessage& request) override;

private:
    int emulateKey(const ipc::IpcMessage& request);
    int emulateTouch(const ipc::IpcMessage& request);
    void answer(const ipc::IpcMessage& request, uint16_t status);
};

} // namespace nivra_ui
