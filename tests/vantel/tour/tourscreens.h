#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The live reading screens with the simulator's data, as the main window
// shows them.
std::vector<TourEntry> screenTourEntries();

} // namespace nivra_tour
