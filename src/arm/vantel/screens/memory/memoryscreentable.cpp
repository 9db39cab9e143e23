/*
 * Keeps the memory screen's navigation in constant tables and answers lookups on them. PAGES has
 * one row for each page, SOFT_KEYS has rows that apply to a set of pages held as bits, and
 * SETTINGS is read by position. softKeys() chooses the rows that fit a KeyState by page, by mode
 * and by condition. Pages and actions share one range of numbers: a key whose action is below
 * PAGE_COUNT opens that page, and higher codes stand for actions. The lookups change nothing, so
 * they can be called in any order.
 */
#include "screens/memory/memoryscreentable.h"

#include "views/pagenames.h"

#include <initializer_list>

namespace nivra_ui {

namespace {

using T = MemoryScreenTable;

// clang-format off
constexpr T::Page PAGES[] = {
    {T::PAGE_MEMORY, "pageMemory", "widgetMemoryMain", 0, T::LOAD_NOTHING, false, T::FOCUS_KEPT},
    {T::PAGE_LOGGING_SESSIONS, "pageLoggingSessions", "widgetLoggingSessions", 0, T::LOAD_SESSION_LIST, false, T::FOCUS_KEPT},
    {T::PAGE_SCREENSHOTS, "pageSavedScreens", "widgetScreenshots", 0, T::LOAD_SCREENSHOT_LIST, false, T::FOCUS_KEPT},
    {T::PAGE_SAVED_SETUPS, "pageSavedSetups", "", 0, T::LOAD_NOTHING, false, T::FOCUS_KEPT},
    {T::PAGE_INSTRUMENT_SETTINGS, "pageInstrumentSettings", "frameInstrumentSettings", 0, T::LOAD_SETTINGS, false, T::FOCUS_SETTING},
    {T::PAGE_TOOLS, "pageTools", "", 0, T::LOAD_NOTHING, false, T::FOCUS_TOOL},
    {T::PAGE_LANGUAGE, "pageLanguage", "widgetLanguagePage", 1, T::LOAD_LANGUAGE, false, T::FOCUS_KEPT},
    {T::PAGE_PHASE_COLORS, "pagePhaseColors", "widgetPhaseColorsPage", 2, T::LOAD_PHASE_COLORS, false, T::FOCUS_KEPT},
    {T::PAGE_TIME_ZONE, "pageTimeZone", "widgetTimeZonePage", 3, T::LOAD_TIME_ZONE, true, T::FOCUS_KEPT},
    {T::PAGE_DATE_FORMAT, "pageDateFormat", "widgetDateFormatPage", 4, T::LOAD_DATE_FORMAT, false, T::FOCUS_KEPT},
    {T::PAGE_DATE_TIME, "pageSetDateTime", "widgetDateTimePage", 5, T::LOAD_DATE_TIME, true, T::FOCUS_KEPT},
    {T::PAGE_CURRENCY, "pageCurrency", "widgetCurrencyPage", 6, T::LOAD_CURRENCY, false, T::FOCUS_KEPT},
    {T::PAGE_INFO, "pageInfoScreen", "widgetInfoScreen", 0, T::LOAD_IDENTITY, false, T::FOCUS_KEPT},
    {T::PAGE_LICENSES, "pageLicenses", "widgetLicenses", 0, T::LOAD_LICENSES, false, T::FOCUS_KEPT},
    {T::PAGE_VERSIONS, "pageFwVersions", "widgetFwVersions", 0, T::LOAD_VERSIONS, false, T::FOCUS_KEPT},
    {T::PAGE_WLAN, "pageWlanConfiguration", "widgetWlanConfiguration", 0, T::LOAD_WLAN, false, T::FOCUS_KEPT},
    {T::PAGE_TOUCH_CALIBRATION, "page", "widgetTouchScreenCalibration", 0, T::LOAD_CALIBRATION, false, T::FOCUS_KEPT},
};
// clang-format on
static_assert(namesEveryPageOnce(PAGES, T::PAGE_COUNT), "a page without its row");

// Joins page codes into one set, a bit for each. PAGE_TOOLS is 5 and PAGE_INFO is 12, so the two
// give 32 + 4096 = 4128. Naming a page twice does no harm. Only PAGE codes belong here, since an
// ACTION code would set a bit that stands for no page.
constexpr unsigned bits(std::initializer_list<int> pages)
{
    unsigned set = 0;
    for (int page : pages)
        set |= T::pageBit(page);
    return set;
}

constexpr unsigned bit(int page)
{
    return T::pageBit(page);
}

// The setting pages that Cancel leaves (the time zone's cancels its
// selection first), and the tools' pages, which the settings sequence
// leaves back to the settings.
constexpr unsigned SETTING_PAGES = bits({T::PAGE_LANGUAGE, T::PAGE_PHASE_COLORS, T::PAGE_DATE_FORMAT,
                                         T::PAGE_DATE_TIME, T::PAGE_CURRENCY});
// Used by a single row of the settings sequence. In the menu these pages need rows of their own
// because they lead back to different places: Licenses to Versions, Versions and WLAN to Tools,
// Info to the instrument settings.
constexpr unsigned TOOL_PAGES = bits({T::PAGE_TOOLS, T::PAGE_INFO, T::PAGE_LICENSES, T::PAGE_VERSIONS, T::PAGE_WLAN,
                                      T::PAGE_TOUCH_CALIBRATION});
// The two pages share only their first two keys. Instrument Settings sits at index 3 on the memory
// page but at 2 on the saved setups page, where 3 leads back to Memory.
constexpr unsigned MEMORY_KEYS = bit(T::PAGE_MEMORY) | bit(T::PAGE_SAVED_SETUPS);
constexpr unsigned LISTS = bit(T::PAGE_LOGGING_SESSIONS) | bit(T::PAGE_SCREENSHOTS);
// Names for the `sequence` column. A row serves one mode only, so a key wanted in both needs two
// rows: toggling the phase labels has index 1 in the menu and 2 in the sequence.
constexpr bool SEQUENCE = true;
constexpr bool MENU = false;

// clang-format off
const std::vector<T::SoftKey> SOFT_KEYS = {
    // The menu.
    {MEMORY_KEYS, MENU, 0, "Logging\nSessions", T::PAGE_LOGGING_SESSIONS, T::WHEN_ALWAYS},
    {MEMORY_KEYS, MENU, 1, "Screen\nCaptures", T::PAGE_SCREENSHOTS, T::WHEN_ALWAYS},
    {bit(T::PAGE_MEMORY), MENU, 3, "Instrument\nSettings", T::PAGE_INSTRUMENT_SETTINGS, T::WHEN_ALWAYS},
    {bit(T::PAGE_SAVED_SETUPS), MENU, 2, "Instrument\nSettings", T::PAGE_INSTRUMENT_SETTINGS, T::WHEN_ALWAYS},
    {bit(T::PAGE_SAVED_SETUPS), MENU, 3, "Back to\nMemory", T::PAGE_MEMORY, T::WHEN_ALWAYS},
    {bit(T::PAGE_LOGGING_SESSIONS), MENU, 0, "Delete", T::ACTION_DELETE_SESSION, T::WHEN_LISTED},
    {bit(T::PAGE_LOGGING_SESSIONS), MENU, 1, "Delete All", T::ACTION_DELETE_ALL_SESSIONS, T::WHEN_LISTED},
    {bit(T::PAGE_LOGGING_SESSIONS), MENU, 2, "Save to\nUSB", T::ACTION_SAVE_SESSION_TO_USB, T::WHEN_LISTED},
    {bit(T::PAGE_SCREENSHOTS), MENU, 0, "Delete", T::ACTION_DELETE_SCREENSHOT, T::WHEN_LISTED},
    {bit(T::PAGE_SCREENSHOTS), MENU, 1, "Delete All", T::ACTION_DELETE_ALL_SCREENSHOTS, T::WHEN_LISTED},
    {bit(T::PAGE_SCREENSHOTS), MENU, 2, "Save All\nto USB", T::ACTION_SAVE_SCREENSHOTS_TO_USB, T::WHEN_LISTED},
    {LISTS | bit(T::PAGE_INSTRUMENT_SETTINGS), MENU, 3, "Back", T::PAGE_MEMORY, T::WHEN_ALWAYS},
    {bit(T::PAGE_INSTRUMENT_SETTINGS), MENU, 0, "Tools", T::PAGE_TOOLS, T::WHEN_ALWAYS},
    {bit(T::PAGE_INSTRUMENT_SETTINGS), MENU, 1, "Info", T::PAGE_INFO, T::WHEN_ALWAYS},
    {bit(T::PAGE_TOOLS) | bit(T::PAGE_INFO), MENU, 3, "Back", T::PAGE_INSTRUMENT_SETTINGS, T::WHEN_ALWAYS},
    {SETTING_PAGES, MENU, 0, "Cancel", T::PAGE_INSTRUMENT_SETTINGS, T::WHEN_ALWAYS},
    {bit(T::PAGE_PHASE_COLORS), MENU, 1, nullptr, T::ACTION_TOGGLE_PHASE_LABELS, T::WHEN_ALWAYS},
    {bit(T::PAGE_DATE_FORMAT), MENU, 1, nullptr, T::ACTION_TOGGLE_CLOCK_FORMAT, T::WHEN_ALWAYS},
    {bit(T::PAGE_CURRENCY), MENU, 3, "Edit\nCustom", T::ACTION_EDIT_CUSTOM_CURRENCY, T::WHEN_CUSTOM_CURRENCY},
    {bit(T::PAGE_TIME_ZONE), MENU, 0, "Cancel", T::ACTION_CANCEL_TIME_ZONE, T::WHEN_ALWAYS},
    {bit(T::PAGE_LICENSES), MENU, 3, "Back", T::PAGE_VERSIONS, T::WHEN_ALWAYS},
    {bit(T::PAGE_VERSIONS), MENU, 1, "Licenses", T::PAGE_LICENSES, T::WHEN_ALWAYS},
    {bit(T::PAGE_VERSIONS) | bit(T::PAGE_WLAN), MENU, 3, "Back", T::PAGE_TOOLS, T::WHEN_ALWAYS},
    {bit(T::PAGE_TOUCH_CALIBRATION), MENU, 0, "Cancel", T::ACTION_CANCEL_CALIBRATION, T::WHEN_ALWAYS},
    // The settings sequence.
    {TOOL_PAGES, SEQUENCE, 0, "Cancel", T::PAGE_INSTRUMENT_SETTINGS, T::WHEN_ALWAYS},
    {SETTING_PAGES, SEQUENCE, 1, "Cancel", T::ACTION_END_SETTINGS_SEQUENCE, T::WHEN_ALWAYS},
    {bit(T::PAGE_LANGUAGE), SEQUENCE, 3, "Next", T::ACTION_WIZARD_NEXT_LANGUAGE, T::WHEN_ALWAYS},
    {bit(T::PAGE_PHASE_COLORS), SEQUENCE, 0, "Previous", T::PAGE_LANGUAGE, T::WHEN_ALWAYS},
    {bit(T::PAGE_PHASE_COLORS), SEQUENCE, 2, nullptr, T::ACTION_TOGGLE_PHASE_LABELS, T::WHEN_ALWAYS},
    {bit(T::PAGE_PHASE_COLORS), SEQUENCE, 3, "Next", T::ACTION_WIZARD_NEXT_PHASE_COLORS, T::WHEN_ALWAYS},
    {bit(T::PAGE_TIME_ZONE), SEQUENCE, 0, "Previous", T::ACTION_WIZARD_PREVIOUS_TIME_ZONE, T::WHEN_ALWAYS},
    {bit(T::PAGE_TIME_ZONE), SEQUENCE, 1, "Cancel", T::ACTION_WIZARD_CANCEL_TIME_ZONE, T::WHEN_ALWAYS},
    {bit(T::PAGE_TIME_ZONE), SEQUENCE, 3, "Next", T::ACTION_WIZARD_NEXT_TIME_ZONE, T::WHEN_ALWAYS},
    {bit(T::PAGE_DATE_FORMAT), SEQUENCE, 0, "Previous", T::PAGE_TIME_ZONE, T::WHEN_ALWAYS},
    {bit(T::PAGE_DATE_FORMAT), SEQUENCE, 2, nullptr, T::ACTION_TOGGLE_CLOCK_FORMAT, T::WHEN_ALWAYS},
    {bit(T::PAGE_DATE_FORMAT), SEQUENCE, 3, "Next", T::ACTION_WIZARD_NEXT_DATE_FORMAT, T::WHEN_ALWAYS},
    {bit(T::PAGE_DATE_TIME), SEQUENCE, 0, "Previous", T::PAGE_DATE_FORMAT, T::WHEN_ALWAYS},
    {bit(T::PAGE_DATE_TIME), SEQUENCE, 3, "Next", T::ACTION_WIZARD_NEXT_DATE_TIME, T::WHEN_ALWAYS},
    {bit(T::PAGE_CURRENCY), SEQUENCE, 0, "Previous", T::PAGE_DATE_TIME, T::WHEN_ALWAYS},
    {bit(T::PAGE_CURRENCY), SEQUENCE, 2, "Edit\nCustom", T::ACTION_EDIT_CUSTOM_CURRENCY, T::WHEN_CUSTOM_CURRENCY},
    {bit(T::PAGE_CURRENCY), SEQUENCE, 3, "Finish", T::ACTION_WIZARD_FINISH, T::WHEN_ALWAYS},
};

// The rows must follow the order of the SETTING enum, because setting() uses the code as the
// index. The grid row is a separate number: it goes from 1 to 3 and then on to 8. A row left out
// at the end would still compile and hold null texts.
const T::Setting SETTINGS[T::SETTING_COUNT] = {
    {1, "labelLanguage", "valueButtonLanguage", "Language:", T::PAGE_LANGUAGE},
    {3, "labelPhaseLabels", "valueButtonPhaseLabels", "Phases:", T::PAGE_PHASE_COLORS},
    {4, "labelTimeZone", "valueButtonTimeZone", "Time Zone:", T::PAGE_TIME_ZONE},
    {5, "labelDateFormat", "valueButtonDateFormat", "Date Format:", T::PAGE_DATE_FORMAT},
    {6, "labelSetDateTime", "valueButtonSetDateTime", "Time:", T::PAGE_DATE_TIME},
    {7, "labelCurrency", "valueButtonCurrency", "Currency:", T::PAGE_CURRENCY},
    {8, "labelLockPassword", "valueButtonLockPassword", "Lock Password:", T::ACTION_NOTHING},
};
// clang-format on

bool holds(const T::SoftKey& key, const T::KeyState& state)
{
    switch (key.when) {
    case T::WHEN_ALWAYS:
        return true;
    case T::WHEN_LISTED:
        return state.listed;
    case T::WHEN_CUSTOM_CURRENCY:
        return state.customCurrency;
    }
    // Reached only with a value outside WHEN; the key is then withheld.
    return false;
}

} // namespace

const MemoryScreenTable::Page* MemoryScreenTable::page(int page)
{
    // The answer points into the constant table, so it stays valid and is not the caller's to
    // delete.
    return findPage(PAGES, page);
}

// Counts the rows that have a step, at present 6, from the language to the currency. The result is
// also the number of the last step as long as the steps run from 1 without a gap or a repeat.
int MemoryScreenTable::stepCount()
{
    int count = 0;
    for (const Page& row : PAGES)
        count += row.step > 0 ? 1 : 0;
    return count;
}

// Step 3 gives PAGE_TIME_ZONE and step 7 gives -1. The test for a positive step is needed because
// pages outside the sequence carry 0: without it, step 0 would find the memory page.
int MemoryScreenTable::pageOfStep(int step)
{
    for (const Page& row : PAGES)
        if (step > 0 && row.step == step)
            return row.page;
    return -1;
}

// For the screenshots page in the menu this gives Delete, Delete All, Save All to USB and Back
// while the list has entries, and Back alone when it is empty.
std::vector<const MemoryScreenTable::SoftKey*> MemoryScreenTable::softKeys(const KeyState& state)
{
    std::vector<const SoftKey*> keys;
    // Tested before pageBit(), as a shift by a negative or too large count is undefined.
    if (state.page < 0 || state.page >= PAGE_COUNT)
        return keys;
    // Keys come in table order, not by index: on the currency page in the sequence, Cancel with
    // index 1 comes before Previous with index 0. That no index appears twice is up to the rows
    // and isn't checked here.
    for (const SoftKey& key : SOFT_KEYS)
        if ((key.pages & pageBit(state.page)) && key.sequence == state.sequence && holds(key, state))
            keys.push_back(&key);
    // The pointers stay valid because the vector is constant and never grows.
    return keys;
}

const std::vector<MemoryScreenTable::SoftKey>& MemoryScreenTable::allSoftKeys()
{
    // This vector is filled during program start, unlike the constexpr page table, so initialisers
    // of static objects elsewhere can't count on it.
    return SOFT_KEYS;
}

const MemoryScreenTable::Setting& MemoryScreenTable::setting(int setting)
{
    // The code has to be a SETTING below SETTING_COUNT. SETTING_TIME, for example, is 4 and gives
    // the row placed in grid row 6.
    return SETTINGS[setting];
}

} // namespace nivra_ui
