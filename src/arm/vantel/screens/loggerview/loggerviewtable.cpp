/*
 * Holds the logger view's pages, views, soft keys and side-menu items as constant tables and
 * answers questions by scanning their rows. A view is looked up with find, and its row decides the
 * page to open, the power-factor test and the direction test. Soft keys and menu items are picked
 * by bit masks: a row is offered when its page set and its study set both contain the caller's,
 * and a soft key must also pass its own condition. No state is kept, so the answers depend on the
 * arguments alone.
 */
#include "screens/loggerview/loggerviewtable.h"

#include "chart/chartbuilder.h"
#include "chart/chartsettings.h"
#include "views/pagenames.h"

namespace nivra_ui {

namespace {

using T = LoggerViewTable;
using namespace model;

// One row a page; the stack holds them in the order of the enum.
// clang-format off
constexpr T::Page PAGES[] = {
    {T::PAGE_SESSION, T::GROUP_SUMMARY, T::CHOICE_NONE, nullptr, nullptr, T::KIND_SUMMARY, T::REFRESH_SUMMARY, "pageSession", "widgetSession"},
    {T::PAGE_DETAILS, T::GROUP_DETAILS, T::CHOICE_NONE, "Details", nullptr, T::KIND_INFO, T::REFRESH_DETAILS, "pageSessionDetails", "widgetDetails"},
    {T::PAGE_MEAS_CONFIG, T::GROUP_DETAILS, T::CHOICE_NONE, "Details", nullptr, T::KIND_MEAS_CONFIG, T::REFRESH_MEAS_CONFIG, "pageMeasConfig", "widgetMeasConfig"},
    {T::PAGE_METER_GRID, T::GROUP_METER, T::CHOICE_METER, "V,A,Hz,+", "A,Hz,+", T::KIND_GRID, T::REFRESH_GRID, "pageMeterGrid", "pageMeterGrid"},
    {T::PAGE_METER_GRAPH, T::GROUP_METER, T::CHOICE_METER, "V,A,Hz,+", "A,Hz,+", T::KIND_CHART, T::REFRESH_HISTORY, "pageMeterGraph", "widgetMeterGraphChart"},
    {T::PAGE_POWER_TOP3_GRID, T::GROUP_POWER, T::CHOICE_POWER_GRID, "Power", nullptr, T::KIND_TOP3, T::REFRESH_GRID_AND_KEYS, "pagePowerTop3Grid", "widgetPowerTop3Grid"},
    {T::PAGE_POWER_FACTOR_GRID, T::GROUP_POWER, T::CHOICE_POWER_GRID, "Power", nullptr, T::KIND_GRID, T::REFRESH_GRID, "pagePowerFactorGrid", "widgetPowerFactorGrid"},
    {T::PAGE_POWER_GRAPH, T::GROUP_POWER, T::CHOICE_POWER_GRAPH, "Power", nullptr, T::KIND_CHART, T::REFRESH_HISTORY, "pagePowerGraph", "widgetPowerGraphChart"},
    {T::PAGE_ENERGY_PIE_CHART, T::GROUP_ENERGY, T::CHOICE_ENERGY, "Energy", nullptr, T::KIND_PIE, T::REFRESH_GRID, "pageEnergyPieChart", "widgetEnergyPieChart"},
    {T::PAGE_ENERGY_DEMAND, T::GROUP_ENERGY, T::CHOICE_ENERGY, "Energy", nullptr, T::KIND_DEMAND, T::REFRESH_GRID, "pageEnergyDemand", "widgetEnergyDemand"},
};
// clang-format on

static_assert(namesEveryPageOnce(PAGES, T::PAGE_COUNT), "a page without its row");

// One row a view, in the order of the side menu.
// clang-format off
const T::Row ROWS[] = {
    {T::VIEW_V, false, T::PAGE_METER_GRID, VOLTAGE_P_N, T::FILL_MAX_MIN_AVG, {READING_V_AN, READING_V_BN, READING_V_CN}, 3, chart::CHART_VOLTAGE, chart::CHART_NONE, true},
    {T::VIEW_V, true, T::PAGE_METER_GRID, VOLTAGE_P_P, T::FILL_MAX_MIN_AVG, {READING_V_AB, READING_V_BC, READING_V_CA}, 3, chart::CHART_VOLTAGE, chart::CHART_NONE, true},
    {T::VIEW_A, false, T::PAGE_METER_GRID, CURRENT, T::FILL_MAX_AVG, {READING_I_A, READING_I_B, READING_I_C}, 3, chart::CHART_CURRENT, chart::CHART_NONE, true},
    {T::VIEW_HZ, false, T::PAGE_METER_GRID, FREQUENCY, T::FILL_MAX_MIN_AVG, {READING_FREQ}, 1, chart::CHART_FREQUENCY, chart::CHART_NONE, true},
    {T::VIEW_AUX, false, T::PAGE_METER_GRID, AUX_1, T::FILL_MAX_MIN_AVG, {READING_AUX_1, READING_AUX_2}, 2, chart::CHART_AUX_1, chart::CHART_AUX_2, true},
    {T::VIEW_THD_V, false, T::PAGE_METER_GRID, THD_VOLTAGE, T::FILL_MAX_AVG, {READING_THD_V_A, READING_THD_V_B, READING_THD_V_C}, 3, chart::CHART_THD_V, chart::CHART_NONE, true},
    {T::VIEW_THD_A, false, T::PAGE_METER_GRID, THD_CURRENT, T::FILL_MAX_AVG, {READING_THD_I_A, READING_THD_I_B, READING_THD_I_C}, 3, chart::CHART_THD_I, chart::CHART_NONE, true},
    {T::VIEW_KW, false, T::PAGE_POWER_TOP3_GRID, ACTIVE_POWER, T::FILL_TOP3, {READING_kW_A}, 1, chart::CHART_ACTIVE_POWER, chart::CHART_ACTIVE_POWER, true},
    {T::VIEW_KVA, false, T::PAGE_POWER_TOP3_GRID, APPARENT_POWER, T::FILL_TOP3, {READING_kVA_A}, 1, chart::CHART_APPARENT_POWER, chart::CHART_APPARENT_POWER, false},
    {T::VIEW_KVAR, false, T::PAGE_POWER_TOP3_GRID, REACTIVE_POWER, T::FILL_TOP3, {READING_kvar_A}, 1, chart::CHART_REACTIVE_POWER, chart::CHART_REACTIVE_POWER, false},
    {T::VIEW_PF, false, T::PAGE_POWER_FACTOR_GRID, POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_PF_CMB_A, READING_PF_CMB_B, READING_PF_CMB_C, READING_PF_CMB_Total}, 4, chart::CHART_PF_IC, chart::CHART_PF_IC, true},
    {T::VIEW_PF_SIGNED, false, T::PAGE_POWER_FACTOR_GRID, POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_PF_CMB_A, READING_PF_CMB_B, READING_PF_CMB_C, READING_PF_CMB_Total}, 4, chart::CHART_PF_FR, chart::CHART_PF_FR, true},
    {T::VIEW_KW_FUND, false, T::PAGE_POWER_TOP3_GRID, FUNDAMENTAL_ACTIVE_POWER, T::FILL_TOP3, {READING_kW_F0_A}, 1, chart::CHART_FUNDAMENTAL_ACTIVE_POWER, chart::CHART_FUNDAMENTAL_ACTIVE_POWER, true},
    {T::VIEW_KVA_FUND, false, T::PAGE_POWER_TOP3_GRID, FUNDAMENTAL_APPARENT_POWER, T::FILL_TOP3, {READING_kVA_F0_A}, 1, chart::CHART_FUNDAMENTAL_APPARENT_POWER, chart::CHART_FUNDAMENTAL_APPARENT_POWER, false},
    {T::VIEW_KVAR_FUND, false, T::PAGE_POWER_TOP3_GRID, FUNDAMENTAL_REACTIVE_POWER, T::FILL_TOP3, {READING_kvar_F0_A}, 1, chart::CHART_FUNDAMENTAL_REACTIVE_POWER, chart::CHART_FUNDAMENTAL_REACTIVE_POWER, true},
    {T::VIEW_DPF, false, T::PAGE_POWER_FACTOR_GRID, FUNDAMENTAL_POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_DPF_CMB_F0_A, READING_DPF_CMB_F0_B, READING_DPF_CMB_F0_C, READING_DPF_CMB_F0_Total}, 4, chart::CHART_DPF_IC, chart::CHART_DPF_IC, true},
    {T::VIEW_DPF_SIGNED, false, T::PAGE_POWER_FACTOR_GRID, FUNDAMENTAL_POWER_FACTOR_COMBINED, T::FILL_MAX_MIN_AVG, {READING_DPF_CMB_F0_A, READING_DPF_CMB_F0_B, READING_DPF_CMB_F0_C, READING_DPF_CMB_F0_Total}, 4, chart::CHART_DPF_FR, chart::CHART_DPF_FR, true},
    {T::VIEW_KWH, false, T::PAGE_ENERGY_PIE_CHART, ACTIVE_ENERGY, T::FILL_PIE, {READING_ACTIVE_ENERGY_A}, 1, chart::CHART_NONE, chart::CHART_NONE, true},
    {T::VIEW_KVAH, false, T::PAGE_ENERGY_PIE_CHART, APPARENT_ENERGY, T::FILL_PIE, {READING_APPARENT_ENERGY_A}, 1, chart::CHART_NONE, chart::CHART_NONE, true},
    {T::VIEW_KVARH, false, T::PAGE_ENERGY_PIE_CHART, REACTIVE_ENERGY, T::FILL_PIE, {READING_NON_ACTIVE_ENERGY_A}, 1, chart::CHART_NONE, chart::CHART_NONE, true},
    {T::VIEW_DEMAND, false, T::PAGE_ENERGY_DEMAND, ACTIVE_ENERGY, T::FILL_DEMAND, {}, 0, chart::CHART_NONE, chart::CHART_NONE, true},
};
// clang-format on

