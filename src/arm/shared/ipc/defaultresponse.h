#pragma once

#include <cstdint>

namespace ipc {

// The answer of requests that only report how they went.
struct DEFAULT_RESPONSE
{
    uint16_t status; // 0: done
};
static_assert(sizeof(DEFAULT_RESPONSE) == 2, "DEFAULT_RESPONSE size");

} // namespace ipc
