#pragma once

#include "kova/kovastructures.h"

namespace meltra {

// What meltra reports for the current probes while probe emulation is on:
// four connected clamps of 0.5 A named "Emulated", serial numbers 1000 to
// 1003. Host byte order.
extern const kova::KOVA_DSP_PROBE_CONFIG EMULATED_DSP_PROBE_CONFIG;

} // namespace meltra
