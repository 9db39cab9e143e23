/*
 * Turns the message catalogue into lookups by identifier: its text, its payload sizes and the
 * events that renew an answer. NIVRA_IPC_MESSAGES takes two macros, one applied to request rows
 * and one to event rows, and each function passes its own pair to expand the rows into table
 * entries, case labels or tests. A new catalogue row therefore reaches all of them without an edit
 * here. Compile-time checks keep the text table in step with the identifier values.
 */
#include "ipc/ipcmsg.h"

#include "ipc/ipcpayload.h"

#include <cstdint>

namespace ipc {

namespace {

// One text per identifier, indexed by its value.
// clang-format off
const char* const IPC_MSG_NAMES[] = {
    "IPC_MSG_NONE",
#define NIVRA_IPC_NAME(value, name, ...) "IPC_MSG_" #name,
    NIVRA_IPC_MESSAGES(NIVRA_IPC_NAME, NIVRA_IPC_NAME)
#undef NIVRA_IPC_NAME
    "IPC_MSG_GUARD",
};
// clang-format on
static_assert(sizeof(IPC_MSG_NAMES) / sizeof(IPC_MSG_NAMES[0]) == IPC_MSG_GUARD + 1, "one text per identifier");

// The texts are indexed by value, so the catalogue's rows number 1, 2, 3...
constexpr int IPC_MSG_VALUES[] = {
#define NIVRA_IPC_VALUE(value, ...) value,
    NIVRA_IPC_MESSAGES(NIVRA_IPC_VALUE, NIVRA_IPC_VALUE)
#undef NIVRA_IPC_VALUE
};
constexpr bool numberedInOrder()
{
    // Row i must hold i + 1, because entry 0 of the texts belongs to IPC_MSG_NONE. If 5 were left
    // out, the row at index 4 would hold 6 and the build would stop.
    for (int i = 0; i < int(sizeof(IPC_MSG_VALUES) / sizeof(IPC_MSG_VALUES[0])); ++i) {
        if (IPC_MSG_VALUES[i] != i + 1)
            return false;
    }
    return true;
}
static_assert(numberedInOrder(), "the catalogue lists every identifier once, in order, from 1");

// Two texts have always ended in a colon; log readers match them as they are.
const char* loggedText(IPC_MSG id)
{
    // Indexes the table without a range check, so the caller must have checked the identifier, as
    // toString does.
    switch (id) {
    case IPC_MSG_MODIFY_SESSION_FIELDS:
        return "IPC_MSG_MODIFY_SESSION_FIELDS:";
    case IPC_MSG_MODIFY_SESSION_OVERVIEW:
        return "IPC_MSG_MODIFY_SESSION_OVERVIEW:";
    default:
        return IPC_MSG_NAMES[id];
    }
}

} // namespace

const char* toString(IPC_MSG id)
{
    // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails it
    // like any value above the guard. Identifiers read off the wire can hold any 32-bit value.
    const uint32_t index = static_cast<uint32_t>(id);
    if (index <= static_cast<uint32_t>(IPC_MSG_GUARD))
        return loggedText(id);
    return "IPC_MSG_???";
}

// Swallows the rows of the kind a size function does not cover, so those identifiers fall to its
// default case.
#define NIVRA_IPC_NO_SIZE(...)

int fixedRequestPayloadSize(IPC_MSG id)
{
    switch (id) {
#define NIVRA_IPC_REQUEST_SIZE(value, name, Request, Answer)                                                           \
    case IPC_MSG_##name:                                                                                               \
        return PayloadSize<Request>::fixed;
        NIVRA_IPC_MESSAGES(NIVRA_IPC_REQUEST_SIZE, NIVRA_IPC_NO_SIZE)
#undef NIVRA_IPC_REQUEST_SIZE
    default:
        // An event or unknown identifier also gives -1, so this result alone does not show that
        // the identifier is a request.
        return -1;
    }
}

int maximumRequestPayloadSize(IPC_MSG id)
{
    switch (id) {
#define NIVRA_IPC_REQUEST_MAXIMUM(value, name, Request, Answer)                                                        \
    case IPC_MSG_##name:                                                                                               \
        return PayloadSize<Request>::maximum;
        NIVRA_IPC_MESSAGES(NIVRA_IPC_REQUEST_MAXIMUM, NIVRA_IPC_NO_SIZE)
#undef NIVRA_IPC_REQUEST_MAXIMUM
    default:
        // An event or an unknown identifier is no request: nothing is queued.
        return 0;
    }
}

int fixedEventPayloadSize(IPC_MSG id)
{
    switch (id) {
#define NIVRA_IPC_EVENT_SIZE(value, name, Payload, replaced)                                                           \
    case IPC_MSG_##name:                                                                                               \
        return PayloadSize<Payload>::fixed;
        // The macros are passed the other way round here: request rows vanish and event rows
        // become the cases.
        NIVRA_IPC_MESSAGES(NIVRA_IPC_NO_SIZE, NIVRA_IPC_EVENT_SIZE)
#undef NIVRA_IPC_EVENT_SIZE
    default:
        return -1;
    }
}

#undef NIVRA_IPC_NO_SIZE

std::vector<IPC_MSG> eventsReplacing(IPC_MSG request)
{
    std::vector<IPC_MSG> events;
    // Without this early return, IPC_MSG_NONE would match any event row that names NONE as the
    // request it replaces.
    if (request == IPC_MSG_NONE)
        return events;
#define NIVRA_IPC_NO_EVENT(...)
// Each event row becomes an if of its own instead of a case, since several events may replace the
// same request and duplicate case labels would not compile.
#define NIVRA_IPC_REPLACING(value, name, Payload, replaced)                                                            \
    if (IPC_MSG_##replaced == request)                                                                                 \
        events.push_back(IPC_MSG_##name);
    NIVRA_IPC_MESSAGES(NIVRA_IPC_NO_EVENT, NIVRA_IPC_REPLACING)
#undef NIVRA_IPC_REPLACING
#undef NIVRA_IPC_NO_EVENT
    return events;
}

} // namespace ipc
