#include "support/guiapplication.h"

#include "support/testapplication.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace nivra_test {

namespace {

// What prepareGuiEnvironment() changes, given back when the application
// object it belongs to ends: the tests after it find the environment and
// the default locale as they left them. The application may outlive a
// fixture that set one of them itself and has given it back already; one
// that no longer holds what was set here is left as it is.
class GuiEnvironment : public QObject
{
public:
    GuiEnvironment()
    {
        for (const char* name : NAMES)
            m_before.append(qgetenv(name));
    }
    ~GuiEnvironment() override
    {
        for (int i = 0; i < m_before.size(); ++i) {
            if (qgetenv(NAMES[i]) != m_set.value(i))
                continue;
            if (m_before[i].isNull())
                qunsetenv(NAMES[i]);
            else
                qputenv(NAMES[i], m_before[i]);
        }
        tzset();
        if (QLocale() == m_localeSet)
            QLocale::setDefault(m_localeBefore);
    }
    // After prepareGuiEnvironment().
    void noteWhatWasSet()
    {
        for (const char* name : NAMES)
            m_set.append(qgetenv(name));
        m_localeSet = QLocale();
    }

private:
    static constexpr const char* NAMES[] = {"QT_QPA_PLATFORM", "FONTCONFIG_FILE", "TZ"};
    QList<QByteArray> m_before;
    QList<QByteArray> m_set;
    QLocale m_localeBefore;
    QLocale m_localeSet;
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
    environment->noteWhatWasSet();
    static int argc = 1;
    static char name[] = "nivra_gui_test";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    environment->setParent(application);
    endWithThisTest(application);
}

} // namespace nivra_test
