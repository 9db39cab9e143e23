#pragma once

#include <cstdint>

namespace ipc {

// Identity of a party of the messaging, sent with every message: 1 to 5
// are servers, 6 to 15 clients, 0 is no party.
enum IPC_ORIGIN : int32_t {
    IPC_ORIGIN_NONE = 0,
    IPC_ORIGIN_SERVER_VANTEL = 1,
    IPC_ORIGIN_SERVER_MELTRA = 2,
    IPC_ORIGIN_SERVER_VOLTIS = 3,
    IPC_ORIGIN_SERVER_STOVIK = 4,
    IPC_ORIGIN_SERVER_BRISKO = 5,
    IPC_ORIGIN_CLIENT_VANTEL = 6,
    IPC_ORIGIN_CLIENT_VANTEL_MEMORY_SCREEN = 7,
    IPC_ORIGIN_CLIENT_SESSION_MANAGER = 8,
    IPC_ORIGIN_CLIENT_STATUS_MANAGER = 9,
    IPC_ORIGIN_CLIENT_BRISKO_REMOTE = 10,
    IPC_ORIGIN_CLIENT_BRISKO_PALDO = 11,
    IPC_ORIGIN_CLIENT_VOLTIS = 12,
    // The outside calibration program; the web status page service
    // borrows this identity.
    IPC_ORIGIN_CLIENT_TOMREL = 13,
    IPC_ORIGIN_CLIENT_STOVIK = 14,
    IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY = 15,
};

bool isServerOrigin(IPC_ORIGIN origin);
bool isClientOrigin(IPC_ORIGIN origin);

// Fixed text of an identity; "IPC_ORIGIN_???" for those without one.
const char* toString(IPC_ORIGIN origin);

} // namespace ipc
