// The logger setup screen on the real meltra and the DSP board simulator:
// a new setup reaches meltra and comes back as its active session, starts,
// stops, and takes later changes of its price and description.
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboard.h"
#include "keyboard/numerickeyboardview.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggersetup/sessiondatetimepage.h"
#include "screens/loggersetup/sessiondurationpage.h"
#include "screens/loggersetup/sessioneditpage.h"
#include "session/filedatastorage.h"
#include "session/sessionclock.h"
#include "session/sessiondirectory.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/logcapture.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "support/widgetgrab.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "views/guibuffers.h"
#include "views/viewform.h"
#include "widgets/datetimeeditor.h"
#include "widgets/elidedlabel.h"
#include "widgets/selectionlist.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::LoggerSetupScreen;

namespace {

QString text(const char* name)
{
    return nivra_test::screenText<LoggerSetupScreen>(name);
}

// A soft key reaches the screen on a later pass of the event loop.
void clickSoftKeyOf(LoggerSetupScreen* screen, const char* name)
{
    screen->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The GUI on the real meltra, opened on the logger setup with F7.
class LoggerSetupWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    LoggerSetupWithMeltra() : RealMeltraFixture("loggersetupscreen_test") { }

    void openSetup(uint16_t study)
    {
        ASSERT_NO_FATAL_FAILURE(
            nivra_test::openOnRealMeltra(rig, *app, study, FrontPanelManager::MODE_MEMORY, Qt::Key_F7));
        window = FrontPanelManager::getInstance();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->getMode() == FrontPanelManager::MODE_LOGGER_SETUP_NEW &&
                       LoggerSetupScreen::getInstance() && LoggerSetupScreen::getInstance()->isVisible();
            },
            10000));
        screen = LoggerSetupScreen::getInstance();
    }
    // A new setup stored by meltra, its edit page opened with the big
    // button (which takes no key) and the cursor on the name.
    void openEditPage()
    {
        ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_ENERGY));
        const QString name = screen->workingSession().getName();
        ASSERT_TRUE(
            nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
        QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonEditSetup"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screen->currentPageIndex() == LoggerSetupScreen::PAGE_SESSION_EDITOR; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([] { return focused() == QLatin1String("buttonName"); }, 5000));
    }
    static QString focused()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
    // Confirms every message box that opens and keeps which ones did.
    void confirmBoxes() { answerMessageBoxes(SharedInfoView::LEFT_OPEN); }
    // Runs `edit` while the numeric keyboard is answered with `value`.
    void enterNumber(const std::function<void()>& edit, const QString& value)
    {
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            nivra_ui::NumericKeyboardView* keyboard = nivra_ui::NumericKeyboardView::getInstance();
            if (!keyboard || !keyboard->isVisible() || keyboard->isKeyInputDisabled())
                return;
            keyboard->keyboard()->lineEdit()->setText(value);
            keyboard->done(nivra_ui::BaseView::VIEW_ACCEPTED);
        });
        keys.start(10);
        edit();
    }
    int meltraModifications() { return rig.program(QStringLiteral("meltra")).output().count("Modifying session"); }

    LoggerSetupScreen* screen = nullptr;
};

