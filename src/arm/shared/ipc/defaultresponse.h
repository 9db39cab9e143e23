#pragma once

#include <cstdint>

namespace ipc {

// The answer of requests that only report how they went.
struct DEFAULT_RESPONSE
{
    uint16_t status; // mostly 0 done, 1 refused; each request's catalogue row gives its values
};
static_assert(sizeof(DEFAULT_RESPONSE) == 2, "DEFAULT_RESPONSE size");

} // namespace ipc
