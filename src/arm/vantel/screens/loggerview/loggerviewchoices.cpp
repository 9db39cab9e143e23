#include "screens/loggerview/loggerviewchoices.h"

#include "session/loggingsession.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "screens/loggerview/loggerviewtable.h"

#include <QList>

namespace nivra_ui {

namespace {

using S = LoggerViewScreen;
using T = LoggerViewTable;

} // namespace

LoggerViewChoices::LoggerViewChoices()
    : m_view(S::VIEW_V), m_meter(S::VIEW_V), m_powerGrid(S::VIEW_KW), m_powerGraph(S::VIEW_KW), m_energy(S::VIEW_KWH)
{ }

void LoggerViewChoices::validate(const session::LoggingSession& active)
{
    QList<int> allowed;
    int meterDefault = S::VIEW_V;
    int powerDefault = S::VIEW_KW;
    int energyDefault = S::VIEW_KWH;
    if (active.isLoadStudyBelowTen()) {
        allowed = {S::VIEW_A, S::VIEW_AUX, S::VIEW_THD_A};
        meterDefault = S::VIEW_A;
        powerDefault = energyDefault = S::VIEW_NONE;
    } else if (active.isLoadStudyFromTen()) {
        allowed = {S::VIEW_A, S::VIEW_HZ, S::VIEW_AUX, S::VIEW_THD_A, S::VIEW_KVA, S::VIEW_KVAH};
        meterDefault = S::VIEW_A;
        powerDefault = S::VIEW_KVA;
        energyDefault = S::VIEW_KVAH;
    } else {
        return;
    }
    const auto check = [&allowed](int& view, int fallback) {
        if (!allowed.contains(view))
            view = fallback;
    };
    check(m_view, meterDefault);
    check(m_meter, meterDefault);
    check(m_powerGrid, powerDefault);
    check(m_powerGraph, powerDefault);
    check(m_energy, energyDefault);
}

void LoggerViewChoices::takeGroupView(int page)
{
    switch (page) {
    case S::PAGE_METER_GRID:
    case S::PAGE_METER_GRAPH:
        m_view = m_meter;
        break;
    case S::PAGE_POWER_TOP3_GRID:
    case S::PAGE_POWER_FACTOR_GRID:
        m_view = m_powerGrid;
        break;
    case S::PAGE_POWER_GRAPH:
        m_view = m_powerGraph;
        break;
    case S::PAGE_ENERGY_PIE_CHART:
    case S::PAGE_ENERGY_DEMAND:
        m_view = m_energy;
        break;
    default:
        break;
    }
}

int LoggerViewChoices::enter(int page)
{
    takeGroupView(page);
    switch (page) {
    case S::PAGE_POWER_TOP3_GRID:
    case S::PAGE_POWER_FACTOR_GRID:
        return T::isPowerFactorView(m_view) ? int(S::PAGE_POWER_FACTOR_GRID) : page;
    case S::PAGE_ENERGY_PIE_CHART:
    case S::PAGE_ENERGY_DEMAND:
        return m_view == S::VIEW_DEMAND ? int(S::PAGE_ENERGY_DEMAND) : page;
    default:
        return page;
    }
}

bool LoggerViewChoices::choose(int view, int page, Next& next)
{
    if (view == m_view || view < 0 || view > S::VIEW_DEMAND)
        return false;
    m_view = view;
    const auto flow = [&next](int to) { next = {true, to}; };
    const auto refresh = [&next](int to) { next = {false, to}; };
    refresh(S::PAGE_COUNT);
    switch (page) {
    case S::PAGE_METER_GRID:
    case S::PAGE_METER_GRAPH:
        m_meter = view;
        break;
    case S::PAGE_POWER_TOP3_GRID:
        m_powerGrid = m_powerGraph = view;
        if (T::isPowerFactorView(view))
            flow(S::PAGE_POWER_FACTOR_GRID);
        else
            refresh(S::PAGE_POWER_TOP3_GRID);
        break;
    case S::PAGE_POWER_FACTOR_GRID:
        if (!T::isPowerFactorView(view)) {
            m_powerGraph = m_powerGrid = view;
            flow(S::PAGE_POWER_TOP3_GRID);
            break;
        }
        // The graph keeps a signed power factor of the same kind.
        if (view == S::VIEW_PF || view == S::VIEW_PF_SIGNED) {
            if (m_powerGraph != S::VIEW_PF && m_powerGraph != S::VIEW_PF_SIGNED)
                m_powerGraph = S::VIEW_PF;
        } else if (m_powerGraph != S::VIEW_DPF && m_powerGraph != S::VIEW_DPF_SIGNED) {
            m_powerGraph = S::VIEW_DPF;
        }
        m_powerGrid = view;
        refresh(S::PAGE_POWER_FACTOR_GRID);
        break;
    case S::PAGE_POWER_GRAPH:
        m_powerGraph = view;
        if (view == S::VIEW_PF || view == S::VIEW_PF_SIGNED)
            m_powerGrid = S::VIEW_PF;
        else if (view == S::VIEW_DPF || view == S::VIEW_DPF_SIGNED)
            m_powerGrid = S::VIEW_DPF;
        else
            m_powerGrid = view;
        flow(S::PAGE_POWER_GRAPH);
        break;
    case S::PAGE_ENERGY_PIE_CHART:
        m_energy = view;
        if (view == S::VIEW_DEMAND)
            flow(S::PAGE_ENERGY_DEMAND);
        else
            refresh(S::PAGE_ENERGY_PIE_CHART);
        break;
    case S::PAGE_ENERGY_DEMAND:
        m_energy = view;
        if (view != S::VIEW_DEMAND)
            flow(S::PAGE_ENERGY_PIE_CHART);
        else
            refresh(S::PAGE_ENERGY_DEMAND);
        break;
    default:
        // Off the result pages nothing is refreshed.
        return false;
    }
    return true;
}

} // namespace nivra_ui
