#pragma once

#include "model/measurementenums.h"

namespace nivra_ui {

// The power screen's table views: the quantities of the 4 x 4 table and
// which table view (0 to 20, grouped by tableViewGroup()) a table view code
// shows. No widgets: what the screen knows goes in, a table view comes out.
class PowerViewTable
{
public:
    static constexpr int COLUMN_COUNT = 4;
    // The table's columns (the phases and the total) and rows: active,
    // apparent, reactive power and power factor, RMS or of the fundamental.
    static const model::CHANNEL COLUMNS[COLUMN_COUNT];
    static const model::MEASUREMENT RMS_ROWS[4];
    static const model::MEASUREMENT FUNDAMENTAL_ROWS[4];

    struct TableChoice
    {
        bool table = false; // a table view is on show, not a trend
        bool rms = true; // the RMS table, not the fundamental one
        bool measured[COLUMN_COUNT] = {}; // apparent power of A, B, C, total
        bool energyStudy = false;
        bool loadStudyWithNominalVoltage = false;
        bool reset = false; // take the view's default, whatever was shown
        int shownPage = 0; // the form's page on show: 1 trend, 3 energy
        int current = 0; // the table view on show
        int remembered = 0; // the last table view of this table
        int trendChart = 0; // the last trend chart of this table
    };
    static int chooseTableView(const TableChoice& choice);
};

} // namespace nivra_ui
