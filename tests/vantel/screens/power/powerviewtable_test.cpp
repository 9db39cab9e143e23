// The power screen's choice of table view, without widgets: what the screen
// knows goes in, a table view comes out.
#include "screens/power/powerviewtable.h"
#include "screens/readingscreenbase.h"

#include <gtest/gtest.h>

using nivra_ui::PowerViewTable;

namespace {

// Every row fills one TableChoice, and chooseTableView gets its result from that record alone, so
// a row holds the whole case. The expected views are plain numbers: renumbering the table views
// means updating this column too. The row name is printed when an expectation fails.
TEST(PowerViewTable, ChoosesTheTableViewFromWhatWasShownAndWhatIsMeasured)
{
    // No column index is negative, so a row with this value leaves every column measured.
    const int none = -1;
    const struct
    {
        const char* name;
        bool table, rms, energy, nominalLoad, reset;
        // The rows are initialised by position, so a member added or moved here shifts the values
        // of every row below.
        int shownPage, current, remembered, trendChart;
        int unmeasured; // a column without apparent power
        int expected;
    } cases[] = {
        {"a trend has no table view", false, true, true, false, false, 0, 0, 0, 0, none, 16},
        {"reset, RMS", true, true, true, false, true, 0, 0, 0, 0, none, 16},
        {"reset, fundamental", true, false, true, false, true, 0, 0, 0, 0, none, 17},
        {"no total: the first phase", true, true, true, false, true, 0, 0, 0, 0, 3, 8},
        {"no phase A: the fundamental total", true, false, true, false, true, 0, 0, 0, 0, 0, 15},
        {"load study with a nominal voltage", true, false, false, true, false, 0, 0, 0, 0, none, 5},
        {"the energy page stays", true, true, true, false, false, 3, 18, 0, 0, none, 18},
        {"no energy page outside an energy study", true, true, false, false, false, 3, 18, 0, 0, none, 16},
        {"back from the reactive power trend", true, true, true, false, false, 1, 0, 0, chart::CHART_REACTIVE_POWER,
         none, 2},
        {"both power factor charts: the power factor view", true, true, true, false, false, 1, 0, 1, chart::CHART_PF_FR,
         none, 3},
        {"RMS takes the twin of a fundamental view", true, true, true, false, false, 0, 5, 0, 0, none, 1},
        {"fundamental takes the twin of the RMS table", true, false, true, false, false, 0, 16, 0, 0, none, 17},
        {"an unmeasured phase falls back", true, true, true, false, false, 0, 9, 0, 0, 1, 16},
    };
    for (const auto& c : cases) {
        PowerViewTable::TableChoice choice;
        choice.table = c.table;
        choice.rms = c.rms;
        // Marks every column as measured except the row's own: with 3, column 3 alone is false and
        // the expected view is 8; with 0 it is column 0, and the fundamental total 15 is expected.
        for (int column = 0; column < PowerViewTable::COLUMN_COUNT; ++column)
            choice.measured[column] = column != c.unmeasured;
        choice.energyStudy = c.energy;
        choice.loadStudyWithNominalVoltage = c.nominalLoad;
        choice.reset = c.reset;
        choice.shownPage = c.shownPage;
        choice.current = c.current;
        choice.remembered = c.remembered;
        choice.trendChart = c.trendChart;
        // Two rows show the twins: current view 5 with RMS on gives 1, and current view 16 with
        // RMS off gives 17.
        EXPECT_EQ(c.expected, PowerViewTable::chooseTableView(choice)) << c.name;
    }
}

} // namespace