TEST_F(LoggerSetupWithMeltra, ANewSetupStartsStopsAndTakesLaterChanges)
{
    ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_ENERGY));
    const QString name = screen->workingSession().getName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ES\\.\\d{3}$")).match(name).hasMatch()) << name.toStdString();
    // meltra stores the setup, and its answer fills the page.
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("labelName") == name; }, 5000));
    EXPECT_EQ(QStringLiteral("Logger: Setup"), text("labelTitle"));
    EXPECT_EQ(QStringList({"", "", "", ""}), nivra_test::screenSoftKeys<LoggerSetupScreen>());

    // Intervals of 1 s and 2 s, as the interval pages hand them over, so
    // that the session records at once.
    nivra_ui::SessionEditPage* edit = screen->sessionEditPage();
    ASSERT_NE(nullptr, edit);
    edit->setTrendInterval(1);
    edit->setDemandInterval(2);
    screen->acceptEdits();
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.getTiming().getTrendInterval() == 1;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("labelInterval") == QStringLiteral("every 1 second"); }, 5000))
        << text("labelInterval").toStdString();

    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW; }, 10000));
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.getState() == session::SESSION_STATE_ACTIVE && s.getTrendRecordCount() > 0;
    }));

    // Stop asks first; meltra then reports the session done.
    confirmBoxes();
    screen->sessionInfoPage()->requestSessionStop();
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.getState() == session::SESSION_STATE_DONE;
    }));
    EXPECT_EQ(QList<int>{InfoView::MESSAGE_STOPPING_ACTIVE_SESSION}, asked);

    // The stored session's price changes through meltra; the same price
    // again sends nothing.
    window->requestInstrumentMode(FrontPanelManager::MODE_LOGGER_SETUP_EDIT);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return screen->isVisible() &&
                   screen->currentPageIndex() == nivra_ui::LoggerSetupScreen::PAGE_SESSION_EDITOR;
        },
        10000));
    EXPECT_EQ(QStringLiteral("Logger: Details"), text("labelTitle"));
    const int before = meltraModifications();
    enterNumber([&] { edit->editEnergyCost(); }, QStringLiteral("0.3"));
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [](const session::LoggingSession& s) { return qFuzzyCompare(s.getEnergyCost(), 0.3f); }));
    enterNumber([&] { edit->editEnergyCost(); }, QStringLiteral("0.3"));
    enterNumber([&] { edit->editEnergyCost(); }, QStringLiteral("0.5"));
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [](const session::LoggingSession& s) { return qFuzzyCompare(s.getEnergyCost(), 0.5f); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meltraModifications() >= before + 2; }, 5000));
    EXPECT_EQ(before + 2, meltraModifications());
}

TEST_F(LoggerSetupWithMeltra, EachOptionPageReachesMeltraAndAFixedStartIsPending)
{
    ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_ENERGY));
    const QString name = screen->workingSession().getName();
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
    screen->editSession();
    // Picks a row of an option page's list and presses Enter on it.
    const auto choose = [this](int action, const char* list, int row) {
        screen->doScreenFlowAction(action);
        QCoreApplication::processEvents();
        // Both interval pages name their list alike: the shown one counts.
        nivra_ui::SelectionList* rows = nullptr;
        for (auto* candidate : screen->findChildren<nivra_ui::SelectionList*>(QString::fromLatin1(list)))
            if (candidate->isVisible())
                rows = candidate;
        ASSERT_NE(nullptr, rows);
        rows->setCurrentRow(row);
        QTest::keyClick(rows, Qt::Key_Return);
    };

    ASSERT_NO_FATAL_FAILURE(choose(LoggerSetupScreen::PAGE_DURATION, "listDurations", 4));
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.getDurationOption() == session::DURATION_OPTION_1_HOUR;
    }));
    ASSERT_NO_FATAL_FAILURE(choose(LoggerSetupScreen::PAGE_TREND_INTERVAL, "listIntervals", 2));
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getTiming().getTrendInterval() == 10; }));
    ASSERT_NO_FATAL_FAILURE(choose(LoggerSetupScreen::PAGE_DEMAND_INTERVAL, "listIntervals", 2));
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getTiming().getDemandInterval() == 600; }));

    // A start two minutes ahead, typed on the start and end page.
    screen->doScreenFlowAction(LoggerSetupScreen::PAGE_DURATION);
    clickSoftKeyOf(screen, "buttonF3");
    ASSERT_EQ(LoggerSetupScreen::PAGE_DATE_TIME_INTERVAL, screen->currentPageIndex());
    nivra_ui::SessionDateTimePage* dates = screen->dateTimePage();
    screen->findChild<QPushButton*>(QStringLiteral("buttonRightOnOff"))->click();
    QDateTime start = session::currentUtc().toLocalTime().addSecs(120);
    start.setTime(QTime(start.time().hour(), start.time().minute()));
    screen->findChild<nivra_ui::DateTimeEditor*>(QStringLiteral("dateTimeEditor"))->setDateTime(start);
    dates->dateTimeEditorWasModified();
    dates->acceptDateTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPageIndex() == LoggerSetupScreen::PAGE_DURATION; }, 5000));
    QTest::keyClick(screen->findChild<QWidget*>(QStringLiteral("listDurations")), Qt::Key_Return);
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getTiming().isStartTimeSet() && s.getPlannedStartTime() == start;
    }));

    confirmBoxes();
    screen->showInitialPage();
    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                      Qt::LeftButton);
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.isPending() && s.getPlannedStartTime() == start;
    }));
}

