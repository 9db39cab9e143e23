/*
 * Keeps the chart settings for the overview and for the history's upper and lower plots, and picks
 * the ones a view needs. The meter and power groups write into the same two history maps, but each
 * has its own flag, so either can be built without the other. takeSession only compares and
 * records; the caller has to force the three builds when it returns true. The pointers handed out
 * come from the maps, which stay the owners.
 */
#include "screens/loggerview/loggerviewcharts.h"

#include "chart/chartsettings.h"
#include "session/loggingsession.h"

namespace nivra_ui {

namespace {

// The chart builder's modes: the history's plots and the overview's.
constexpr int HISTORY_MODE = 1;
constexpr int OVERVIEW_MODE = 2;

} // namespace

LoggerViewCharts::~LoggerViewCharts()
{
    // The maps' charts are freed through the builder; copying is deleted, so no second object can
    // free them again.
    chart::ChartBuilder::deleteAll(m_overview);
    chart::ChartBuilder::deleteAll(m_historyTop);
    chart::ChartBuilder::deleteAll(m_historyBottom);
}

void LoggerViewCharts::buildOverview(const session::LoggingSession& active, bool force)
{
    if (m_overviewBuilt && !force)
        return;
    m_overviewBuilt = true;
    chart::ChartBuilder(active.getDspConfig(), OVERVIEW_MODE).buildOverviewCharts(m_overview);
}

void LoggerViewCharts::buildMeter(const session::LoggingSession& active, bool force)
{
    if (m_meterBuilt && !force)
        return;
    m_meterBuilt = true;
    chart::ChartBuilder(active.getDspConfig(), HISTORY_MODE).buildSessionMeterCharts(m_historyTop, m_historyBottom);
}

void LoggerViewCharts::buildPower(const session::LoggingSession& active, bool force)
{
    if (m_powerBuilt && !force)
        return;
    m_powerBuilt = true;
    chart::ChartBuilder(active.getDspConfig(), HISTORY_MODE).buildPowerCharts(m_historyTop, m_historyBottom);
}

bool LoggerViewCharts::takeSession(const session::LoggingSession& active)
{
    const int topology = int(active.getDspConfig().topology);
    const int study = active.getStudyType();
    const bool belowTen = active.isLoadStudyBelowTen();
    // The topology and study type start at -1, so the first session with ordinary values counts as
    // a change.
    if (topology == m_topology && study == m_studyType && belowTen == m_loadBelowTen)
        return false;
    m_topology = topology;
    m_studyType = study;
    m_loadBelowTen = belowTen;
    return true;
}

void LoggerViewCharts::refreshHistoryCurves()
{
    chart::ChartBuilder::refreshCurves(m_historyTop);
    chart::ChartBuilder::refreshCurves(m_historyBottom);
}

void LoggerViewCharts::historyPlots(const LoggerViewTable::Row& row, const session::LoggingSession& active,
                                    const chart::ChartSettings*& upper, const chart::ChartSettings*& lower) const
{
    int top = row.upperChart;
    int bottom = row.lowerChart;
    // Both lookups then use the key CHART_AUX, the upper in the top map and the lower in the
    // bottom one.
    if (row.view == LoggerViewTable::VIEW_AUX &&
        chart::auxInputsShareAPlot(active.getInstrumentConfig().aux, chart::AuxPlotAsker::SESSION_HISTORY))
        top = bottom = chart::CHART_AUX;
    upper = m_historyTop.value(top);
    lower = m_historyBottom.value(bottom);
}

bool LoggerViewCharts::overviewPlots(const session::LoggingSession& active, const chart::ChartSettings*& upper,
                                     const chart::ChartSettings*& lower) const
{
    // Clearing both first leaves `lower` null for a load study, which plots only the current, and
    // both null when the answer is false.
    upper = lower = nullptr;
    if (active.getStudyType() == kova::STUDY_TYPE_ENERGY) {
        upper = m_overview.value(chart::CHART_ACTIVE_POWER);
        lower = m_overview.value(chart::CHART_PF_IC);
    } else if (active.getStudyType() == kova::STUDY_TYPE_LOAD) {
        upper = m_overview.value(chart::CHART_CURRENT);
    } else {
        return false;
    }
    return true;
}

} // namespace nivra_ui
