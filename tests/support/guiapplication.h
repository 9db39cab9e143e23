#pragma once

#include <QString>

namespace nivra_test {

// Makes sure the process has a QApplication on the offscreen platform, drawn
// with the project's fonts, in English (United States) and in UTC, so texts
// and grabs come out the same on every machine. Call it before the first
// widget is made. An application made here ends after the test that asked
// for it (its fixture gone), so that a later test can make one of its own
// (the GUI's): there is never more than one application object at a time.
// The environment variables it set are given back with it. An application
// that is there already, the GUI's, is used as it is.
void ensureGuiApplication();

// The same surroundings for an application object the caller makes itself
// (the GUI's own): the offscreen platform, the project's fonts, English
// (United States) and UTC. Call it before the application object is made;
// it sets environment variables for good, as a program's main does.
void prepareGuiEnvironment();

// The project's fontconfig file (Tahoma drawn as DejaVu Sans, a CJK font
// behind it).
QString projectFontConfigFile();

} // namespace nivra_test
