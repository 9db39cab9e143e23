#pragma once

namespace nivra_ui {

// The look of the backspace key that both keyboards show: a wide key with
// the arrow on it, darker while pressed.
inline constexpr char BACKSPACE_KEY_STYLE[] =
    "#keyBackspace {\n"
    "\tmin-width: 66px;\n"
    "\tmax-width: 66px;\n"
    "\theight: 36px;\n"
    "\tbackground-image: url(:/images/keyboard-buttons/static_keyboard_key_66px_x_36px.png);\n"
    "\timage: url(:/images/keyboard-buttons/backspace_icon_42px_x_22px.png);\n"
    "}\n"
    "\n"
    "#keyBackspace:pressed {\n"
    "\tbackground-image: url(:/images/keyboard-buttons/click_keyboard_key_66px_x_36px.png);\n"
    "}";

} // namespace nivra_ui
