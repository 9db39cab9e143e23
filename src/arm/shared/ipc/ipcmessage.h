#pragma once

#include "ipc/ipcmsg.h"
#include "ipc/ipcorigin.h"

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QSharedDataPointer>

#include <cstring>
#include <type_traits>

#include "nivra/datastreamversion.h"

struct zmq_msg_t;

namespace ipc {

// Bytes in front of the payload on the wire: identifier and origin.
constexpr int IPC_MESSAGE_HEADER_SIZE = 8;

class IpcMessageData;

// One message between the programs: identifier, sender identity and
// payload (the raw image of a fixed structure or a data-stream image).
// Wire image: identifier and origin as 32-bit host-order words, then the
// payload.
class IpcMessage : public QObject
{
    Q_OBJECT

public:
    IpcMessage();
    IpcMessage(IPC_MSG id, IPC_ORIGIN origin);
    // Takes a received message apart: bytes 0-3 identifier, 4-7 origin,
    // the rest payload. A message shorter than the header is read as
    // far as it goes (callers drop those before building one).
    explicit IpcMessage(zmq_msg_t* message);
    IpcMessage(const IpcMessage& other);
    IpcMessage& operator=(const IpcMessage& other);
    ~IpcMessage() override;

    IPC_MSG getId() const;
    IPC_ORIGIN getOrigin() const;
    const QByteArray& getPayload() const;
    // Write access; the payload bytes of copies stay untouched.
    QByteArray& payload();

    // Appends the raw bytes of a fixed-layout record.
    template <class Structure>
    void appendData(const Structure& data)
    {
        static_assert(std::is_trivially_copyable<Structure>::value, "raw payloads are plain records");
        payload().append(reinterpret_cast<const char*>(&data), static_cast<int>(sizeof(Structure)));
    }

    // The payload as one fixed-layout record (host order); see readRecord
    // below.
    template <class Record>
    bool readRecord(Record& record) const;

    // Appends the data-stream image of an object.
    template <class Class>
    void appendSerialized(const Class& object)
    {
        QDataStream stream(&payload(), QIODevice::WriteOnly | QIODevice::Append);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        stream << object;
    }

    // A new heap ZeroMQ message holding the wire image; the caller sends
    // it and releases it with freeZmqMessage. Throws zmq::error_t when the
    // library cannot make it.
    zmq_msg_t* toZmqMessage() const;
    static void freeZmqMessage(zmq_msg_t* message);

    // The wire image as bytes.
    QByteArray toWireBytes() const;

private:
    QSharedDataPointer<IpcMessageData> d;
};

// The bytes as one fixed-layout record: false, with `record` untouched, when
// they are not exactly sizeof(Record), so that nothing is read past their end
// and a payload of a forged size is never acted on.
template <class Record>
bool readRecord(const QByteArray& bytes, Record& record)
{
    static_assert(std::is_trivially_copyable<Record>::value, "raw payloads are plain records");
    if (bytes.size() != static_cast<int>(sizeof(Record)))
        return false;
    std::memcpy(static_cast<void*>(&record), bytes.constData(), sizeof(Record));
    return true;
}

// The same for a record as it comes over the DSP link (big-endian), turned
// into host order with the record's swapByteOrder().
template <class Record>
bool readLinkRecord(const QByteArray& bytes, Record& record)
{
    if (!readRecord(bytes, record))
        return false;
    swapByteOrder(record);
    return true;
}

template <class Record>
bool IpcMessage::readRecord(Record& record) const
{
    return ipc::readRecord(getPayload(), record);
}

// Registers IpcMessage and IPC_MSG with Qt's meta-type system under the
// names "ipc::IpcMessage" and "ipc::IPC_MSG" (for queued connections).
void registerMetaTypes();

} // namespace ipc

Q_DECLARE_METATYPE(ipc::IpcMessage)
Q_DECLARE_METATYPE(ipc::IPC_MSG)
