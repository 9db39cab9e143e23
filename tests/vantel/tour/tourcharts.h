#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The charts' pictures: the live trend over the simulator's live data, and
// the history, overview and pie charts.
std::vector<TourEntry> chartTourEntries();

} // namespace nivra_tour
