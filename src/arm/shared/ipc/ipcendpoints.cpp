/*
 * Holds the socket addresses that the programs share and finds them by server identity, or finds
 * the server from its requests address. The texts sit in one array indexed by IPC_ENDPOINT, and a
 * second table groups those indexes by server, with one response endpoint for each client it
 * answers. Both lookups walk that second table from its start. localEndpoint turns a text into the
 * address to use, and the reverse lookup compares addresses in that translated form.
 */
#include "ipc/ipcendpoints.h"

#include "nivra/syspath.h"

#include <cstring>

namespace ipc {

// The order must match the IPC_ENDPOINT enumerators, since the enumerator is the index:
// ENDPOINT_REQUEST_BRISKO is 19 and picks the twentieth text. The declared size rejects an extra
// text at compile time, but a forgotten one would leave a null pointer in the last place, and a
// swapped pair would go unnoticed.
const char* const IPC_ENDPOINTS[IPC_ENDPOINT_COUNT] = {
    "ipc:///tmp/nivra.responses.vantel-to-brisko",
    "ipc:///tmp/nivra.responses.tomrel-to-meltra",
    "ipc:///tmp/nivra.responses.stovik-file-copy-to-vantel",
    "ipc:///tmp/nivra.responses.stovik-to-vantel",
    "ipc:///tmp/nivra.responses.stovik-file-copy-to-meltra",
    "ipc:///tmp/nivra.responses.stovik-to-meltra",
    "ipc:///tmp/nivra.responses.voltis-to-meltra",
    "ipc:///tmp/nivra.responses.brisko-paldo-to-meltra",
    "ipc:///tmp/nivra.responses.brisko-paldo-to-vantel",
    "ipc:///tmp/nivra.responses.brisko-remote-to-vantel",
    "ipc:///tmp/nivra.responses.brisko-remote-to-stovik",
    "ipc:///tmp/nivra.responses.brisko-remote-to-voltis",
    "ipc:///tmp/nivra.responses.brisko-remote-to-meltra",
    "ipc:///tmp/nivra.responses.status-manager",
    "ipc:///tmp/nivra.responses.session-manager",
    "ipc:///tmp/nivra.responses.vantel-memory-screen-to-stovik",
    "ipc:///tmp/nivra.responses.vantel-to-stovik",
    "ipc:///tmp/nivra.responses.vantel-to-voltis",
    "ipc:///tmp/nivra.responses.vantel-to-meltra",
    "ipc:///tmp/nivra.request.brisko",
    "ipc:///tmp/nivra.event.brisko",
    "ipc:///tmp/nivra.requests.stovik",
    "ipc:///tmp/nivra.events.stovik",
    "ipc:///tmp/nivra.requests.voltis",
    "ipc:///tmp/nivra.events.voltis",
    "ipc:///tmp/nivra.requests.meltra",
    "ipc:///tmp/nivra.events.meltra",
    "ipc:///tmp/nivra.requests.vantel",
    "ipc:///tmp/nivra.events.vantel",
};

namespace {
const char IPC_SCHEME[] = "ipc://";
// sizeof counts the terminating zero, so 7 - 1 gives the 6 characters to compare and skip.
const std::size_t IPC_SCHEME_LENGTH = sizeof(IPC_SCHEME) - 1;
} // namespace

std::string localEndpoint(const char* endpoint)
{
    if (std::strncmp(endpoint, IPC_SCHEME, IPC_SCHEME_LENGTH) != 0)
        return endpoint;
    return IPC_SCHEME + nivra::sysPath(endpoint + IPC_SCHEME_LENGTH);
}

namespace {

const std::vector<ServerEndpoints>& servers()
{
    // Built on the first call and then kept for the rest of the program, so the entry pointers
    // that serverEndpoints hands out stay valid and callers must not delete them.
    static const std::vector<ServerEndpoints> table = {
        {IPC_ORIGIN_SERVER_VANTEL,
         ENDPOINT_REQUESTS_VANTEL,
         ENDPOINT_EVENTS_VANTEL,
         {{IPC_ORIGIN_CLIENT_STOVIK, ENDPOINT_RESPONSES_STOVIK_TO_VANTEL},
          {IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY, ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL},
          {IPC_ORIGIN_CLIENT_BRISKO_PALDO, ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL},
          {IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL}}},
        {IPC_ORIGIN_SERVER_MELTRA,
         ENDPOINT_REQUESTS_MELTRA,
         ENDPOINT_EVENTS_MELTRA,
         {{IPC_ORIGIN_CLIENT_VANTEL, ENDPOINT_RESPONSES_VANTEL_TO_MELTRA},
          {IPC_ORIGIN_CLIENT_STATUS_MANAGER, ENDPOINT_RESPONSES_STATUS_MANAGER},
          {IPC_ORIGIN_CLIENT_SESSION_MANAGER, ENDPOINT_RESPONSES_SESSION_MANAGER},
          {IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_MELTRA},
          {IPC_ORIGIN_CLIENT_BRISKO_PALDO, ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA},
          {IPC_ORIGIN_CLIENT_VOLTIS, ENDPOINT_RESPONSES_VOLTIS_TO_MELTRA},
          {IPC_ORIGIN_CLIENT_STOVIK, ENDPOINT_RESPONSES_STOVIK_TO_MELTRA},
          {IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY, ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_MELTRA},
          {IPC_ORIGIN_CLIENT_TOMREL, ENDPOINT_RESPONSES_TOMREL_TO_MELTRA}}},
        {IPC_ORIGIN_SERVER_VOLTIS,
         ENDPOINT_REQUESTS_VOLTIS,
         ENDPOINT_EVENTS_VOLTIS,
         {{IPC_ORIGIN_CLIENT_VANTEL, ENDPOINT_RESPONSES_VANTEL_TO_VOLTIS},
          {IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VOLTIS}}},
        {IPC_ORIGIN_SERVER_STOVIK,
         ENDPOINT_REQUESTS_STOVIK,
         ENDPOINT_EVENTS_STOVIK,
         {{IPC_ORIGIN_CLIENT_VANTEL, ENDPOINT_RESPONSES_VANTEL_TO_STOVIK},
          {IPC_ORIGIN_CLIENT_VANTEL_MEMORY_SCREEN, ENDPOINT_RESPONSES_VANTEL_MEMORY_SCREEN_TO_STOVIK},
          {IPC_ORIGIN_CLIENT_BRISKO_REMOTE, ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_STOVIK}}},
        {IPC_ORIGIN_SERVER_BRISKO,
         ENDPOINT_REQUEST_BRISKO,
         ENDPOINT_EVENT_BRISKO,
         {{IPC_ORIGIN_CLIENT_VANTEL, ENDPOINT_RESPONSES_VANTEL_TO_BRISKO}}},
    };
    return table;
}

} // namespace

const ServerEndpoints* serverEndpoints(IPC_ORIGIN server)
{
    for (const ServerEndpoints& entry : servers())
        if (entry.server == server)
            return &entry;
    return nullptr;
}

IPC_ORIGIN serverOfRequestsEndpoint(const std::string& address)
{
    // The addresses are compared as text, so one that was not passed through localEndpoint matches
    // only where sysPath leaves the path as it is. Each entry's address is translated anew on
    // every call.
    for (const ServerEndpoints& entry : servers()) {
        if (localEndpoint(entry.requests) == address)
            return entry.server;
    }
    return IPC_ORIGIN_NONE;
}

} // namespace ipc
