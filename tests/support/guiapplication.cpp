#include "support/guiapplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace nivra_test {

namespace {

// The application ensureGuiApplication() made, while it lives.
QApplication* g_shared = nullptr;

// Ends the shared application once the test that asked for it and its
// fixture are gone. A test that makes an application object of its own (the
// GUI's) must not find one beside it: the two would share one event
// dispatcher, and the timers and notifiers the second one's objects leave
// registered there would be served after they are freed.
class SharedApplicationEnd : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!g_shared)
            return;
        if (QCoreApplication::instance() != g_shared) {
            std::fprintf(stderr, "%s.%s made an application object beside the shared one\n", test.test_suite_name(),
                         test.name());
            std::abort();
        }
        delete g_shared;
        g_shared = nullptr;
    }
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
    static bool listening = false;
    if (!listening) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new SharedApplicationEnd);
        listening = true;
    }
    prepareGuiEnvironment();
    static int argc = 1;
    static char name[] = "nivra_gui_test";
    static char* argv[] = {name, nullptr};
    g_shared = new QApplication(argc, argv);
}

} // namespace nivra_test
