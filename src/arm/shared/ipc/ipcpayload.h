#pragma once

// What each message of the catalogue ("ipc/ipccatalogue.h") carries, as
// types: ipc::Message<IPC_MSG_GET_DSP_CONFIG>::Answer is KOVA_DSP_CONFIG.
// The headers of every record the catalogue names are included here.

#include "ipc/defaultresponse.h"
#include "ipc/emulateevent.h"
#include "ipc/filecopyprogress.h"
#include "ipc/fwinfo.h"
#include "ipc/ipcmsg.h"
#include "ipc/lockdevice.h"
#include "ipc/networkinterfacestatus.h"
#include "ipc/usbavailableactions.h"
#include "kova/kovastructures.h"
#include "records/batterystatus.h"
#include "records/instrumentconfigrecord.h"

#include <QString>

#include <type_traits>

namespace session {
// Travels as its data-stream image; only its name is needed here.
class LoggingSession;
} // namespace session

namespace ipc {

// The payload kinds beside a fixed record.
struct Nothing // no payload
{ };
struct Variable // a payload the serving program reads itself, at most MAX_VARIABLE_REQUEST_PAYLOAD
{ };
template <class T> struct Stream // the data-stream image of a T
{ };
struct NoAnswer // the request is never answered; what it does shows in events, if anywhere
{ };

// The sizes the messaging layer checks for a payload of kind T: `fixed` is
// the size a payload must have (-1: none is fixed), `maximum` the most a
// request may carry.
template <class T> struct PayloadSize
{
    static_assert(std::is_trivially_copyable<T>::value, "a fixed payload is a plain record");
    static constexpr int fixed = static_cast<int>(sizeof(T));
    static constexpr int maximum = fixed;
};
template <> struct PayloadSize<Nothing>
{
    static constexpr int fixed = -1;
    static constexpr int maximum = 0;
};
template <> struct PayloadSize<Variable>
{
    static constexpr int fixed = -1;
    static constexpr int maximum = MAX_VARIABLE_REQUEST_PAYLOAD;
};
template <class T> struct PayloadSize<Stream<T>>
{
    static constexpr int fixed = -1;
    static constexpr int maximum = MAX_VARIABLE_REQUEST_PAYLOAD;
};

// One catalogue row as types. A request has Request and Answer, an event
// its Payload and `replaces`, the request whose answer it replaces
// (IPC_MSG_NONE: none).
template <IPC_MSG id> struct Message;

#define NIVRA_IPC_REQUEST_TRAITS(value, name, RequestPayload, AnswerPayload)                                           \
    template <> struct Message<IPC_MSG_##name>                                                                         \
    {                                                                                                                  \
        static constexpr bool isEvent = false;                                                                         \
        using Request = RequestPayload;                                                                                \
        using Answer = AnswerPayload;                                                                                  \
    };
#define NIVRA_IPC_EVENT_TRAITS(value, name, EventPayload, replacedAnswer)                                              \
    template <> struct Message<IPC_MSG_##name>                                                                         \
    {                                                                                                                  \
        static constexpr bool isEvent = true;                                                                          \
        using Payload = EventPayload;                                                                                  \
        static constexpr IPC_MSG replaces = IPC_MSG_##replacedAnswer;                                                  \
    };
NIVRA_IPC_MESSAGES(NIVRA_IPC_REQUEST_TRAITS, NIVRA_IPC_EVENT_TRAITS)
#undef NIVRA_IPC_REQUEST_TRAITS
#undef NIVRA_IPC_EVENT_TRAITS

// An event that replaces an answer carries that answer's record, so one
// buffer can take both.
template <IPC_MSG replaced, class EventPayload> constexpr bool carriesReplacedAnswer()
{
    if constexpr (replaced == IPC_MSG_NONE)
        return true;
    else
        return std::is_same<EventPayload, typename Message<replaced>::Answer>::value;
}
#define NIVRA_IPC_NO_CHECK(...)
#define NIVRA_IPC_CHECK_REPLACEMENT(value, name, EventPayload, replacedAnswer)                                         \
    static_assert(carriesReplacedAnswer<IPC_MSG_##replacedAnswer, EventPayload>(),                                     \
                  "IPC_MSG_" #name " carries another record than the answer it replaces");
NIVRA_IPC_MESSAGES(NIVRA_IPC_NO_CHECK, NIVRA_IPC_CHECK_REPLACEMENT)
#undef NIVRA_IPC_CHECK_REPLACEMENT
#undef NIVRA_IPC_NO_CHECK

} // namespace ipc
