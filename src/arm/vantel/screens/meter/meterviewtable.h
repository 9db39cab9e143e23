#pragma once

#include "model/measurementenums.h"

namespace nivra_ui {

// The meter screen's table views in one place: the quantity behind each
// value cell and each column title. The screen reads a view's layout twice,
// for which cells are measured (and shown) and for the live values it
// writes into them, so the two can never disagree.
class MeterViewTable
{
public:
    // The meter screen's views (the view codes of its soft keys): the
    // tables, then their live trends in the same order.
    enum VIEW {
        VIEW_PHASE_TO_NEUTRAL = 0,
        VIEW_PHASE_TO_PHASE = 1,
        VIEW_LAST_TABLE = 2, // back to the voltage table last shown
        VIEW_AUX = 3,
        VIEW_THD_VOLTAGE = 4,
        VIEW_THD_CURRENT = 5,
        VIEW_TREND_PHASE_TO_NEUTRAL = 6,
        VIEW_TREND_PHASE_TO_PHASE = 7,
        VIEW_TREND_AUX = 8,
        VIEW_TREND_THD_VOLTAGE = 9,
        VIEW_TREND_THD_CURRENT = 10,
    };
    // The reading container a cell's live value comes from.
    enum SOURCE { SOURCE_NONE, SOURCE_BASIC, SOURCE_THD, SOURCE_AUX };

    // The value cells in row order: A1, A2, B1, B2, C1, C2, A3 (column
    // letter, line); B3 and C3 are never used.
    static constexpr int CELL_COUNT = 7;
    static constexpr int COLUMN_COUNT = 3;
    static const int CELL_COLUMN[CELL_COUNT];
    static const int CELL_LINE[CELL_COUNT];

    struct Cell
    {
        // Shown while this quantity is measured.
        model::MEASUREMENT type = model::MEASUREMENT_NONE;
        model::CHANNEL channel = model::CHANNEL_NONE;
        SOURCE source = SOURCE_NONE;
        model::READING reading = model::READING_GUARD;
    };
    struct Title
    {
        // Shown while this quantity is measured.
        model::MEASUREMENT type = model::MEASUREMENT_NONE;
        model::CHANNEL channel = model::CHANNEL_NONE;
        // The channel it names; CHANNEL_NONE leaves its text alone.
        model::CHANNEL named = model::CHANNEL_NONE;
    };
    struct Layout
    {
        Cell cells[CELL_COUNT];
        Title titles[COLUMN_COUNT];
        bool bigButtons = false; // the configuration and verification buttons
        bool wideColumns = false; // the first two columns take room for AUX units
        bool usesSource(SOURCE source) const;
    };
    // What of the DSP configuration changes a layout.
    struct Wiring
    {
        bool splitPhase = false;
        bool delta = false;
        bool energyStudy = false;
    };

    static bool isTableView(int view);
    // An empty layout for a view that is no table.
    static Layout layout(int view, const Wiring& wiring);
};

} // namespace nivra_ui
