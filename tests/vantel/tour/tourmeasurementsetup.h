#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The measurement setup's pages on their own, marked with the simulator's
// DSP configuration as meltra reports it: study type, current range,
// nominal voltage, the topology page in every region and the wiring
// diagram.
std::vector<TourEntry> measurementSetupTourEntries();

} // namespace nivra_tour
