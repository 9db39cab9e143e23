#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The logger view on the recorded session: its summary pending, recording
// and finished, and its result pages.
std::vector<TourEntry> loggerViewTourEntries();

} // namespace nivra_tour
