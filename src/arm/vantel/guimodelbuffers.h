#pragma once

#include "model/buffers/buffertable.h"

namespace ipc {
class IpcClient;
}

namespace nivra_ui {

// The model buffers the GUI's screens read, each bound to the client of the
// service that feeds it; their first values come from the global
// configuration file until the services answer. A session's history chart
// is made when a screen first asks for it (ViewHost::sessionHistory()), not
// with the others, and released with them.
class GuiModelBuffers
{
public:
    // Once per process, after the clients are connected.
    // The texts of dates, times and custom AUX units follow the instrument
    // configuration the buffers hold from then on, until release().
    void create(ipc::IpcClient& meltra, ipc::IpcClient& voltis, ipc::IpcClient& brisko);
    void release();

    // Whether create() read the global configuration file; false when the
    // buffers began with the defaults.
    bool configurationLoaded() const { return m_configurationLoaded; }

private:
    model::BufferTable m_table;
    bool m_configurationLoaded = false;
};

} // namespace nivra_ui
