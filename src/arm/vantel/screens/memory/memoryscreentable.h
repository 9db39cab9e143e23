#pragma once

#include <vector>

namespace nivra_ui {

// The memory screen's pages as rows the screen reads: each page's form
// names, its step in the first-start settings sequence, what opening it
// loads and whether a waiting or running session refuses it. Beside them
// the soft keys of each page, in the menu and in the settings sequence, and
// the settings page's rows.
class MemoryScreenTable
{
public:
    // The pages, in the order of the screen's stack.
    enum PAGE {
        PAGE_MEMORY = 0,
        PAGE_LOGGING_SESSIONS,
        PAGE_SCREENSHOTS,
        PAGE_SAVED_SETUPS,
        PAGE_INSTRUMENT_SETTINGS,
        PAGE_TOOLS,
        PAGE_LANGUAGE,
        PAGE_PHASE_COLORS,
        PAGE_TIME_ZONE,
        PAGE_DATE_FORMAT,
        PAGE_DATE_TIME,
        PAGE_CURRENCY,
        PAGE_INFO,
        PAGE_LICENSES,
        PAGE_VERSIONS,
        PAGE_WLAN,
        PAGE_TOUCH_CALIBRATION,
        PAGE_COUNT,
    };
    // What a soft key may send besides a page: an action of the page shown.
    enum ACTION {
        ACTION_NOTHING = PAGE_COUNT,
        ACTION_DELETE_SESSION,
        ACTION_DELETE_ALL_SESSIONS,
        ACTION_SAVE_SESSION_TO_USB,
        ACTION_DELETE_SCREENSHOT,
        ACTION_DELETE_ALL_SCREENSHOTS,
        ACTION_SAVE_SCREENSHOTS_TO_USB,
        ACTION_TOGGLE_PHASE_LABELS,
        ACTION_TOGGLE_CLOCK_FORMAT,
        ACTION_EDIT_CUSTOM_CURRENCY,
        ACTION_CANCEL_TIME_ZONE,
        // The settings sequence's soft keys.
        ACTION_WIZARD_NEXT_LANGUAGE,
        ACTION_WIZARD_NEXT_PHASE_COLORS,
        ACTION_WIZARD_NEXT_TIME_ZONE,
        ACTION_WIZARD_PREVIOUS_TIME_ZONE,
        ACTION_WIZARD_CANCEL_TIME_ZONE,
        ACTION_WIZARD_NEXT_DATE_FORMAT,
        ACTION_WIZARD_NEXT_DATE_TIME,
        ACTION_WIZARD_FINISH,
        ACTION_END_SETTINGS_SEQUENCE,
        ACTION_CANCEL_CALIBRATION,
    };

    // What opening a page loads into it (and makes it on first use).
    enum LOAD {
        LOAD_NOTHING, // built with the screen
        LOAD_SETTINGS, // the settings' values: the time row is not kept while hidden
        LOAD_SESSION_LIST,
        LOAD_SCREENSHOT_LIST,
        LOAD_LANGUAGE,
        LOAD_PHASE_COLORS,
        LOAD_TIME_ZONE, // the system's time zone selection starts
        LOAD_DATE_FORMAT,
        LOAD_DATE_TIME,
        LOAD_CURRENCY,
        LOAD_IDENTITY, // the instrument's serial number
        LOAD_LICENSES,
        LOAD_VERSIONS,
        LOAD_WLAN,
        LOAD_CALIBRATION, // a calibration run starts
    };
    // Where the focus goes when the menu's keys are laid out on the page.
    enum FOCUS {
        FOCUS_KEPT,
        FOCUS_SETTING, // the setting row focused last: Up, Down and Enter need one
        FOCUS_TOOL, // the tool focused last
    };
    struct Page
    {
        int page; // PAGE
        const char* holder; // the form names of its holder in the stack
        const char* child; // and of its content, empty where the screen builds it
        int step; // its step in the settings sequence, 0 outside it
        LOAD load;
        bool refusedWhileBusy; // it changes what a waiting or running session relies on
        FOCUS focus;
    };
    // The row of `page`, null for a code that is no page.
    static const Page* page(int page);
    static int stepCount();
    // The page of `step` in the settings sequence, -1 past its end.
    static int pageOfStep(int step);

    // What else a soft key waits for on its page.
    enum WHEN {
        WHEN_ALWAYS,
        WHEN_LISTED, // the page's list holds at least one entry
        WHEN_CUSTOM_CURRENCY, // the custom currency is selected
    };
    struct SoftKey
    {
        unsigned pages; // a set of pageBit()
        bool sequence; // offered in the settings sequence, else in the menu
        int index; // 0 to 3: F1 to F4
        // Translated in the screen's context; null for the text the page
        // gives (the next state of what the key toggles).
        const char* text;
        int action; // PAGE or ACTION
        WHEN when;
    };
    static constexpr unsigned pageBit(int page) { return 1u << page; }
    // What the screen knows when it lays out a page's keys.
    struct KeyState
    {
        int page = PAGE_MEMORY;
        bool sequence = false;
        bool listed = false;
        bool customCurrency = false;
    };
    // The keys of the page of `state`, each index at most once.
    static std::vector<const SoftKey*> softKeys(const KeyState& state);
    static const std::vector<SoftKey>& allSoftKeys();

    // The settings page's rows, top down; the lock password's stays hidden.
    enum SETTING {
        SETTING_LANGUAGE,
        SETTING_PHASES,
        SETTING_TIME_ZONE,
        SETTING_DATE_FORMAT,
        SETTING_TIME,
        SETTING_CURRENCY,
        SETTING_LOCK,
        SETTING_COUNT
    };
    struct Setting
    {
        int gridRow;
        const char* label; // the label's and the button's form names
        const char* button;
        const char* text; // the label's text, in the form's translation context
        int page; // what the button opens: PAGE or ACTION_NOTHING
    };
    static const Setting& setting(int setting);
};

} // namespace nivra_ui
