#pragma once

#include "tourentries.h"

#include <cstdint>

namespace nivra_ui {
class FrontPanelManager;
}

namespace nivra_tour {

// The measurement setup's pages on their own, marked with the simulator's
// DSP configuration as meltra reports it: study type, current range,
// nominal voltage, the topology page in every region and the wiring
// diagram.
std::vector<TourEntry> measurementSetupTourEntries();

// Before the main window enters the measurement setup: the screen made
// with its root page showing at once, and meltra's configuration in
// `studyType` for as long as the screen takes its copy.
void prepareMeasurementSetup(nivra_ui::FrontPanelManager* window, uint16_t studyType);

} // namespace nivra_tour