constexpr unsigned SUMMARY =
    T::pageBit(T::PAGE_SESSION) | T::pageBit(T::PAGE_DETAILS) | T::pageBit(T::PAGE_MEAS_CONFIG);
// The page sets are masks made with pageBit: pages 3 and 4 give 8 | 16 = 24. The bits follow the
// enum, so a page inserted there shifts them without a change here.
constexpr unsigned METER = T::pageBit(T::PAGE_METER_GRID) | T::pageBit(T::PAGE_METER_GRAPH);
constexpr unsigned POWER_GRIDS = T::pageBit(T::PAGE_POWER_TOP3_GRID) | T::pageBit(T::PAGE_POWER_FACTOR_GRID);
// Kept apart from the grids because its Table key must choose between two grids by the view, and
// its menu adds the signed power factors.
constexpr unsigned POWER_GRAPH = T::pageBit(T::PAGE_POWER_GRAPH);
constexpr unsigned POWER = POWER_GRIDS | POWER_GRAPH;
constexpr unsigned ENERGY = T::pageBit(T::PAGE_ENERGY_PIE_CHART) | T::pageBit(T::PAGE_ENERGY_DEMAND);
// All pages outside SUMMARY: 24 | 224 | 768 = 1016.
constexpr unsigned RESULTS = METER | POWER | ENERGY;