TEST_F(LoggerSetupWithMeltra, ALoadStudyStartsWithoutDemand)
{
    ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_LOAD));
    const QString name = screen->workingSession().getName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("LS."))) << name.toStdString();
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("labelName") == name; }, 5000));
    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                      Qt::LeftButton);
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getName() == name && s.isPendingOrActive(); }));
    session::LoggingSession active;
    nivra_ui::copyActiveSession(active);
    EXPECT_EQ(0u, active.getDspConfig().demandInterval);
    EXPECT_EQ(kova::STUDY_TYPE_LOAD, active.getStudyType());
}

// The logger view opens as soon as Start is pressed, before meltra has laid
// out the session's files: nothing reads them until meltra has answered
// (held up here, so that the order does not depend on its speed), while a
// session whose configuration is truly damaged is still reported.
TEST_F(LoggerSetupWithMeltra, AStartReadsNoSessionFilesBeforeMeltraAnswersAndADamagedOneIsReported)
{
    const QString unreadable = QStringLiteral("Unable to fill configuration settings");
    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_ENERGY));
    const QString name = screen->workingSession().getName();
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("labelName") == name; }, 5000));
    nivra_test::ChildProcess& meltra = rig.program(QStringLiteral("meltra"));
    meltra.signal(SIGSTOP);
    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                      Qt::LeftButton);
    const bool viewed =
        QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW; }, 10000);
    meltra.signal(SIGCONT);
    ASSERT_TRUE(viewed);
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getName() == name && s.isPendingOrActive(); }));
    EXPECT_EQ(0, log.count(QStringLiteral("file-data-storage_logger"), QStringLiteral("ERROR"), name)) << log.dump();
    EXPECT_EQ(0, log.count(unreadable)) << log.dump();

    QFile configuration(session::SessionDirectory::path(name, true) + QStringLiteral("/configuration.bin"));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly | QIODevice::Truncate));
    configuration.write("damaged");
    configuration.close();
    session::FileDataStorage reader;
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    EXPECT_FALSE(reader.reopen(name, config, dsp, probes, instrument));
    EXPECT_EQ(1, log.count(QStringLiteral("file-data-storage_logger"), QStringLiteral("FATAL"), unreadable))
        << log.dump();
}

// A PC's disk holds more minutes of records than an int has seconds: the
// longest duration on the list still reads as years.
TEST_F(LoggerSetupWithMeltra, TheNoEndRowOfAVastDiskReadsMoreThanTwoYears)
{
    const nivra_test::ScopedEnv room("NIVRA_DATA_FREE_BYTES", "100000000000");
    ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_ENERGY));
    const QString name = screen->workingSession().getName();
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonEditSetup"), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen->currentPageIndex() == LoggerSetupScreen::PAGE_SESSION_EDITOR; }, 10000));
    EXPECT_EQ(QStringLiteral("every 1 minute"), text("labelInterval"));
    // A row takes a touch on its value.
    QTest::mouseClick(screen->sessionEditPage()->findChild<QLabel*>(QStringLiteral("labelDuration")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPageIndex() == LoggerSetupScreen::PAGE_DURATION; }, 10000));
    auto* durations = nivra_test::screenChild<LoggerSetupScreen, nivra_ui::SelectionList>("listDurations");
    EXPECT_EQ(QStringLiteral("No end (> 2 years)"), durations->item(0)->text());
}

