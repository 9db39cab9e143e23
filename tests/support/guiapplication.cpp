#include "support/guiapplication.h"

#include "support/scopedstate.h"
#include "support/testapplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace nivra_test {

namespace {

// What prepareGuiEnvironment() changes, given back when the application
// object it belongs to ends: the tests after it find the environment as
// they left it.
class GuiEnvironment : public QObject
{
private:
    ScopedEnv m_platform{"QT_QPA_PLATFORM"};
    ScopedEnv m_fonts{"FONTCONFIG_FILE"};
    ScopedTimeZone m_zone;
};

} // namespace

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
    auto* environment = new GuiEnvironment;
    prepareGuiEnvironment();
    static int argc = 1;
    static char name[] = "nivra_gui_test";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    environment->setParent(application);
    endWithThisTest(application);
}

} // namespace nivra_test
