/*
 * Maps a power table view number to its page group; view 9, for instance, gives 9 / 4 = 2.
 */
#include "page-widgets/tableviewgroup.h"

namespace nivra_ui {

int tableViewGroup(int tableView)
{
    if (tableView < 0 || tableView > 21)
        return 7;
    if (tableView < 16)
        return tableView / 4;
    if (tableView == 16)
        return 4;
    if (tableView == 17)
        return 5;
    return tableView <= 20 ? 6 : 7;
}

} // namespace nivra_ui
