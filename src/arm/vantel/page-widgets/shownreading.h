#pragma once

#include "model/measurementenums.h"

namespace nivra_ui {

// The reading a page row or table cell shows, and whether the wiring
// measures it.
struct ShownReading
{
    model::MEASUREMENT type = model::MEASUREMENT_NONE;
    model::CHANNEL channel = model::CHANNEL_NONE;
    bool available = false;
};

} // namespace nivra_ui
