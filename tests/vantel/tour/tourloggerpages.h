#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The logger view's result pages on their own, filled from the session
// meltra recorded for the tour, as the logger view will host them.
std::vector<TourEntry> loggerPageTourEntries();

} // namespace nivra_tour
