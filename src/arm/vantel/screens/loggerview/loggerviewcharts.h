#pragma once

#include "chart/chartbuilder.h"
#include "screens/loggerview/loggerviewtable.h"

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// The chart settings the logger view plots with: the overview's, and the
// history's upper and lower plots of the meter and power groups. Each set
// is built from the session's DSP configuration on first use and again
// whenever the session's wiring, study or load range changes.
class LoggerViewCharts
{
public:
    LoggerViewCharts() = default;
    ~LoggerViewCharts();
    LoggerViewCharts(const LoggerViewCharts&) = delete;
    LoggerViewCharts& operator=(const LoggerViewCharts&) = delete;

    void buildOverview(const session::LoggingSession& active, bool force);
    void buildMeter(const session::LoggingSession& active, bool force);
    void buildPower(const session::LoggingSession& active, bool force);
    // Whether `active` needs other charts than the session they were last
    // built for; it is the one they are built for from now on.
    bool takeSession(const session::LoggingSession& active);
    // New phase labels and colours reach the history's curves.
    void refreshHistoryCurves();
    // The history's upper and lower plots of `row` in `active`; the AUX
    // view's inputs share one plot when their units do.
    void historyPlots(const LoggerViewTable::Row& row, const session::LoggingSession& active,
                      const chart::ChartSettings*& upper, const chart::ChartSettings*& lower) const;
    // The overview's plots for `active`'s study; false for a study without
    // an overview.
    bool overviewPlots(const session::LoggingSession& active, const chart::ChartSettings*& upper,
                       const chart::ChartSettings*& lower) const;

    const chart::ChartMap& overview() const { return m_overview; }
    const chart::ChartMap& historyTop() const { return m_historyTop; }
    const chart::ChartMap& historyBottom() const { return m_historyBottom; }

private:
    chart::ChartMap m_overview;
    chart::ChartMap m_historyTop;
    chart::ChartMap m_historyBottom;
    bool m_overviewBuilt = false;
    bool m_meterBuilt = false;
    bool m_powerBuilt = false;
    int m_topology = -1;
    int m_studyType = -1;
    bool m_loadBelowTen = false;
};

} // namespace nivra_ui