// The pages' soft keys; a key's index may take several rows whose
// conditions exclude one another.
// clang-format off
const std::vector<T::SoftKey> SOFT_KEYS = {
    {SUMMARY, 0, "A, Hz, +", T::PAGE_METER_GRID, T::STUDIES_LOAD, T::WHEN_ALWAYS},
    {SUMMARY, 0, "V, A, Hz, +", T::PAGE_METER_GRID, T::STUDY_NOT_LOAD, T::WHEN_ALWAYS},
    {SUMMARY, 1, "Power", T::PAGE_POWER_TOP3_GRID, T::STUDIES_NOT_BELOW_TEN, T::WHEN_ALWAYS},
    {SUMMARY, 2, "Energy", T::PAGE_ENERGY_PIE_CHART, T::STUDIES_NOT_BELOW_TEN, T::WHEN_ALWAYS},
    {T::pageBit(T::PAGE_SESSION), 3, "Details", T::PAGE_DETAILS, T::STUDIES_ALL, T::WHEN_ALWAYS},
    {SUMMARY & ~T::pageBit(T::PAGE_SESSION), 3, "Home", T::PAGE_SESSION, T::STUDIES_ALL, T::WHEN_ALWAYS},
    {T::pageBit(T::PAGE_METER_GRID), 0, "Graph", T::PAGE_METER_GRAPH, T::STUDIES_ALL, T::WHEN_ALWAYS},
    {T::pageBit(T::PAGE_METER_GRAPH), 0, "Table", T::PAGE_METER_GRID, T::STUDIES_ALL, T::WHEN_ALWAYS},
    {T::pageBit(T::PAGE_METER_GRAPH), 1, "Refresh", T::ACTION_RELOAD_METER_HISTORY, T::STUDIES_ALL, T::WHEN_RUNNING},
    {POWER_GRIDS, 0, "Graph", T::PAGE_POWER_GRAPH, T::STUDIES_ALL, T::WHEN_ALWAYS},
    {T::pageBit(T::PAGE_POWER_TOP3_GRID), 1, "Reverse\nPower", T::ACTION_TOGGLE_DIRECTION, T::STUDIES_ALL, T::WHEN_FORWARD},
    {T::pageBit(T::PAGE_POWER_TOP3_GRID), 1, "Forward\nPower", T::ACTION_TOGGLE_DIRECTION, T::STUDIES_ALL, T::WHEN_REVERSE},
    {POWER_GRAPH, 0, "Table", T::PAGE_POWER_FACTOR_GRID, T::STUDIES_ALL, T::WHEN_POWER_FACTOR},
    {POWER_GRAPH, 0, "Table", T::PAGE_POWER_TOP3_GRID, T::STUDIES_ALL, T::WHEN_NOT_POWER_FACTOR},
    {POWER_GRAPH, 1, "Refresh", T::ACTION_RELOAD_POWER_HISTORY, T::STUDIES_ALL, T::WHEN_RUNNING},
    {RESULTS, 2, "Home", T::PAGE_SESSION, T::STUDIES_ALL, T::WHEN_ALWAYS},
    {RESULTS, 3, "Show Menu", T::ACTION_SHOW_MENU, T::STUDIES_ALL, T::WHEN_MENU},
};

