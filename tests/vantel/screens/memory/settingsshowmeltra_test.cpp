// The date format, the clock and the time zone chosen on the settings pages
// show wherever the GUI shows a time, reached with the front keys on the
// real meltra and the board simulator: in the status bar and on the
// settings page's "Time:" row at once, and again after the GUI starts anew;
// the zone also on the first-start sequence's date format step.
#include "nivra/common.h"
#include "screens/memory/memorydateformatpage.h"
#include "screens/memory/memoryscreen.h"
#include "screens/meter/meterscreen.h"
#include "settingstesthelpers.h"
#include "support/programsignalhandlers.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "system/configurationhandler.h"
#include "system/localtimezone.h"
#include "system/programstartup.h"
#include "vantel/frontpanelmanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

using nivra_test::heldConfig;
using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

class SettingsShowWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    SettingsShowWithMeltra() : RealMeltraFixture("settingsshowmeltra_test") { }

    void TearDown() override
    {
        if (followsRootZone) {
            nivra_system::LocalTimeZone::stopFollowing();
        }
        RealMeltraFixture::TearDown();
    }

    // An instrument past its first-start settings: it opens on the meter.
    // Before them it opens the first-start sequence.
    void start(bool firstStartDone = true)
    {
        nivra_system::CONFIGURATION stored;
        nivra_system::setDefaultConfiguration(stored);
        stored.instrumentConfig.languageSelected = firstStartDone ? 1 : 0;
        ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
            nivra_system::ConfigurationHandler::defaultPath(), stored));
        const QString failure = nivra_test::startOnRealMeltra(rig, *app);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        if (firstStartDone) {
            ASSERT_NO_FATAL_FAILURE(showMeter());
            return;
        }
        app->installEventFilter(app.get());
        window = FrontPanelManager::getInstance();
        window->start();
        ASSERT_TRUE(QTest::qWaitFor([] { return screen() && screen()->isVisible(); }, 10000));
    }
    // The system's tzselect and zone files below the root, as the run
    // script links them, and the GUI's zone following the root's link as
    // the program's main() has it follow (UTC without a link).
    void startWithSystemZones(bool firstStartDone = true)
    {
        const QString root = rig.root().path();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/bin")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/tzselect"), root + QStringLiteral("/usr/bin/tzselect")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo"), root + QStringLiteral("/usr/share/zoneinfo")));
        ASSERT_NO_FATAL_FAILURE(start(firstStartDone));
        signalHandlers.emplace();
        nivra_system::startUpService(QStringLiteral("vantel"), QStringLiteral("Vantel"));
        followsRootZone = true;
    }
    // Through the time zone menus to Austria.
    void chooseVienna()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return screen()->getPage() == MemoryScreen::PAGE_TIME_ZONE; }, 10000));
        ASSERT_NO_FATAL_FAILURE(pick("listTimeZones", QStringLiteral("Europe")));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Enter));
        ASSERT_NO_FATAL_FAILURE(pick("listTimeZones", QStringLiteral("Austria")));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Enter));
    }
    void showMeter()
    {
        app->installEventFilter(app.get());
        window = FrontPanelManager::getInstance();
        window->start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    }
    // The GUI ends and starts again on the same meltra.
    void restartGui()
    {
        app.reset();
        app = std::make_unique<nivra_ui::NivraCoreApplication>(argc, argv);
        app->initialize();
        FrontPanelManager::getInstance()->show();
        ASSERT_NO_FATAL_FAILURE(showMeter());
    }

    // A front key as the window system delivers it: to the focus widget,
    // which is in the view on display once that has taken over.
    void key(Qt::Key key)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                const nivra_ui::BaseView* view = window->getCurrentView();
                const QWidget* focus = QApplication::focusWidget();
                return view && view->isVisible() && !view->isKeyInputDisabled() && !window->isKeyInputDisabled() &&
                       focus && (focus == view || view->isAncestorOf(focus));
            },
            10000));
        QTest::keyClick(QApplication::focusWidget(), key);
        // Soft keys reach the view through a queued connection.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // A touch on a row of the settings page.
    void touch(const char* name)
    {
        QPushButton* button = screen()->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(nullptr, button);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isVisible(); }, 10000)) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Down until the list's current row reads `text`.
    void pick(const char* listName, const QString& text)
    {
        QListWidget* list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                list = screen()->findChild<QListWidget*>(QString::fromLatin1(listName));
                return list && list->isVisible() && !list->findItems(text, Qt::MatchExactly).isEmpty();
            },
            20000))
            << text.toStdString();
        const int wanted = list->row(list->findItems(text, Qt::MatchExactly).value(0));
        for (int presses = 0; list->currentRow() != wanted && presses <= list->count(); ++presses)
            ASSERT_NO_FATAL_FAILURE(key(list->currentRow() < wanted ? Qt::Key_Down : Qt::Key_Up));
        ASSERT_EQ(wanted, list->currentRow()) << text.toStdString();
    }
    void openSettings()
    {
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F8));
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_MEMORY; }, 10000));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F4));
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return screen()->getPage() == MemoryScreen::PAGE_INSTRUMENT_SETTINGS; }, 10000));
    }

    static MemoryScreen* screen() { return MemoryScreen::getInstance(); }
    QString statusBarTime() const
    {
        const nivra_ui::BaseView* view = window->getCurrentView();
        const QLabel* label = view ? view->findChild<QLabel*>(QStringLiteral("labelDate")) : nullptr;
        return label ? label->text() : QString();
    }
    bool statusBarShows(const QRegularExpression& pattern) const
    {
        return QTest::qWaitFor([&] { return pattern.match(statusBarTime()).hasMatch(); }, 10000);
    }

    bool followsRootZone = false;
    // The program's start-up installs its signal handlers.
    std::optional<nivra_test::ProgramSignalHandlers> signalHandlers;
    // Following the root's zone changes TZ.
    nivra_test::ScopedTimeZone zone;
    int argc = 1;
    char name[32] = "settingsshowmeltra_test";
    char* argv[2] = {name, nullptr};
};

