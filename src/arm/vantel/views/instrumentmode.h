#pragma once

#include <QObject>

namespace nivra_ui {

// The instrument modes: which screen shows. 0 (none) is the mode before the
// first change; 13 to 15 are overlays that remember the mode to return to.
// The view host (and so every host of views) and the mode machine carry
// these names, so a view writes ViewHost::MODE_METER and the core its own
// class's name for the same value.
struct InstrumentMode
{
    Q_GADGET

public:
    enum MODE {
        MODE_NONE = 0,
        MODE_METER = 1,
        MODE_POWER = 2,
        MODE_MEMORY = 3,
        MODE_MEMORY_SETTINGS = 4,
        MODE_TOUCH_CALIBRATION = 5,
        MODE_MEASUREMENT_SETUP = 6,
        MODE_CONNECTION_VERIFICATION = 7,
        MODE_LOGGER = 8,
        MODE_LOGGER_SETUP_NEW = 9,
        MODE_LOGGER_SETUP_EDIT = 10,
        MODE_LOGGER_VIEW = 11,
        MODE_LOGGER_VIEW_DETAILS = 12,
        MODE_USB_PLUGIN = 13,
        MODE_INFO_MESSAGE = 14,
        MODE_UI_LOCK = 15,
    };
    Q_ENUM(MODE)

    // The overlays open above a screen and return to it when they close.
    static bool isOverlay(int mode);
    // The mode a mode key asks for (F5 meter, F6 power, F7 logger, F8
    // memory); MODE_NONE for any other key.
    static MODE modeOfKey(int key);
    // Whether `mode` shows what the mode key `key` opened: the mode it asks
    // for or one that mode leads to (the logger key's set-up and view, the
    // memory key's settings).
    static bool isModeOfKey(int key, int mode);
    // "MODE_METER" and so on; "?" for a number that names no mode.
    static const char* modeName(int mode);
};

} // namespace nivra_ui
