#pragma once

#include <cstdint>

namespace nivra {

// A span of time in milliseconds, wide enough for weeks-long logging
// sessions.
using IntervalMSec = int64_t;

} // namespace nivra
