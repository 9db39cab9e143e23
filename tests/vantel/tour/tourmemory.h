#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The memory screen with the sessions meltra recorded: the overview, the
// session list with the details of one, and the tools page.
std::vector<TourEntry> memoryTourEntries();

} // namespace nivra_tour
