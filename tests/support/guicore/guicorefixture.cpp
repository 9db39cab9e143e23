/*
 * Starts the GUI application anew for each test over fake device files below the test's root, then
 * drives and inspects it. SetUp() lays the files out before the application is made and ends by
 * asking for the meter screen. Taps go to whichever view the main window shows, while results are
 * read from the window's messages, the screenshot directory and the buzzer file.
 */
#include "support/guicorefixture.h"

#include "nivra/common.h"
#include "session/loggingsession.h"
#include "system/backlightbutton.h"
#include "views/baseview.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace nivra_test {

namespace {

// The application object keeps references to them.
int g_argc = 1;
char g_name[] = "vantel_core_test";
char* g_argv[] = {g_name, nullptr};

const char* const PWM = "/sys/class/pwm/tmpa9xx-pwm:1/";

} // namespace

void GuiCore::SetUp()
{
    root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
    for (const char* attribute : {"export", "polarity", "period_ns", "duty_ns", "run"})
        root.writeFile(QString::fromLatin1(PWM) + QLatin1String(attribute), QByteArray());
    app = std::make_unique<nivra_ui::NivraCoreApplication>(g_argc, g_argv);
    app->initialize();
    window = nivra_ui::FrontPanelManager::getInstance();
    app->showWindows();
    window->updateStatusBar();
    app->installEventFilter(app.get());
    window->requestInstrumentMode(nivra_ui::FrontPanelManager::MODE_METER);
}

void GuiCore::TearDown()
{
    app.reset();
}

void GuiCore::waitForKeyInput()
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isKeyInputDisabled(); }, 5000));
}

void GuiCore::tapOnScreen(int key)
{
    waitForKeyInput();
    // Asked for after the wait, so that the key goes to the view shown by then.
    QWidget* target = window->getCurrentView();
    QTest::keyPress(target, static_cast<Qt::Key>(key));
    QTest::keyRelease(target, static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
}

bool GuiCore::raised(int id)
{
    return window->isMessageQueued(id) || window->isInfoMessageShown(id);
}

void GuiCore::setSession(bool pending, const QString& name)
{
    session::LoggingSession& session = nivra_ui::LoggingSessionBuffer::getInstance()->getData();
    session::LoggingSession fresh;
    // The buffer's own session is changed in place: copying a fresh one over it drops what was set
    // before, and no update is announced here.
    session.copyFrom(fresh);
    session.setName(name);
    if (pending)
        session.prepareForStart();
}

QString GuiCore::screenshotDirectory() const
{
    return root(nivra::Common::SCREENSHOT_DIR);
}

QStringList GuiCore::screenshots() const
{
    return QDir(screenshotDirectory()).entryList({QStringLiteral("*.png")}, QDir::Files);
}

int GuiCore::beeps() const
{
    // SetUp() wrote the file empty, so this counts from the start of the test; two such records
    // give 2.
    return root.readFile(QStringLiteral("/dev/mldalm")).count("40016d01 01");
}

bool GuiCore::backlightOff() const
{
    return nivra_system::BacklightButton::getInstance()->isBacklightOff();
}

} // namespace nivra_test
