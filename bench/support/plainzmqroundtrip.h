#pragma once

#include "ipc/ipcendpoints.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <cstddef>
#include <string>

namespace nivra_bench {

// The least an IPC round trip can cost: one request and its response over
// the same PUSH/PULL pairs and ipc:// endpoints the programs use, with no
// server, client or event loop around them. Benchmarks of a request path
// report their time against it.
inline void plainZmqRoundTrip(benchmark::State& state, const char* request, std::size_t requestSize,
                              const char* response, std::size_t responseSize)
{
    zmq::context_t context(1);
    zmq::socket_t requestOut(context, zmq::socket_type::push);
    zmq::socket_t requestIn(context, zmq::socket_type::pull);
    zmq::socket_t responseOut(context, zmq::socket_type::push);
    zmq::socket_t responseIn(context, zmq::socket_type::pull);
    const std::string requests = ipc::localEndpoint("ipc:///tmp/bench.requests");
    const std::string responses = ipc::localEndpoint("ipc:///tmp/bench.responses");
    requestIn.bind(requests);
    responseOut.bind(responses);
    requestOut.connect(requests);
    responseIn.connect(responses);
    for (auto _ : state) {
        requestOut.send(zmq::const_buffer(request, requestSize), zmq::send_flags::none);
        zmq::message_t in;
        (void)requestIn.recv(in);
        responseOut.send(zmq::const_buffer(response, responseSize), zmq::send_flags::none);
        zmq::message_t back;
        (void)responseIn.recv(back);
        benchmark::DoNotOptimize(back.data());
    }
    for (zmq::socket_t* s : {&requestOut, &requestIn, &responseOut, &responseIn})
        s->set(zmq::sockopt::linger, 0);
}

} // namespace nivra_bench
