#pragma once

#include "tourentries.h"

namespace nivra_tour {

// The connection screen: the verification page with the simulator's answer
// to a connection check, and the correction page after one edit.
std::vector<TourEntry> connectionTourEntries();

} // namespace nivra_tour
