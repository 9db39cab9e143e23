#pragma once

#include "ipc/ipccatalogue.h"

#include <cstdint>
#include <vector>

namespace ipc {

// Identifier of every message between the programs: the first 32-bit word
// of a message on the wire and the 4-byte topic of an event subscription.
// The enumerators come from the catalogue, each as IPC_MSG_<name>.
enum IPC_MSG : int32_t {
    IPC_MSG_NONE = 0,
#define NIVRA_IPC_ENUMERATOR(value, name, ...) IPC_MSG_##name = value,
    NIVRA_IPC_MESSAGES(NIVRA_IPC_ENUMERATOR, NIVRA_IPC_ENUMERATOR)
#undef NIVRA_IPC_ENUMERATOR
    // One past the last identifier.
    IPC_MSG_GUARD,
};

// The identifier's fixed text; "IPC_MSG_???" for anything outside the set.
const char* toString(IPC_MSG id);

// Payload sizes of the identifiers whose payload is the raw image of one
// fixed structure; -1 where the payload is serialised, empty or owned by
// the serving program. A received message of such an identifier with any
// other size is never acted on.
int fixedRequestPayloadSize(IPC_MSG id);
// The most a request of this identifier may carry: its fixed size, 0 where
// it carries nothing, MAX_VARIABLE_REQUEST_PAYLOAD for data-stream images
// (a session record, a list of session names) and payloads the serving
// program defines. A larger request is never queued.
constexpr int MAX_VARIABLE_REQUEST_PAYLOAD = 64 * 1024;
int maximumRequestPayloadSize(IPC_MSG id);
int fixedEventPayloadSize(IPC_MSG id);

// The events that carry a new copy of the answer to `request`, in the
// catalogue's order; none for anything else.
std::vector<IPC_MSG> eventsReplacing(IPC_MSG request);

} // namespace ipc
