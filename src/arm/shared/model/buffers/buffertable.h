#pragma once

#include "ipc/ipcmsg.h"
#include "model/buffers/answerbuffer.h"
#include "thread/lockguard.h"

#include <QSet>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ipc {
class IpcClient;
}

namespace model {

// The model buffers that one program (or one part of it) mirrors from one
// IPC client, declared as one table:
//
//     m_buffers.mirror<ipc::IPC_MSG_GET_DSP_CONFIG>(DEFAULT_DSP_CONFIG)
//         .mirror<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>();
//     m_buffers.bind(&m_ipcClient);
//     connect(model::DspConfigBuffer::getInstance(), &model::ModelBufferBase::updated, ...);
//
//     const KOVA_DSP_CONFIG config = model::BufferTable::snapshot<model::DspConfigBuffer>(DEFAULT_DSP_CONFIG);
//
// mirror() takes everything from the catalogue ("ipc/ipccatalogue.h"): the
// buffer type that holds the request's answer ("model/buffers/ipcbuffers.h"
// names them), the request that asks for the first value, its answer, and
// the events that replace that answer. add() names them one by one for a
// buffer the catalogue does not describe.
//
// Each row names the buffer type, its initial value (a class buffer starts
// as its object is constructed), the request that asks for the first value,
// the responses and the events that the buffer takes. bind() creates the
// buffers in the order of the rows, each one afresh (a buffer left from an
// earlier binding goes first), places its initial value and binds it to the
// client; release() drops the bound buffers in reverse order, and so does
// the table's destruction. A buffer holds its client through a guard, so the
// client may be destroyed before the table.
//
// Buffers are process-wide: two tables in one process must not bind the
// same buffer type.
class BufferTable
{
public:
    BufferTable();
    ~BufferTable();
    BufferTable(const BufferTable&) = delete;
    BufferTable& operator=(const BufferTable&) = delete;

    template <class Buffer>
    BufferTable& add(const typename Buffer::DataType& initial, ipc::IPC_MSG initRequest,
                     QSet<ipc::IPC_MSG> responses, QSet<ipc::IPC_MSG> events)
    {
        addRow([=](ipc::IpcClient* client) {
            Buffer* buffer = nullptr;
            {
                thread::LockGuard guard(Buffer::getClassLock());
                buffer = Buffer::createInstance();
                buffer->setData(initial);
            }
            buffer->initializeIpc(initRequest, responses, events, client);
        }, &releaseBuffer<Buffer>);
        return *this;
    }

    template <class Buffer>
    BufferTable& add(ipc::IPC_MSG initRequest, QSet<ipc::IPC_MSG> responses, QSet<ipc::IPC_MSG> events)
    {
        addRow([=](ipc::IpcClient* client) {
            Buffer::createInstance()->initializeIpc(initRequest, responses, events, client);
        }, &releaseBuffer<Buffer>);
        return *this;
    }

    // Whether bind() asks for the first value of a mirrored answer, or the
    // program asks when it needs it.
    enum class FirstValue { AskedAtBind, AskedLater };

    // A buffer of a request's answer and of the events that replace it.
    template <ipc::IPC_MSG request, class Buffer = AnswerBuffer<request>>
    BufferTable& mirror(const typename Buffer::DataType& initial, FirstValue first = FirstValue::AskedAtBind)
    {
        return add<Buffer>(initial, first == FirstValue::AskedAtBind ? request : ipc::IPC_MSG_NONE, {request},
                           replacingEvents(request));
    }

    // The same for a buffer that starts as its object is constructed.
    template <ipc::IPC_MSG request, class Buffer = AnswerBuffer<request>>
    BufferTable& mirror(FirstValue first = FirstValue::AskedAtBind)
    {
        return add<Buffer>(first == FirstValue::AskedAtBind ? request : ipc::IPC_MSG_NONE, {request},
                           replacingEvents(request));
    }

    // Rows added from now on bind to `client` instead of bind()'s argument
    // (null: bind()'s argument again), for a program that mirrors buffers
    // of several services in one fixed order.
    BufferTable& useClient(ipc::IpcClient* client)
    {
        m_rowClient = client;
        return *this;
    }

    // A row that creates and binds its buffer itself (a ring, a buffer
    // without a client); `release` drops it.
    BufferTable& addCustom(std::function<void(ipc::IpcClient*)> bind, void (*release)())
    {
        addRow(std::move(bind), release);
        return *this;
    }

    // A plain release step for addCustom().
    template <class Buffer>
    static void releaseBuffer()
    {
        thread::LockGuard guard(Buffer::getClassLock());
        Buffer::reset();
    }

    // Binds every row to its client (`client` unless the row names one), in
    // the order they were added; rows bound earlier are released first.
    void bind(ipc::IpcClient* client);
    // Releases the bound buffers, the last bound first.
    void release();

    // A copy of the buffer's record taken under its class lock; `fallback`
    // while the buffer does not exist.
    template <class Buffer>
    static typename Buffer::DataType snapshot(const typename Buffer::DataType& fallback = typename Buffer::DataType())
    {
        thread::LockGuard guard(Buffer::getClassLock());
        const Buffer* buffer = Buffer::getInstance();
        return buffer ? buffer->getData() : fallback;
    }

    // Whether the buffer holds what its program sent; false while it holds
    // only its initial value or does not exist.
    template <class Buffer>
    static bool hasArrived()
    {
        thread::LockGuard guard(Buffer::getClassLock());
        const Buffer* buffer = Buffer::getInstance();
        return buffer && buffer->isInitialized();
    }

private:
    struct Row
    {
        std::function<void(ipc::IpcClient*)> bind;
        void (*release)();
        ipc::IpcClient* client;
    };

    void addRow(std::function<void(ipc::IpcClient*)> bind, void (*release)());
    static QSet<ipc::IPC_MSG> replacingEvents(ipc::IPC_MSG request);

    std::vector<Row> m_rows;
    std::size_t m_bound;
    ipc::IpcClient* m_rowClient;
};

} // namespace model
