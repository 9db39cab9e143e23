#include "screens/loggerview/loggerviewtable.h"

#include "chart/chartsettings.h"
#include "screens/loggerview/loggerviewscreen.h"

namespace nivra_ui {

namespace {

using S = LoggerViewScreen;
using T = LoggerViewTable;
using namespace model;

// One row a view, in the order of the side menu.
// clang-format off
const T::Row ROWS[] = {
    {S::VIEW_V, false, S::PAGE_METER_GRID, VOLTAGE_P_N, T::FILL_MAX_MIN_AVG, {READING_V_AN, READING_V_BN, READING_V_CN}, 3, chart::CHART_VOLTAGE, chart::CHART_NONE, true},
    {S::VIEW_V, true, S::PAGE_METER_GRID, VOLTAGE_P_P, T::FILL_MAX_MIN_AVG, {READING_V_AB, READING_V_BC, READING_V_CA}, 3, chart::CHART_VOLTAGE, chart::CHART_NONE, true},
    {S::VIEW_A, false, S::PAGE_METER_GRID, CURRENT, T::FILL_MAX_AVG, {READING_I_A, READING_I_B, READING_I_C}, 3, chart::CHART_CURRENT, chart::CHART_NONE, true},
    {S::VIEW_HZ, false, S::PAGE_METER_GRID, FREQUENCY, T::FILL_MAX_MIN_AVG, {READING_FREQ}, 1, chart::CHART_FREQUENCY, chart::CHART_NONE, true},
    {S::VIEW_AUX, false, S::PAGE_METER_GRID, AUX_1, T::FILL_MAX_MIN_AVG, {READING_AUX_1, READING_AUX_2}, 2, chart::CHART_AUX_1, chart::CHART_AUX_2, true},
    {S::VIEW_THD_V, false, S::PAGE_METER_GRID, THD_VOLTAGE, T::FILL_MAX_AVG, {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C}, 3, chart::CHART_THD_V, chart::CHART_NONE, true},
    {S::VIEW_THD_A, false, S::PAGE_METER_GRID, THD_CURRENT, T::FILL_MAX_AVG, {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C}, 3, chart::CHART_THD_I, chart::CHART_NONE, true},
    {S::VIEW_KW, false, S::PAGE_POWER_TOP3_GRID, ACTIVE_POWER, T::FILL_TOP3, {READING_kW_A}, 1, chart::CHART_ACTIVE_POWER, chart::CHART_ACTIVE_POWER, true},
    {S::VIEW_KVA, false, S::PAGE_POWER_TOP3_GRID, APPARENT_POWER, T::FILL_TOP3, {READING_kVA_A}, 1, chart::CHART_APPARENT_POWER, chart::CHART_APPARENT_POWER, false},
    {S::VIEW_KVAR, false, S::PAGE_POWER_TOP3_GRID, REACTIVE_POWER, T::FILL_TOP3, {READING_kvar_A}, 1, chart::CHART_REACTIVE_POWER, chart::CHART_REACTIVE_POWER, false},
    {S::VIEW_PF, false, S::PAGE_POWER_FACTOR_GRID, POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_PF_CMB_A, READING_PF_CMB_B, READING_PF_CMB_C, READING_PF_CMB_Total}, 4, chart::CHART_PF_IC, chart::CHART_PF_IC, true},
    {S::VIEW_PF_SIGNED, false, S::PAGE_POWER_FACTOR_GRID, POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_PF_CMB_A, READING_PF_CMB_B, READING_PF_CMB_C, READING_PF_CMB_Total}, 4, chart::CHART_PF_FR, chart::CHART_PF_FR, true},
    {S::VIEW_KW_FUND, false, S::PAGE_POWER_TOP3_GRID, FUNDAMENTAL_ACTIVE_POWER, T::FILL_TOP3, {READING_kW_F0_A}, 1, chart::CHART_FUNDAMENTAL_ACTIVE_POWER, chart::CHART_FUNDAMENTAL_ACTIVE_POWER, true},
    {S::VIEW_KVA_FUND, false, S::PAGE_POWER_TOP3_GRID, FUNDAMENTAL_APPARENT_POWER, T::FILL_TOP3, {READING_kVA_F0_A}, 1, chart::CHART_FUNDAMENTAL_APPARENT_POWER, chart::CHART_FUNDAMENTAL_APPARENT_POWER, false},
    {S::VIEW_KVAR_FUND, false, S::PAGE_POWER_TOP3_GRID, FUNDAMENTAL_REACTIVE_POWER, T::FILL_TOP3, {READING_kvar_F0_A}, 1, chart::CHART_FUNDAMENTAL_REACTIVE_POWER, chart::CHART_FUNDAMENTAL_REACTIVE_POWER, true},
    {S::VIEW_DPF, false, S::PAGE_POWER_FACTOR_GRID, FUNDAMENTAL_POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_DPF_CMB_F0_A, READING_DPF_CMB_F0_B, READING_DPF_CMB_F0_C, READING_DPF_CMB_F0_Total}, 4, chart::CHART_DPF_IC, chart::CHART_DPF_IC, true},
    {S::VIEW_DPF_SIGNED, false, S::PAGE_POWER_FACTOR_GRID, FUNDAMENTAL_POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_DPF_CMB_F0_A, READING_DPF_CMB_F0_B, READING_DPF_CMB_F0_C, READING_DPF_CMB_F0_Total}, 4, chart::CHART_DPF_FR, chart::CHART_DPF_FR, true},
    {S::VIEW_KWH, false, S::PAGE_ENERGY_PIE_CHART, ACTIVE_ENERGY, T::FILL_PIE, {READING_ACTIVE_ENERGY_A}, 1, chart::CHART_NONE, chart::CHART_NONE, true},
    {S::VIEW_KVAH, false, S::PAGE_ENERGY_PIE_CHART, APPARENT_ENERGY, T::FILL_PIE, {READING_APPARENT_ENERGY_A}, 1, chart::CHART_NONE, chart::CHART_NONE, true},
    {S::VIEW_KVARH, false, S::PAGE_ENERGY_PIE_CHART, REACTIVE_ENERGY, T::FILL_PIE, {READING_NON_ACTIVE_ENERGY_A}, 1, chart::CHART_NONE, chart::CHART_NONE, true},
    {S::VIEW_DEMAND, false, S::PAGE_ENERGY_DEMAND, ACTIVE_ENERGY, T::FILL_DEMAND, {}, 0, chart::CHART_NONE, chart::CHART_NONE, true},
};
// clang-format on

} // namespace

const LoggerViewTable::Row* LoggerViewTable::find(int view, bool lineToLine)
{
    for (const Row& row : ROWS) {
        if (row.view == view && (row.view != S::VIEW_V || row.lineToLine == lineToLine))
            return &row;
    }
    return nullptr;
}

bool LoggerViewTable::hasChart(int view)
{
    return view >= 0 && view <= S::VIEW_DPF_SIGNED;
}

} // namespace nivra_ui
