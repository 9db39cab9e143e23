#pragma once

namespace nivra_ui {

// The page group of a power table view: 0 to 3 the detail page (RMS and
// fundamental quantities, RMS and fundamental channels), 4 and 5 the RMS and
// the fundamental table, 6 the energy pie, 7 none (21 and anything out of
// range).
int tableViewGroup(int tableView);

} // namespace nivra_ui
