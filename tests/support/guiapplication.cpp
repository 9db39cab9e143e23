#include "support/guiapplication.h"

#include "support/testapplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace nivra_test {

QString projectFontConfigFile()
{
    return QStringLiteral(NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf");
}

void prepareGuiEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("FONTCONFIG_FILE", projectFontConfigFile().toLocal8Bit().constData(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void ensureGuiApplication()
{
    if (QCoreApplication::instance()) {
        // A plain application object cannot show widgets: a test that needs
        // both must ask for the GUI one first.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            std::abort();
        return;
    }
    prepareGuiEnvironment();
    static int argc = 1;
    static char name[] = "nivra_gui_test";
    static char* argv[] = {name, nullptr};
    endWithThisTest(new QApplication(argc, argv));
}

} // namespace nivra_test
