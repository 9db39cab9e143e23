#pragma once

#include "model/buffers/buffertable.h"

namespace ipc {
class IpcClient;
}

namespace nivra_ui {

// The model buffers the GUI's screens read, each bound to the client of the
// service that feeds it; their first values come from the global
// configuration file until the services answer.
class GuiModelBuffers
{
public:
    // Once per process, after the clients are connected.
    void create(ipc::IpcClient& meltra, ipc::IpcClient& voltis, ipc::IpcClient& brisko);
    void release() { m_table.release(); }

private:
    model::BufferTable m_table;
};

} // namespace nivra_ui
