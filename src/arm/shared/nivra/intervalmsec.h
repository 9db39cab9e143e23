#pragma once

#include <cstdint>

namespace nivra {

// A span of time in milliseconds, wide enough for weeks-long logging
// sessions.
using IntervalMSec = int64_t;
// A span of time in seconds, as the DSP's trend and demand intervals count.
using IntervalSec = uint32_t;

} // namespace nivra
