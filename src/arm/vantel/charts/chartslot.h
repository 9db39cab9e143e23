#pragma once

namespace nivra_ui {

// The places beside a chart that show one reading per curve (the live
// legend, the history statistics): one per phase and one for the total.
enum ChartSlot { SLOT_A, SLOT_B, SLOT_C, SLOT_TOTAL, SLOT_COUNT, SLOT_NONE = -1 };

// The place of a curve's channel. The live legend shows neutral in the
// total's place; the history statistics give neutral none.
int chartSlot(int channel, bool neutralInTotal);

} // namespace nivra_ui
