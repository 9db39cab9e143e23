#pragma once

// The buffer type that mirrors the answer of one request of the catalogue
// ("ipc/ipccatalogue.h"): a structure buffer for a fixed record, a class
// buffer for a data-stream image.

#include "ipc/ipcpayload.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelclassbuffer.h"

namespace model {

template <class Payload> struct BufferOfPayload
{
    using type = ModelBuffer<Payload>;
};

template <class T> struct BufferOfPayload<ipc::Stream<T>>
{
    using type = ModelClassBuffer<T>;
};

template <ipc::IPC_MSG request>
using AnswerBuffer = typename BufferOfPayload<typename ipc::Message<request>::Answer>::type;

} // namespace model
