#include "ipc/ipcendpoints.h"

#include "shared/syspath.h"

#include <cstring>

namespace ipc {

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
const std::size_t IPC_SCHEME_LENGTH = sizeof(IPC_SCHEME) - 1;
} // namespace

std::string localEndpoint(const char* endpoint)
{
    if (std::strncmp(endpoint, IPC_SCHEME, IPC_SCHEME_LENGTH) != 0)
        return endpoint;
    return IPC_SCHEME + nivra::sysPath(endpoint + IPC_SCHEME_LENGTH);
}

IPC_ORIGIN serverOfRequestsEndpoint(const std::string& address)
{
    static const struct {
        IPC_ENDPOINT endpoint;
        IPC_ORIGIN server;
    } servers[] = {
        {ENDPOINT_REQUESTS_VANTEL, IPC_ORIGIN_SERVER_VANTEL},
        {ENDPOINT_REQUESTS_MELTRA, IPC_ORIGIN_SERVER_MELTRA},
        {ENDPOINT_REQUESTS_VOLTIS, IPC_ORIGIN_SERVER_VOLTIS},
        {ENDPOINT_REQUESTS_STOVIK, IPC_ORIGIN_SERVER_STOVIK},
        {ENDPOINT_REQUEST_BRISKO, IPC_ORIGIN_SERVER_BRISKO},
    };
    for (const auto& s : servers) {
        if (localEndpoint(s.endpoint) == address)
            return s.server;
    }
    return IPC_ORIGIN_NONE;
}

} // namespace ipc
