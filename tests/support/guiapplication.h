#pragma once

#include <QString>

namespace nivra_test {

// Makes sure the process has a QApplication on the offscreen platform, drawn
// with the project's fonts, in English (United States) and in UTC, so texts
// and grabs come out the same on every machine. It lives until the process
// ends; call it before the first widget is made.
void ensureGuiApplication();

// The project's fontconfig file (Tahoma drawn as DejaVu Sans, a CJK font
// behind it).
QString projectFontConfigFile();

} // namespace nivra_test
