#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The live reading screens with the simulator's data, as the main window
// shows them.
std::vector<TourEntry> screenTourEntries();

// The first pictures: the GUI as the instrument starts, drawn before the
// tour chooses a study.
std::vector<TourEntry> startTourEntries();

} // namespace nivra_tour
