#pragma once

#include "model/measurementenums.h"

#include <vector>

namespace nivra_ui {

// The logger view's pages, one row each: its group, its title, what it
// holds and what showing it refreshes. Then what each side-menu view of the
// logger view shows: the page that holds it, the quantity that page is set up for, the readings it fills, and the
// history chart's plots. A view measured line to line (a wiring without a
// neutral) has a row of its own where it differs. Beside the views, the
// soft keys of each page and the side menu's items, as rows the screen
// reads: what a key or an item offers depends on the page, the session's
// study and a few states of the screen, all named in the rows.
class LoggerViewTable
{
public:
    // The pages in the screen's stack, then the flow actions a soft key may
    // send besides a page.
    enum PAGE {
        PAGE_SESSION = 0,
        PAGE_DETAILS,
        PAGE_MEAS_CONFIG,
        PAGE_METER_GRID,
        PAGE_METER_GRAPH,
        PAGE_POWER_TOP3_GRID,
        PAGE_POWER_FACTOR_GRID,
        PAGE_POWER_GRAPH,
        PAGE_ENERGY_PIE_CHART,
        PAGE_ENERGY_DEMAND,
        PAGE_COUNT,
        // Flow actions beyond the pages.
        ACTION_SHOW_MENU = PAGE_COUNT,
        ACTION_RELOAD_METER_HISTORY,
        ACTION_RELOAD_POWER_HISTORY,
        ACTION_TOGGLE_DIRECTION,
    };
    // Session views, the side-menu choices.
    enum VIEW {
        VIEW_V = 0,
        VIEW_A,
        VIEW_HZ,
        VIEW_AUX,
        VIEW_THD_V,
        VIEW_THD_A,
        VIEW_KW,
        VIEW_KVA,
        VIEW_KVAR,
        VIEW_PF,
        VIEW_PF_SIGNED,
        VIEW_KW_FUND,
        VIEW_KVA_FUND,
        VIEW_KVAR_FUND,
        VIEW_DPF,
        VIEW_DPF_SIGNED,
        VIEW_KWH,
        VIEW_KVAH,
        VIEW_KVARH,
        VIEW_DEMAND,
        VIEW_NONE
    };

    // The group of result pages a page belongs to; the group's charts are
    // built together.
    enum GROUP { GROUP_SUMMARY, GROUP_DETAILS, GROUP_METER, GROUP_POWER, GROUP_ENERGY };
    // Which of the views the user chose a page shows again when it opens:
    // each of these remembers its own.
    enum CHOICE { CHOICE_NONE = -1, CHOICE_METER, CHOICE_POWER_GRID, CHOICE_POWER_GRAPH, CHOICE_ENERGY, CHOICE_COUNT };
    // What a page holds, made on its first use.
    enum KIND { KIND_SUMMARY, KIND_INFO, KIND_MEAS_CONFIG, KIND_GRID, KIND_CHART, KIND_TOP3, KIND_PIE, KIND_DEMAND };
    // What the screen brings up to date when the page shows.
    enum REFRESH {
        REFRESH_SUMMARY, // the progress, the overview and the total energy
        REFRESH_DETAILS,
        REFRESH_MEAS_CONFIG,
        REFRESH_HISTORY, // the session's history for the charts
        REFRESH_GRID, // the view's page set up and filled
        REFRESH_GRID_AND_KEYS, // as REFRESH_GRID, after the keys (a direction key follows the view)
    };
    struct Page
    {
        int page; // PAGE
        GROUP group;
        CHOICE choice;
        // The group's name in the title ("Logger: <name>"), null for the
        // summary; a load study's meter group has a name of its own.
        const char* title;
        const char* loadTitle;
        KIND kind;
        REFRESH refresh;
        // The form names of its holder in the stack and of its content.
        const char* holder;
        const char* child;
    };
    // The row of `page`, null for a code that is no page.
    static const Page* page(int page);
    // Whether the views' rows name `page` as theirs: the page then follows
    // the view chosen (the power factors and the demand have pages of
    // their own).
    static bool isViewPage(int page);
    // The page that shows `view` when `page` is asked for: the view's own
    // page on a page of views, else `page`.
    static int pageShowing(int view, int page);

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
        int view; // VIEW
        bool lineToLine;
        int page; // PAGE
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
    // Whether `view` is one of the power factors, shown on their own grid.
    static bool isPowerFactorView(int view);
    // Whether the top-3 page offers its direction key for `view`: every
    // view but the unsigned powers.
    static bool isDirectional(int view);

    // The session's study, as far as the keys and the menu tell studies
    // apart; a row names the studies it is offered in as a set of these.
    enum STUDY {
        STUDY_NOT_LOAD = 1, // an energy study or none
        STUDY_LOAD_FROM_TEN = 2, // a load study with a nominal voltage
        STUDY_LOAD_BELOW_TEN = 4, // a load study without one
        STUDIES_ALL = 7,
        STUDIES_LOAD = STUDY_LOAD_FROM_TEN | STUDY_LOAD_BELOW_TEN,
        STUDIES_NOT_BELOW_TEN = STUDY_NOT_LOAD | STUDY_LOAD_FROM_TEN,
    };
    // A set of pages (PAGE), one bit a page.
    static constexpr unsigned pageBit(int page) { return 1u << page; }

    // What else a soft key waits for.
    enum WHEN {
        WHEN_ALWAYS,
        WHEN_RUNNING, // the session is pending or active
        WHEN_MENU, // the side menu holds at least two items
        WHEN_FORWARD, // a directional view, the top-3 page showing forward power
        WHEN_REVERSE, // a directional view, the top-3 page showing reverse power
        WHEN_POWER_FACTOR, // the view is a power factor
        WHEN_NOT_POWER_FACTOR,
    };
    struct SoftKey
    {
        unsigned pages;
        int index; // 0 to 3: F1 to F4
        const char* text; // translated in the screen's context
        int action; // PAGE or a flow action
        unsigned studies;
        WHEN when;
    };
    // What the screen knows when it lays out a page's keys.
    struct KeyState
    {
        int page = 0;
        STUDY study = STUDY_NOT_LOAD;
        bool running = false;
        int menuItems = 0;
        bool forward = true;
        int view = 0;
    };
    // The keys the page of `state` shows, each index at most once.
    static std::vector<const SoftKey*> softKeys(const KeyState& state);
    static const std::vector<SoftKey>& allSoftKeys();

    // How a side-menu item shows its label.
    enum LABEL {
        LABEL_PLAIN, // as it is: a unit
        LABEL_TRANSLATED, // translated in the screen's context
        LABEL_ICON, // translated, with the inductive/capacitive icons
    };
    struct MenuItem
    {
        unsigned pages;
        int view; // VIEW
        const char* text;
        LABEL label;
        unsigned studies;
    };
    // The side menu of `page` in `study`, in its order; empty for a page
    // without a menu.
    static std::vector<const MenuItem*> menuItems(int page, STUDY study);
    static const std::vector<MenuItem>& allMenuItems();
};

} // namespace nivra_ui
