#pragma once

// The two display settings of the instrument configuration that the
// catalogue applies to its channels. They belong to the instrument
// configuration record; this header holds only what the catalogue needs of it,
// with the same names and values, until both are built together.

#include <cstdint>

namespace nivra_system {

enum COLOR_SCHEME : int32_t {
    COLOR_SCHEME_USA = 0,
    COLOR_SCHEME_CANADA = 1,
    COLOR_SCHEME_EUROPE = 2,
    COLOR_SCHEME_UK_OLD = 3,
    COLOR_SCHEME_CHINA = 4,
};

enum PHASE_LABELS : int32_t {
    PHASE_LABELS_ABC = 0,
    PHASE_LABELS_L123 = 1,
};

} // namespace nivra_system
