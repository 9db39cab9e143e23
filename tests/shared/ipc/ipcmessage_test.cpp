// The message object, its wire image and the WLAN status record.
#include "ipc/ipcmessage.h"
#include "ipc/networkinterfacestatus.h"
#include "kova/kovastructures.h"

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <QDataStream>
#include <QMetaType>

namespace {

// Checks the exact bytes of messages and of the streamed status record, so a changed field order,
// integer width or stream version shows up as a byte difference. wireOf and fromWire are the two
// directions between a message object and its bytes, and they use ZeroMQ message objects without
// opening a socket. The tests send known values through them, then cover copies, records that must
// fit their size exactly, and a date-time record written and read back with one fixed stream
// version.
QByteArray wireOf(const ipc::IpcMessage& message)
{
    zmq_msg_t* wire = message.toZmqMessage();
    // The byte array takes a deep copy, so it has to be built before the ZeroMQ message that owns
    // the data is freed.
    const QByteArray bytes(static_cast<const char*>(zmq_msg_data(wire)), static_cast<int>(zmq_msg_size(wire)));
    ipc::IpcMessage::freeZmqMessage(wire);
    return bytes;
}

ipc::IpcMessage fromWire(const QByteArray& bytes)
{
    // This ZeroMQ message is gone once the function returns, yet callers go on reading the result,
    // so their checks hold only if the constructor keeps no pointer into it.
    zmq::message_t wire(bytes.constData(), static_cast<size_t>(bytes.size()));
    return ipc::IpcMessage(wire.handle());
}

} // namespace