// Back from a keyboard view with "Cancel" the edit page's cursor stands on
// the row that opened it, for the name, the price and the description.
TEST_F(LoggerSetupWithMeltra, CancelOnAKeyboardGivesTheCursorBackToItsRow)
{
    ASSERT_NO_FATAL_FAILURE(openEditPage());
    const QString name = screen->workingSession().getName();
    for (const char* row : {"buttonName", "buttonEnergyCost", "buttonDescription"}) {
        SCOPED_TRACE(row);
        for (int i = 0; i < 6 && focused() != QLatin1String(row); ++i)
            ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
        ASSERT_EQ(QLatin1String(row), focused());
        ASSERT_TRUE(enterAndCancel());
        EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_EDITOR, screen->currentPageIndex());
        EXPECT_EQ(QString::fromLatin1(row), focused());
    }
    // And the cursor keys go on from there.
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Up));
    EXPECT_EQ(QStringLiteral("buttonEnergyCost"), focused());
    EXPECT_EQ(name, screen->workingSession().getName());
}

// A session that records shows its measurement configuration in the logger
// view only: the setup's own info page, refilled with a session started
// from elsewhere, offers no button that would do nothing.
TEST_F(LoggerSetupWithMeltra, TheInfoPageOffersNoConfigurationItCannotShow)
{
    ASSERT_NO_FATAL_FAILURE(openSetup(kova::STUDY_TYPE_ENERGY));
    auto* start = nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("labelName") == screen->workingSession().getName(); }, 10000));
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(QStringLiteral("Start Logging"), start->text().simplified());

    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("FromThePC"), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("labelName") == QLatin1String("FromThePC"); }, 10000));
    EXPECT_EQ(FrontPanelManager::MODE_LOGGER_SETUP_NEW, window->getMode());
    EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_INFO, screen->currentPageIndex());
    EXPECT_FALSE(start->isVisible());
    auto* edit = nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonEditSetup");
    EXPECT_TRUE(edit->isVisible());
    nivra_test::WidgetGrab(screen).save(QStringLiteral("loggersetup-info-of-a-recording-session"));
}

// A name of the full 31 characters, typed on the keyboard view, stays in
// its row of the edit page: it ends in "…" where it is wider, rather than
// pushing the page past the screen's edge.
TEST_F(LoggerSetupWithMeltra, ALongNameStaysInItsRowOfTheEditPage)
{
    ASSERT_NO_FATAL_FAILURE(openEditPage());
    // Wide letters: the longest name the row may have to show.
    const QString name = QStringLiteral("WAREHOUSE_WEST_MAIN_MW_MONITOR1");
    ASSERT_EQ(31, name.size());
    bool typed = false;
    QTimer keyboard;
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        nivra_ui::KeyboardView* view = nivra_ui::KeyboardView::getInstance();
        if (typed || !view || !view->isActiveWindow() || view->isKeyInputDisabled())
            return;
        typed = true;
        view->lineEdit()->setText(name);
        pressKey(Qt::Key_Enter);
    });
    keyboard.start(20);
    ASSERT_TRUE(screenTakesKeys());
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
    ASSERT_TRUE(typed);
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isVisible() && screen->isActiveWindow(); }, 10000));

    nivra_ui::SessionEditPage* page = screen->sessionEditPage();
    auto* label = page->findChild<QLabel*>(QStringLiteral("labelName"));
    ASSERT_NE(nullptr, label);
    nivra_test::WidgetGrab(screen).save(QStringLiteral("loggersetup-edit-long-name"));
    EXPECT_EQ(name, label->text());
    // Every row ends inside the screen, the soft keys keep their places.
    for (const QLabel* value : page->findChildren<QLabel*>())
        EXPECT_LE(value->mapTo(screen, QPoint(value->width(), 0)).x(), screen->width())
            << value->objectName().toStdString();
    EXPECT_EQ(nivra_ui::ViewForm::WIDTH, screen->width());
    auto* elided = qobject_cast<nivra_ui::ElidedLabel*>(label);
    ASSERT_NE(nullptr, elided);
    const QString shown = elided->shownText();
    EXPECT_TRUE(shown == name || shown.endsWith(QChar(0x2026))) << shown.toStdString();
}

} // namespace
