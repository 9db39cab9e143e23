/*
 * Sorts instrument modes by the key that opens them, with modeOfKey() as the one key table that
 * isModeOfKey() builds on.
 */
#include "views/instrumentmode.h"

#include <QMetaEnum>

namespace nivra_ui {

bool InstrumentMode::isOverlay(int mode)
{
    return mode == MODE_USB_PLUGIN || mode == MODE_INFO_MESSAGE || mode == MODE_UI_LOCK;
}

InstrumentMode::MODE InstrumentMode::modeOfKey(int key)
{
    switch (key) {
    case Qt::Key_F5:
        return MODE_METER;
    case Qt::Key_F6:
        return MODE_POWER;
    case Qt::Key_F7:
        return MODE_LOGGER;
    case Qt::Key_F8:
        return MODE_MEMORY;
    default:
        return MODE_NONE;
    }
}

bool InstrumentMode::isModeOfKey(int key, int mode)
{
    switch (modeOfKey(key)) {
    // Without this case, a key that is no mode key would match MODE_NONE in the default branch.
    case MODE_NONE:
        return false;
    case MODE_LOGGER:
        // Relies on the enum's order: values 9 to 12 all count as the logger's.
        return mode == MODE_LOGGER || (mode >= MODE_LOGGER_SETUP_NEW && mode <= MODE_LOGGER_VIEW_DETAILS);
    case MODE_MEMORY:
        return mode == MODE_MEMORY || mode == MODE_MEMORY_SETTINGS;
    default:
        return mode == modeOfKey(key);
    }
}

const char* InstrumentMode::modeName(int mode)
{
    const char* name = QMetaEnum::fromType<MODE>().valueToKey(mode);
    return name ? name : "?";
}

} // namespace nivra_ui
