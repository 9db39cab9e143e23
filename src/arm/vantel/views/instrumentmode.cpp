#include "views/instrumentmode.h"

#include <QMetaEnum>

namespace nivra_ui {

bool InstrumentMode::isOverlay(int mode)
{
    return mode == MODE_USB_PLUGIN || mode == MODE_INFO_MESSAGE || mode == MODE_UI_LOCK;
}

const char* InstrumentMode::modeName(int mode)
{
    const char* name = QMetaEnum::fromType<MODE>().valueToKey(mode);
    return name ? name : "?";
}

} // namespace nivra_ui