TEST(IpcMessage, WireImage)
{
    ipc::IpcMessage message(ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    // The header alone is eight bytes: identifier 45 (0x2d), then origin 6, each as four bytes
    // with the lowest first.
    EXPECT_EQ(wireOf(message), QByteArray::fromHex("2d00000006000000"));

    const uint16_t status = 1;
    message.appendData(status);
    const QByteArray wire = wireOf(message);
    // fromHex skips the space, which only sets the two payload bytes apart from the header.
    EXPECT_EQ(wire, QByteArray::fromHex("2d0000000600000001 00"));
    EXPECT_EQ(wire, message.toWireBytes());

    const ipc::IpcMessage back = fromWire(wire);
    EXPECT_EQ(back.getId(), ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS);
    EXPECT_EQ(back.getOrigin(), ipc::IPC_ORIGIN_CLIENT_VANTEL);
    EXPECT_EQ(back.getPayload(), QByteArray::fromHex("0100"));

    // A header with nothing after it is a complete message: 0x2f is 47, the live data event, and
    // the payload is empty.
    const ipc::IpcMessage bare = fromWire(QByteArray::fromHex("2f00000002000000"));
    EXPECT_EQ(bare.getId(), ipc::IPC_MSG_EVENT_LIVE_DATA);
    EXPECT_EQ(bare.getOrigin(), ipc::IPC_ORIGIN_SERVER_MELTRA);
    EXPECT_TRUE(bare.getPayload().isEmpty());

    // Shorter than its header: read as far as it goes, never past it.
    const ipc::IpcMessage stub = fromWire(QByteArray::fromHex("2f0000"));
    // 0x2f is the low byte of 47, but three bytes do not make up an identifier, so the result is
    // IPC_MSG_NONE and not a value pieced together from them.
    EXPECT_EQ(stub.getId(), ipc::IPC_MSG_NONE);
    EXPECT_TRUE(stub.getPayload().isEmpty());
}

TEST(IpcMessage, CopiesAreIndependent)
{
    ipc::IpcMessage original(ipc::IPC_MSG_SET_DSP_CONFIG, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    original.payload().append("abc");
    ipc::IpcMessage copy(original);
    copy.payload().append("def");
    EXPECT_EQ(original.getPayload(), QByteArray("abc"));
    EXPECT_EQ(copy.getPayload(), QByteArray("abcdef"));
    EXPECT_EQ(copy.getId(), original.getId());
    EXPECT_EQ(copy.getOrigin(), original.getOrigin());

    ipc::IpcMessage assigned;
    assigned = original;
    // Clearing the source after the assignment shows that the assigned message does not follow
    // later changes to it.
    original.payload().clear();
    EXPECT_EQ(assigned.getPayload(), QByteArray("abc"));

    // Queued signal connections look up argument types by name, so the qualified names must lead
    // to the same ids as the C++ types.
    ipc::registerMetaTypes();
    EXPECT_EQ(QMetaType::type("ipc::IpcMessage"), qMetaTypeId<ipc::IpcMessage>());
    EXPECT_EQ(QMetaType::type("ipc::IPC_MSG"), qMetaTypeId<ipc::IPC_MSG>());
}

// A fixed record is read only from a payload of exactly its size; a link
// record comes out in host order.
TEST(IpcMessage, ReadsAFixedRecordOfExactlyItsSize)
{
    ipc::IpcMessage message(ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    const kova::KOVA_DATE_TIME sent = {0x01020304u, 0x0a0b0c0du};
    message.appendData(sent);
    kova::KOVA_DATE_TIME read = {0, 0};
    ASSERT_TRUE(message.readRecord(read));
    EXPECT_EQ(read.seconds, sent.seconds);
    EXPECT_EQ(read.microseconds, sent.microseconds);

    // The record takes 8 bytes, so these are an empty payload, one byte short and one byte over. A
    // refused read must also leave the caller's record as it was, here 5 and 6.
    for (int size : {0, 7, 9}) {
        kova::KOVA_DATE_TIME untouched = {5, 6};
        EXPECT_FALSE(ipc::readRecord(QByteArray(size, '\x11'), untouched)) << size;
        EXPECT_FALSE(ipc::readLinkRecord(QByteArray(size, '\x11'), untouched)) << size;
        EXPECT_EQ(untouched.seconds, 5u) << size;
        EXPECT_EQ(untouched.microseconds, 6u) << size;
    }

    // Most significant byte first: the last four bytes are 0x2a, or 42. Copied unconverted on a
    // little-endian host, the fields would read 0x04030201 and 0x2a000000.
    const char bigEndian[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x2a};
    kova::KOVA_DATE_TIME fromLink = {0, 0};
    ASSERT_TRUE(ipc::readLinkRecord(QByteArray(bigEndian, 8), fromLink));
    EXPECT_EQ(fromLink.seconds, 0x01020304u);
    EXPECT_EQ(fromLink.microseconds, 42u);
}

TEST(NetworkInterfaceStatus, StreamImage)
{
    ipc::NetworkInterfaceStatus status;
    // In the stream this is Julian day 2460437 (0x258b15) and 25689000 ms since midnight
    // (0x0187fba8), which is 7 h 8 min 9 s.
    status.timestamp = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    status.eventType = 5;
    // A string is written as its length in bytes and then UTF-16, so five characters give the
    // length 0x0a.
    status.interfaceName = QStringLiteral("wlan0");
    status.clientsConnected = true;

    ipc::IpcMessage message(ipc::IPC_MSG_EVENT_NETWORK_INTERFACE_STATUS, ipc::IPC_ORIGIN_SERVER_BRISKO);
    message.appendSerialized(status);
    const QByteArray& bytes = message.getPayload();
    // Date-time as the Qt 4.8 stream writes it (9 bytes, 2 for UTC), the integer, the
    // name, a null text and the flag.
    const QByteArray expected = QByteArray::fromHex("00258b15" "0187fba8" "02")
        + QByteArray::fromHex("00000005") + QByteArray::fromHex("0000000a0077006c0061006e0030")
        + QByteArray::fromHex("ffffffff") + QByteArray::fromHex("01");
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    ipc::NetworkInterfaceStatus back;
    QDataStream in(bytes);
    // The layout of a date-time depends on the stream version, so the reader must set the one the
    // expected bytes were written with.
    in.setVersion(nivra::DATA_STREAM_VERSION);
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(back, status);
    // QString equality treats null and empty as the same, so the null text needs a check of its
    // own.
    EXPECT_TRUE(back.clientAddress.isNull());

    ipc::NetworkInterfaceStatus cut;
    // The date-time and the integer take 13 bytes and the name's length 4 more, so a cut at 20
    // falls inside the name's characters and the stream must report it.
    QDataStream shortStream(bytes.left(20));
    shortStream.setVersion(nivra::DATA_STREAM_VERSION);
    shortStream >> cut;
    EXPECT_NE(shortStream.status(), QDataStream::Ok);
}
