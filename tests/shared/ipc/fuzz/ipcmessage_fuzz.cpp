// Fuzz entry point: a received ZeroMQ message taken apart into an IPC
// message, and its payload read as a serialised network interface status.
#include "ipc/ipcmessage.h"
#include "ipc/networkinterfacestatus.h"

#include <QDataStream>

#include <zmq.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zmq_msg_t message;
    if (zmq_msg_init_size(&message, size) != 0)
        return 0;
    if (size > 0)
        std::memcpy(zmq_msg_data(&message), data, size);
    if (size >= static_cast<size_t>(ipc::IPC_MESSAGE_HEADER_SIZE)) {
        const ipc::IpcMessage received(&message);
        (void)ipc::toString(received.getId());
        {
            QDataStream stream(received.getPayload());
            stream.setVersion(nivra::DATA_STREAM_VERSION);
            ipc::NetworkInterfaceStatus status;
            stream >> status;
        }
        (void)received.toWireBytes();
    }
    zmq_msg_close(&message);
    return 0;
}
