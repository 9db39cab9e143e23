#pragma once

#include "model/measurementenums.h"

namespace nivra_ui {

// What each side-menu view of the logger view shows: the page that holds
// it, the quantity that page is set up for, the readings it fills, and the
// history chart's plots. A view measured line to line (a wiring without a
// neutral) has a row of its own where it differs.
class LoggerViewTable
{
public:
    // How the view's page takes its readings.
    enum FILL {
        FILL_MAX_MIN_AVG, // a grid of the readings' maximum, minimum and mean
        FILL_MAX_AVG, // a grid of their maximum and mean
        FILL_TOP3, // three phases and the total from the first reading on
        FILL_PIE, // the same as a pie
        FILL_DEMAND, // the demand page from the demand readings
    };
    static constexpr int MAX_READINGS = 4;

    struct Row
    {
        int view; // LoggerViewScreen::VIEW
        bool lineToLine;
        int page; // LoggerViewScreen::PAGE
        model::MEASUREMENT measurement;
        FILL fill;
        model::READING readings[MAX_READINGS];
        int readingCount;
        // The history chart's upper and lower plots (chart::CHART); the
        // AUX view chooses between its two plots and one shared.
        int upperChart;
        int lowerChart;
        // The top-3 page offers its direction key (the power has a sign).
        bool directional;
    };

    // The row of `view`, null for a view the table does not know (none
    // chosen yet).
    static const Row* find(int view, bool lineToLine);
    // Whether the history charts show `view`.
    static bool hasChart(int view);
};

} // namespace nivra_ui
