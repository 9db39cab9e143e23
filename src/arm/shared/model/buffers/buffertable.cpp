/*
 * Keeps the rows in order and counts how many are bound, so that binding runs forwards and
 * releasing runs backwards over exactly the bound ones.
 */
#include "model/buffers/buffertable.h"

#include "nivra/logging.h"

#include <cstdlib>
#include <utility>

namespace model {

BufferTable::BufferTable()
    : m_bound(0)
    , m_rowClient(nullptr)
{
}

BufferTable::~BufferTable()
{
    try {
        release();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void BufferTable::addRow(std::function<void(ipc::IpcClient*)> bind, void (*release)())
{
    m_rows.push_back(Row{std::move(bind), release, m_rowClient});
}

void BufferTable::bind(ipc::IpcClient* client)
{
    release();
    for (const Row& row : m_rows) {
        row.bind(row.client ? row.client : client);
        // Counted only once the row's bind has returned; if it throws, release() still drops the
        // rows before it.
        ++m_bound;
    }
}

void BufferTable::release()
{
    while (m_bound > 0) {
        // Lowered before the call, so a release that throws is not repeated.
        --m_bound;
        m_rows[m_bound].release();
    }
}

QSet<ipc::IPC_MSG> BufferTable::replacingEvents(ipc::IPC_MSG request)
{
    QSet<ipc::IPC_MSG> events;
    for (ipc::IPC_MSG event : ipc::eventsReplacing(request))
        events.insert(event);
    return events;
}

} // namespace model