// The side menus, in their order: the meter group's, the power group's
// (whose graph page offers the signed power factors too) and the energy
// group's.
const std::vector<T::MenuItem> MENU_ITEMS = {
    {METER, T::VIEW_V, "V", T::LABEL_PLAIN, T::STUDY_NOT_LOAD},
    {METER, T::VIEW_A, "A", T::LABEL_PLAIN, T::STUDIES_ALL},
    {METER, T::VIEW_HZ, "Hz", T::LABEL_PLAIN, T::STUDIES_ALL},
    {METER, T::VIEW_AUX, "Aux", T::LABEL_PLAIN, T::STUDIES_ALL},
    {METER, T::VIEW_THD_V, "THD V", T::LABEL_PLAIN, T::STUDY_NOT_LOAD},
    {METER, T::VIEW_THD_A, "THD A", T::LABEL_PLAIN, T::STUDIES_ALL},
    {POWER, T::VIEW_KW, "kW", T::LABEL_PLAIN, T::STUDY_NOT_LOAD},
    {POWER, T::VIEW_KVA, "kVA", T::LABEL_PLAIN, T::STUDIES_NOT_BELOW_TEN},
    {POWER, T::VIEW_KVAR, "kvar", T::LABEL_PLAIN, T::STUDY_NOT_LOAD},
    {POWER_GRIDS, T::VIEW_PF, "PF", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {POWER_GRAPH, T::VIEW_PF, "PF", T::LABEL_ICON, T::STUDY_NOT_LOAD},
    {POWER_GRAPH, T::VIEW_PF_SIGNED, "PF +/\u2212", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {POWER, T::VIEW_KW_FUND, "kW fund.", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {POWER, T::VIEW_KVA_FUND, "kVA fund.", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {POWER, T::VIEW_KVAR_FUND, "kvar fund.", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {POWER_GRIDS, T::VIEW_DPF, "DPF", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {POWER_GRAPH, T::VIEW_DPF, "DPF", T::LABEL_ICON, T::STUDY_NOT_LOAD},
    {POWER_GRAPH, T::VIEW_DPF_SIGNED, "DPF +/\u2212", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
    {ENERGY, T::VIEW_KWH, "kWh", T::LABEL_PLAIN, T::STUDY_NOT_LOAD},
    {ENERGY, T::VIEW_KVAH, "kVAh", T::LABEL_PLAIN, T::STUDIES_NOT_BELOW_TEN},
    {ENERGY, T::VIEW_KVARH, "kvarh", T::LABEL_PLAIN, T::STUDY_NOT_LOAD},
    {ENERGY, T::VIEW_DEMAND, "Demand", T::LABEL_TRANSLATED, T::STUDY_NOT_LOAD},
};
// clang-format on

bool holds(const T::SoftKey& key, const T::KeyState& state)
{
    // Tests the extra condition only; softKeys has already matched the page and the study.
    switch (key.when) {
    case T::WHEN_ALWAYS:
        return true;
    case T::WHEN_RUNNING:
        return state.running;
    case T::WHEN_MENU:
        // A menu of one item offers no choice. Under STUDY_LOAD_FROM_TEN a power page has only kVA
        // in MENU_ITEMS, so a count of 1 leaves the key out.
        return state.menuItems >= 2;
    case T::WHEN_FORWARD:
        // This case and the next share index 1 of the top-3 page and differ in the direction
        // alone, so at most one holds. For VIEW_KVA, whose row is not directional, neither does
        // and the index stays empty.
        return T::isDirectional(state.view) && state.forward;
    case T::WHEN_REVERSE:
        return T::isDirectional(state.view) && !state.forward;
    case T::WHEN_POWER_FACTOR:
        // The graph page's two Table rows share index 0 and rely on this case and the next being
        // exact opposites: VIEW_PF leads back to the power factor grid, VIEW_KW to the top-3 grid.
        return T::isPowerFactorView(state.view);
    case T::WHEN_NOT_POWER_FACTOR:
        return !T::isPowerFactorView(state.view);
    }
    return false;
}

} // namespace

// Flow actions share the number range of the pages but have no row: ACTION_SHOW_MENU equals
// PAGE_COUNT, 10. Code that passes a soft key's action here must be ready for null.
const LoggerViewTable::Page* LoggerViewTable::page(int page)
{
    return findPage(PAGES, page);
}

bool LoggerViewTable::isViewPage(int page)
{
    for (const Row& row : ROWS)
        if (row.page == page)
            return true;
    // The summary pages and both graph pages end here, since no row in ROWS names them.
    return false;
}

// PAGE_POWER_TOP3_GRID asked for with VIEW_PF becomes PAGE_POWER_FACTOR_GRID, while
// PAGE_POWER_GRAPH with the same view stays as it is. VIEW_NONE has no row, so the page asked for
// is kept.
int LoggerViewTable::pageShowing(int view, int page)
{
    // Passing false is enough because both VIEW_V rows name the same page; if they came to differ,
    // the wiring would have to be passed in.
    const Row* row = isViewPage(page) ? find(view, false) : nullptr;
    return row ? row->page : page;
}

const LoggerViewTable::Row* LoggerViewTable::find(int view, bool lineToLine)
{
    for (const Row& row : ROWS) {
        // The flag counts for VIEW_V only. find(VIEW_V, true) passes over the first row and gives
        // the one starting with READING_V_AB, while find(VIEW_A, true) still gets the CURRENT row
        // although that row says false.
        if (row.view == view && (row.view != T::VIEW_V || row.lineToLine == lineToLine))
            return &row;
    }
    return nullptr;
}

bool LoggerViewTable::hasChart(int view)
{
    // Relies on the enum's order: the views with plots run from VIEW_V, 0, to VIEW_DPF_SIGNED, 15,
    // and the energy views and VIEW_NONE follow. A new view must go on the side of this limit that
    // agrees with the chart columns of its row.
    return view >= 0 && view <= T::VIEW_DPF_SIGNED;
}

// Judged by the page in the view's row, so the four PF and DPF views qualify, signed or not. A
// view without a row gives false and so counts as WHEN_NOT_POWER_FACTOR.
bool LoggerViewTable::isPowerFactorView(int view)
{
    const Row* row = find(view, false);
    return row && row->page == T::PAGE_POWER_FACTOR_GRID;
}

bool LoggerViewTable::isDirectional(int view)
{
    const Row* row = find(view, false);
    // A view without a row counts as directional, so the direction key is still offered while no
    // view is chosen.
    return !row || row->directional;
}

// The keys come in table order and point into SOFT_KEYS. On the session page under
// STUDY_LOAD_BELOW_TEN, 4, the first row passes because 6 & 4 is not zero, Power and Energy fail
// because 3 & 4 is 0, and Details passes, which leaves indexes 0 and 3.
std::vector<const LoggerViewTable::SoftKey*> LoggerViewTable::softKeys(const KeyState& state)
{
    std::vector<const SoftKey*> keys;
    // state.page must be a real page, as pageBit shifts by it, and state.study a single study:
    // STUDIES_ALL would let both rows for index 0 of the session page through.
    for (const SoftKey& key : SOFT_KEYS)
        if ((key.pages & pageBit(state.page)) && (key.studies & state.study) && holds(key, state))
            keys.push_back(&key);
    return keys;
}

// The rows are unfiltered, so one page can have an index several times. The vector is filled at
// program start, so static initialisers in other files cannot count on it.
const std::vector<LoggerViewTable::SoftKey>& LoggerViewTable::allSoftKeys()
{
    return SOFT_KEYS;
}

std::vector<const LoggerViewTable::MenuItem*> LoggerViewTable::menuItems(int page, STUDY study)
{
    std::vector<const MenuItem*> items;
    // Keeps the shift in pageBit defined, which a negative or too large count would not be, and
    // turns away the flow actions, whose numbers begin at PAGE_COUNT.
    if (page < 0 || page >= T::PAGE_COUNT)
        return items;
    // PF and DPF have two rows each, with a translated label for the grids and an icon label for
    // the graph. Their page sets do not overlap, so a page gets one of the two.
    for (const MenuItem& item : MENU_ITEMS)
        if ((item.pages & pageBit(page)) && (item.studies & study))
            items.push_back(&item);
    return items;
}

const std::vector<LoggerViewTable::MenuItem>& LoggerViewTable::allMenuItems()
{
    return MENU_ITEMS;
}

} // namespace nivra_ui
