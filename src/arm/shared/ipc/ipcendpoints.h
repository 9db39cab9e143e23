#pragma once

#include "ipc/ipcorigin.h"

#include <string>
#include <vector>

namespace ipc {

// I/O threads of the context that every server and client owns.
constexpr int NUM_ZEROMQ_IO_THREADS = 1;

// The local endpoints that all programs share, as indexes into
// IPC_ENDPOINTS. Requests and events endpoints are bound by the server
// named; each responses endpoint is bound by the server behind "-to-" (or
// by meltra for its own components) for one client identity.
enum IPC_ENDPOINT : int {
    ENDPOINT_RESPONSES_VANTEL_TO_BRISKO = 0,
    ENDPOINT_RESPONSES_TOMREL_TO_MELTRA = 1,
    ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL = 2,
    ENDPOINT_RESPONSES_STOVIK_TO_VANTEL = 3,
    ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_MELTRA = 4,
    ENDPOINT_RESPONSES_STOVIK_TO_MELTRA = 5,
    ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA = 6,
    ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA = 7,
    ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL = 8,
    ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL = 9,
    ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK = 10,
    ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VOLTIS = 11,
    ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_MELTRA = 12,
    ENDPOINT_RESPONSES_STATUS_MANAGER = 13,
    ENDPOINT_RESPONSES_SESSION_MANAGER = 14,
    ENDPOINT_RESPONSES_VANTEL_MEMORY_SCREEN_TO_STOVIK = 15,
    ENDPOINT_RESPONSES_VANTEL_TO_STOVIK = 16,
    ENDPOINT_RESPONSES_VANTEL_TO_VOLTIS = 17,
    ENDPOINT_RESPONSES_VANTEL_TO_MELTRA = 18,
    ENDPOINT_REQUEST_BRISKO = 19,
    ENDPOINT_EVENT_BRISKO = 20,
    ENDPOINT_REQUESTS_STOVIK = 21,
    ENDPOINT_EVENTS_STOVIK = 22,
    ENDPOINT_REQUESTS_VOLTIS = 23,
    ENDPOINT_EVENTS_VOLTIS = 24,
    ENDPOINT_REQUESTS_MELTRA = 25,
    ENDPOINT_EVENTS_MELTRA = 26,
    ENDPOINT_REQUESTS_VANTEL = 27,
    ENDPOINT_EVENTS_VANTEL = 28,
    IPC_ENDPOINT_COUNT = 29,
};

// The endpoint texts as the instrument knows them ("ipc:///tmp/nivra...").
extern const char* const IPC_ENDPOINTS[IPC_ENDPOINT_COUNT];

// The address to bind or connect: an "ipc://" endpoint with its socket
// file moved below NIVRA_ROOT when that is set; other addresses unchanged.
std::string localEndpoint(const char* endpoint);
inline std::string localEndpoint(IPC_ENDPOINT index) { return localEndpoint(IPC_ENDPOINTS[index]); }

// A server's requests and events endpoints and, for each client identity it
// answers, the response endpoint it binds for that client. A request from
// any other identity is dropped by the server.
struct ServerEndpoints
{
    struct Client
    {
        IPC_ORIGIN origin;
        IPC_ENDPOINT responses;
    };
    IPC_ORIGIN server;
    IPC_ENDPOINT requests;
    IPC_ENDPOINT events;
    std::vector<Client> clients;
};

// The endpoints of a server identity; nullptr for an identity that is not a
// server.
const ServerEndpoints* serverEndpoints(IPC_ORIGIN server);

// The server identity that binds a requests endpoint (given as returned by
// localEndpoint), IPC_ORIGIN_NONE for an address not in the table.
IPC_ORIGIN serverOfRequestsEndpoint(const std::string& address);

} // namespace ipc
