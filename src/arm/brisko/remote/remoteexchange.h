#pragma once

// What the command handlers share: one synchronous exchange with a program
// and field access by byte offset in the records they move.

#include "ipc/ipcclient.h"
#include "ipc/ipcmsg.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace remote {

// Every wait of a remote command that the table gives no other value.
constexpr int REMOTE_WAIT_MS = 3000;

// Sends `id` and waits up to `waitMs` (never less than the client's
// minimum); true when a response arrived, whatever it holds. A session
// without that program's client fails.
inline bool exchange(ipc::IpcClient* client, ipc::IPC_MSG id, int waitMs = REMOTE_WAIT_MS)
{
    return client && client->sendSynchronousRequest(id, waitMs);
}

template <class Payload>
bool exchange(ipc::IpcClient* client, ipc::IPC_MSG id, const Payload& payload, int waitMs = REMOTE_WAIT_MS)
{
    return client && client->sendSynchronousRequest(id, payload, waitMs);
}

// Sends `id` without payload and takes a response of exactly the record's
// size for it.
template <class Response>
bool fetch(ipc::IpcClient* client, ipc::IPC_MSG id, Response& out, int waitMs = REMOTE_WAIT_MS)
{
    return exchange(client, id, waitMs) && client->getSynchronousResponseData(out);
}

template <class Payload, class Response>
bool fetch(ipc::IpcClient* client, ipc::IPC_MSG id, const Payload& payload, Response& out, int waitMs = REMOTE_WAIT_MS)
{
    return exchange(client, id, payload, waitMs) && client->getSynchronousResponseData(out);
}

template <class T, class Record> T fieldAt(const Record& record, size_t offset)
{
    static_assert(std::is_trivially_copyable<Record>::value, "a plain record");
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(T));
    return value;
}

template <class T, class Record> void setFieldAt(Record& record, size_t offset, T value)
{
    static_assert(std::is_trivially_copyable<Record>::value, "a plain record");
    std::memcpy(reinterpret_cast<char*>(&record) + offset, &value, sizeof(T));
}

// A text field that ends at its first NUL or at the field's end.
inline QString textField(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(strnlen(field, size)));
}

} // namespace remote
