#include "ipc/ipcorigin.h"

namespace ipc {

bool isServerOrigin(IPC_ORIGIN origin)
{
    return origin >= IPC_ORIGIN_SERVER_VANTEL && origin <= IPC_ORIGIN_SERVER_BRISKO;
}

bool isClientOrigin(IPC_ORIGIN origin)
{
    return origin >= IPC_ORIGIN_CLIENT_VANTEL && origin <= IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY;
}

const char* toString(IPC_ORIGIN origin)
{
    // Every identity of the catalogue is named: a log line that reads the
    // same for the communication service and the USB stick service tells
    // nobody which of them asked.
    static const char* const names[] = {
        // 0 is no party, not an identity.
        "IPC_ORIGIN_???",
        "IPC_ORIGIN_SERVER_VANTEL",
        "IPC_ORIGIN_SERVER_MELTRA",
        "IPC_ORIGIN_SERVER_VOLTIS",
        "IPC_ORIGIN_SERVER_STOVIK",
        "IPC_ORIGIN_SERVER_BRISKO",
        "IPC_ORIGIN_CLIENT_VANTEL",
        "IPC_ORIGIN_CLIENT_VANTEL_MEMORY_SCREEN",
        "IPC_ORIGIN_CLIENT_SESSION_MANAGER",
        "IPC_ORIGIN_CLIENT_STATUS_MANAGER",
        "IPC_ORIGIN_CLIENT_BRISKO_REMOTE",
        "IPC_ORIGIN_CLIENT_BRISKO_PALDO",
        "IPC_ORIGIN_CLIENT_VOLTIS",
        "IPC_ORIGIN_CLIENT_TOMREL",
        "IPC_ORIGIN_CLIENT_STOVIK",
        "IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY + 1,
                  "one name per identity");
    if (origin < IPC_ORIGIN_NONE || origin > IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY)
        return "IPC_ORIGIN_???";
    return names[origin];
}

} // namespace ipc
