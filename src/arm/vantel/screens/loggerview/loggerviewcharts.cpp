#include "screens/loggerview/loggerviewcharts.h"

#include "session/loggingsession.h"

namespace nivra_ui {

namespace {

// The chart builder's modes: the history's plots and the overview's.
constexpr int HISTORY_MODE = 1;
constexpr int OVERVIEW_MODE = 2;

} // namespace

LoggerViewCharts::~LoggerViewCharts()
{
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

} // namespace nivra_ui
