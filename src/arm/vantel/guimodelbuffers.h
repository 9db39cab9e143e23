#pragma once

#include "model/buffers/buffertable.h"

namespace ipc {
class IpcClient;
}

namespace model {
class SessionHistoryBuffer;
}

namespace nivra_ui {

// The model buffers the GUI's screens read, each bound to the client of the
// service that feeds it; their first values come from the global
// configuration file until the services answer.
class GuiModelBuffers
{
public:
    // Once per process, after the clients are connected.
    // The texts of dates, times and custom AUX units follow the instrument
    // configuration the buffers hold from then on, until release().
    void create(ipc::IpcClient& meltra, ipc::IpcClient& voltis, ipc::IpcClient& brisko);
    void release();

    // The points of a logging session's history chart (about 400 KB) are
    // needed only once the logger view shows a session, so they are made
    // and cleared on first use rather than with the other buffers; they go
    // with the others at release().
    static model::SessionHistoryBuffer* sessionHistory();

private:
    model::BufferTable m_table;
};

} // namespace nivra_ui
