/*
 * Sorts messaging identities into servers and clients by number, and gives log lines a fixed text
 * for them. The two range checks rest on the numbering of the enum, while the text lookup names
 * identities one by one.
 */
#include "ipc/ipcorigin.h"

namespace ipc {

bool isServerOrigin(IPC_ORIGIN origin)
{
    // Works because server numbers are contiguous: 5 passes, while 0 and 6 fail.
    return origin >= IPC_ORIGIN_SERVER_VANTEL && origin <= IPC_ORIGIN_SERVER_BRISKO;
}

bool isClientOrigin(IPC_ORIGIN origin)
{
    // Covers 6 to 15; a client numbered above 15 needs this upper bound moved.
    return origin >= IPC_ORIGIN_CLIENT_VANTEL && origin <= IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY;
}

const char* toString(IPC_ORIGIN origin)
{
    // An origin may be copied straight from received bytes, so numbers outside the enum must end
    // in the default.
    switch (origin) {
    case IPC_ORIGIN_SERVER_VANTEL:
        return "IPC_ORIGIN_SERVER_VANTEL";
    case IPC_ORIGIN_SERVER_MELTRA:
        return "IPC_ORIGIN_SERVER_MELTRA";
    case IPC_ORIGIN_SERVER_VOLTIS:
        return "IPC_ORIGIN_SERVER_VOLTIS";
    case IPC_ORIGIN_SERVER_STOVIK:
        return "IPC_ORIGIN_SERVER_STOVIK";
    case IPC_ORIGIN_CLIENT_VANTEL:
        return "IPC_ORIGIN_CLIENT_VANTEL";
    case IPC_ORIGIN_CLIENT_SESSION_MANAGER:
        return "IPC_ORIGIN_CLIENT_SESSION_MANAGER";
    case IPC_ORIGIN_CLIENT_STATUS_MANAGER:
        return "IPC_ORIGIN_CLIENT_STATUS_MANAGER";
    case IPC_ORIGIN_CLIENT_BRISKO_REMOTE:
        return "IPC_ORIGIN_CLIENT_BRISKO_REMOTE";
    case IPC_ORIGIN_CLIENT_BRISKO_PALDO:
        return "IPC_ORIGIN_CLIENT_BRISKO_PALDO";
    case IPC_ORIGIN_CLIENT_VOLTIS:
        return "IPC_ORIGIN_CLIENT_VOLTIS";
    case IPC_ORIGIN_CLIENT_TOMREL:
        return "IPC_ORIGIN_CLIENT_TOMREL";
    default:
        // Including the communication service and the USB stick parties,
        // which have no text of their own.
        return "IPC_ORIGIN_???";
    }
}

} // namespace ipc
