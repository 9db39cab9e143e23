#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The GUI on a VNC screen as the run script starts it: the front panel's
// picture with the inner screen inside it, as a VNC viewer sees it.
std::vector<TourEntry> panelTourEntries();

} // namespace nivra_tour
