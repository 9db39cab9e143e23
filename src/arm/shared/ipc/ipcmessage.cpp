/*
 * Keeps a message's identifier, origin and payload in a private record and converts it to and from
 * the wire image. A received ZeroMQ message is copied into the record by a constructor; for
 * sending, toZmqMessage builds a new ZeroMQ message that freeZmqMessage must release. Both
 * directions use the same eight-byte header in host byte order, so the programs at either end must
 * agree on it.
 */
#include "ipc/ipcmessage.h"

#include <zmq.hpp>

#include <cstring>

namespace ipc {

class IpcMessageData : public QSharedData
{
public:
    // These defaults remain for whatever part of the header a short message does not reach.
    IPC_MSG id = IPC_MSG_NONE;
    IPC_ORIGIN origin = IPC_ORIGIN_NONE;
    QByteArray payload;
};

IpcMessage::IpcMessage()
    : d(new IpcMessageData)
{
}

IpcMessage::IpcMessage(IPC_MSG id, IPC_ORIGIN origin)
    : d(new IpcMessageData)
{
    d->id = id;
    d->origin = origin;
}

IpcMessage::IpcMessage(zmq_msg_t* message)
    : d(new IpcMessageData)
{
    const auto* bytes = static_cast<const char*>(zmq_msg_data(message));
    const std::size_t size = zmq_msg_size(message);
    int32_t word = 0;
    // The header is read in two steps: with 6 bytes the identifier is taken, while origin and
    // payload keep their defaults. memcpy is used because the bytes need not be aligned for an
    // int32_t.
    if (size >= 4) {
        std::memcpy(&word, bytes, 4);
        d->id = static_cast<IPC_MSG>(word);
    }
    if (size >= 8) {
        std::memcpy(&word, bytes + 4, 4);
        d->origin = static_cast<IPC_ORIGIN>(word);
        // QByteArray copies the bytes, so the ZeroMQ message may be closed afterwards. A size of
        // exactly 8 gives an empty payload.
        d->payload = QByteArray(bytes + IPC_MESSAGE_HEADER_SIZE, static_cast<int>(size - IPC_MESSAGE_HEADER_SIZE));
    }
}

// A copy gets a record of its own at once; the payload bytes stay shared
// by QByteArray until one side writes.
IpcMessage::IpcMessage(const IpcMessage& other)
    : QObject()
    , d(new IpcMessageData(*other.d))
{
}

IpcMessage& IpcMessage::operator=(const IpcMessage& other)
{
    if (this != &other)
        d = new IpcMessageData(*other.d);
    return *this;
}

IpcMessage::~IpcMessage() = default;

IPC_MSG IpcMessage::getId() const
{
    return d->id;
}

IPC_ORIGIN IpcMessage::getOrigin() const
{
    return d->origin;
}

const QByteArray& IpcMessage::getPayload() const
{
    return d->payload;
}

QByteArray& IpcMessage::payload()
{
    return d->payload;
}

zmq_msg_t* IpcMessage::toZmqMessage() const
{
    auto* message = new zmq_msg_t;
    const std::size_t size = static_cast<std::size_t>(d->payload.size()) + IPC_MESSAGE_HEADER_SIZE;
    if (zmq_msg_init_size(message, size) != 0) {
        // The error number is saved before delete, which might change it. The message was not
        // initialised, so it is deleted without zmq_msg_close.
        const int error = zmq_errno();
        delete message;
        throw zmq::error_t(error);
    }
    auto* bytes = static_cast<char*>(zmq_msg_data(message));
    // Copying into 32-bit locals fixes the width of each header word at the 4 bytes that memcpy
    // takes.
    const int32_t id = d->id;
    const int32_t origin = d->origin;
    std::memcpy(bytes, &id, 4);
    std::memcpy(bytes + 4, &origin, 4);
    if (!d->payload.isEmpty())
        std::memcpy(bytes + IPC_MESSAGE_HEADER_SIZE, d->payload.constData(), d->payload.size());
    return message;
}

void IpcMessage::freeZmqMessage(zmq_msg_t* message)
{
    if (!message)
        return;
    const int rc = zmq_msg_close(message);
    const int error = zmq_errno();
    // The heap structure is deleted even when closing failed, so the exception leaks nothing.
    delete message;
    if (rc != 0)
        throw zmq::error_t(error);
}

QByteArray IpcMessage::toWireBytes() const
{
    QByteArray bytes;
    bytes.reserve(IPC_MESSAGE_HEADER_SIZE + d->payload.size());
    const int32_t id = d->id;
    const int32_t origin = d->origin;
    bytes.append(reinterpret_cast<const char*>(&id), 4);
    bytes.append(reinterpret_cast<const char*>(&origin), 4);
    bytes.append(d->payload);
    return bytes;
}

void registerMetaTypes()
{
    // Has to run before either type travels through a queued connection, since Qt must know how to
    // copy the argument.
    qRegisterMetaType<ipc::IpcMessage>("ipc::IpcMessage");
    qRegisterMetaType<ipc::IPC_MSG>("ipc::IPC_MSG");
}

} // namespace ipc
