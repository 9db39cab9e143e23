#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The logger setup screen on meltra's active session: a new setup after the
// recorded session, a recording session's details, and the edit page.
std::vector<TourEntry> loggerTourEntries();

} // namespace nivra_tour