TEST_F(SettingsShowWithMeltra, TheChosenDateFormatAndClockShowAtOnceAndAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QRegularExpression usual(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"));
    const QRegularExpression chosen(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d(am|pm)$"));
    ASSERT_TRUE(statusBarShows(usual)) << statusBarTime().toStdString();

    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(touch("valueButtonDateFormat"));
    ASSERT_TRUE(QTest::qWaitFor([] { return screen()->getPage() == MemoryScreen::PAGE_DATE_FORMAT; }, 10000));
    ASSERT_NO_FATAL_FAILURE(
        pick("listDateFormats", nivra_system::dateFormatText(nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES)));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F2)); // 12 hours
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Enter));
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().clockFormat == 1; }, 10000));

    EXPECT_TRUE(statusBarShows(chosen)) << statusBarTime().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return screen()->getPage() == MemoryScreen::PAGE_INSTRUMENT_SETTINGS; }, 10000));
    const QPushButton* time = screen()->findChild<QPushButton*>(QStringLiteral("valueButtonSetDateTime"));
    ASSERT_NE(nullptr, time);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.match(time->text()).hasMatch(); }, 10000))
        << time->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(restartGui());
    EXPECT_TRUE(statusBarShows(chosen)) << statusBarTime().toStdString();
}

// The zone the time zone page links below the root is the GUI's local zone
// from the moment the link is replaced, as the instrument's own link is.
TEST_F(SettingsShowWithMeltra, TheChosenTimeZoneShowsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWithSystemZones());
    const QTimeZone vienna("Europe/Vienna");
    ASSERT_TRUE(vienna.isValid());
    const auto shownIn = [this](const QTimeZone& zone) {
        return QTest::qWaitFor(
            [&] {
                const QString pattern = QStringLiteral("MM/dd/yyyy hh:mm");
                const QString before = QDateTime::currentDateTimeUtc().toTimeZone(zone).toString(pattern);
                const QString shown = statusBarTime();
                return shown == before || shown == QDateTime::currentDateTimeUtc().toTimeZone(zone).toString(pattern);
            },
            10000);
    };
    ASSERT_TRUE(shownIn(QTimeZone::utc())) << statusBarTime().toStdString();

    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(touch("valueButtonTimeZone"));
    ASSERT_NO_FATAL_FAILURE(chooseVienna());
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return nivra_system::wideFieldText(heldConfig().timeZone) == QStringLiteral("Europe/Vienna"); }, 20000))
        << nivra_system::wideFieldText(heldConfig().timeZone).toStdString();

    EXPECT_TRUE(shownIn(vienna)) << statusBarTime().toStdString();
}

// In the first-start sequence the step after the time zone shows the time
// in the zone just chosen as it opens, before any key asks it to.
TEST_F(SettingsShowWithMeltra, TheFirstStartsDateFormatStepShowsTheTimeInTheZoneJustChosen)
{
    ASSERT_NO_FATAL_FAILURE(startWithSystemZones(false));
    const QTimeZone vienna("Europe/Vienna");
    ASSERT_TRUE(vienna.isValid());
    ASSERT_NE(0, vienna.offsetFromUtc(QDateTime::currentDateTimeUtc()));
    ASSERT_EQ(MemoryScreen::PAGE_LANGUAGE, screen()->getPage());
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F4)); // Next
    ASSERT_TRUE(QTest::qWaitFor([] { return screen()->getPage() == MemoryScreen::PAGE_PHASE_COLORS; }, 10000));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F4));

    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_NO_FATAL_FAILURE(chooseVienna());
    ASSERT_TRUE(QTest::qWaitFor([] { return screen()->getPage() == MemoryScreen::PAGE_DATE_FORMAT; }, 20000));
    const QLabel* preview = screen()->findChild<QLabel*>(QStringLiteral("labelTimeFormatValue"));
    ASSERT_NE(nullptr, preview);
    const QString shown = preview->text();
    const QDateTime to = QDateTime::currentDateTimeUtc();
    const nivra_system::INSTRUMENT_CONFIG held = heldConfig();
    const QString pattern = nivra_ui::MemoryDateFormatPage::previewPattern(held.dateFormat, held.clockFormat == 1);
    QStringList viennaTimes;
    for (QDateTime second = from; second <= to; second = second.addSecs(1))
        viennaTimes << second.toTimeZone(vienna).toString(pattern);
    viennaTimes << to.toTimeZone(vienna).toString(pattern);
    EXPECT_TRUE(viennaTimes.contains(shown))
        << shown.toStdString() << " is not one of " << viennaTimes.join(QStringLiteral(", ")).toStdString();
}

} // namespace
