// The first-start settings sequence on the real meltra and the board
// simulator: an instrument whose stored configuration is the default one
// opens the sequence instead of the meter, the language step sends the
// language meltra keeps, the colour step the scheme and labelling, and
// leaving before the language keeps the sequence due. The date and time step
// sets the clock of the simulated board and meltra's. All six steps in a row
// store every setting, and the next start opens the meter.
#include "model/buffers/buffertable.h"
#include "nivra/common.h"
#include "screens/memory/memorydatetimepage.h"
#include "screens/memory/memoryscreen.h"
#include "screens/meter/meterscreen.h"
#include "settingstesthelpers.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "system/configurationhandler.h"
#include "system/instrumentconfig.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"
#include "widgets/datetimeeditor.h"
#include "widgets/largeverticalspinbox.h"

#include <QDir>
#include <QFile>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

using nivra_ui::DateTimeEditor;
using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

namespace {

using nivra_test::heldConfig;
using nivra_test::OneHourEastOfUtc;
using nivra_test::storedConfig;

// Fixture for driving the settings screen through its widgets while meltra and the board simulator
// run behind it. Each test calls startFresh() before it touches screen, which is null until then
// and which the accessors below use unchecked. Results are read in three places: page and labels
// on the screen, the configuration the GUI holds (heldConfig()), and the one on file
// (storedConfig()). The page moves on without waiting for meltra, so a page change alone does not
// show that a setting has been kept.
class SettingsSequenceWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    SettingsSequenceWithMeltra() : RealMeltraFixture("memorysettingsmeltra_test") { }

    // The instrument as it starts with the default configuration stored.
    void startFresh()
    {
        nivra_system::CONFIGURATION defaults;
        nivra_system::setDefaultConfiguration(defaults);
        // Checked here because the sequence opens on a clear flag; with the flag set, the wait for
        // the settings screen further down would run out without telling why.
        ASSERT_EQ(0, defaults.instrumentConfig.languageSelected);
        // The defaults have to be on file before the programs start on them.
        ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
            nivra_system::ConfigurationHandler::defaultPath(), defaults));
        // Returns the reason for a failure; an empty text means the start succeeded.
        const QString failure = nivra_test::startOnRealMeltra(rig, *app);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        window = FrontPanelManager::getInstance();
        window->start();
        // The screen may not exist yet, so the pointer is tested before the visibility. A failed
        // ASSERT leaves only this helper, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MemoryScreen::getInstance() && MemoryScreen::getInstance()->isVisible(); }, 10000));
        screen = MemoryScreen::getInstance();
    }
    QStringList softKeys() const
    {
        // Texts in the order F1 to F4. Comparing the whole list also proves that an unused key is
        // blank, as F1 and F3 are on the first step.
        QStringList texts;
        for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
            texts << button(name)->text();
        return texts;
    }
    // Null when the screen has no child of that object name. The callers dereference the result at
    // once, so the names must match those of the widgets.
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString text(const char* name) const { return screen->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    MemoryScreen* screen = nullptr;
};

TEST_F(SettingsSequenceWithMeltra, TheLanguageStepStoresTheLanguageItsCountryAndTheDoneFlag)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    EXPECT_EQ(FrontPanelManager::MODE_MEMORY_SETTINGS, window->getMode());
    EXPECT_EQ(MemoryScreen::PAGE_LANGUAGE, screen->getPage());
    EXPECT_EQ(QStringLiteral("Wizard"), text("labelTitle"));
    EXPECT_EQ(QStringLiteral("1/6"), text("labelMidTitle"));
    EXPECT_EQ(QStringList({"", "Cancel", "", "Next"}), softKeys());

    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listLanguages"));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(13, list->count());
    // The configured English is the current row at first.
    EXPECT_EQ(QStringLiteral("English"), list->currentItem()->text());
    // Taken before the click, so that everything the step leaves alone can be compared with its
    // earlier value.
    const nivra_system::INSTRUMENT_CONFIG before = heldConfig();
    // value(0) gives null for an empty match instead of reading past the list. The row must be
    // current before F4, which accepts the current row.
    list->setCurrentItem(list->findItems(QStringLiteral("Português"), Qt::MatchExactly).value(0));
    button("buttonF4")->click();

    // The soft key's code arrives queued.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_PHASE_COLORS; }, 5000));
    EXPECT_EQ(QStringLiteral("2/6"), text("labelMidTitle"));
    // Meltra's change event brings the stored configuration back.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().languageSelected == 1; }, 10000));
    nivra_system::INSTRUMENT_CONFIG expected = before;
    // One choice changes three fields: the language, the country that goes with it, and the flag
    // that ends the first-start state. The literals pin the exact codes kept for Português.
    expected.language = 91;
    expected.country = 30;
    expected.languageSelected = 1;
    const nivra_system::INSTRUMENT_CONFIG held = heldConfig();
    // A byte comparison of the whole record, so a field the language step had no business changing
    // fails the test too.
    EXPECT_EQ(0, std::memcmp(&expected, &held, sizeof held));
    nivra_system::INSTRUMENT_CONFIG stored;
    // The held copy only shows what the GUI was told; the same comparison on the file shows what a
    // later start will find.
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(0, std::memcmp(&expected, &stored, sizeof stored));
}

TEST_F(SettingsSequenceWithMeltra, TheColourStepStoresTheSchemeAndTheLabelling)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    // The language is accepted as preselected. That still counts as done: the flag turns to 1
    // although no other row was picked.
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_PHASE_COLORS; }, 5000));
    // Must come before the snapshot. Taken earlier, it could still hold the flag at 0, and the
    // comparison at the end would then differ by the language step's own change.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().languageSelected == 1; }, 10000));
    const nivra_system::INSTRUMENT_CONFIG before = heldConfig();
    // The key texts and the switch below depend on starting from A-B-C: F3 then offers L1-L2-L3,
    // and one press leads there.
    ASSERT_EQ(nivra_system::PHASE_LABELS_ABC, before.phaseLabels);

    // F3 switches the labelling; the key names the other one.
    EXPECT_EQ(QStringList({"Previous", "Cancel", "L1-L2-L3", "Next"}), softKeys());
    button("buttonF3")->click();
    // The soft key takes effect queued, so the label is waited for. Once it reads L1, the key must
    // already offer the way back to A-B-C.
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("label1Phase") == QStringLiteral("L1"); }, 5000));
    EXPECT_EQ(QStringLiteral("A-B-C"), button("buttonF3")->text());
    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listPhaseColors"));
    ASSERT_NE(nullptr, list);
    list->setCurrentItem(list->findItems(QStringLiteral("Europe"), Qt::MatchExactly).value(0));
    button("buttonF4")->click();

    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_TIME_ZONE; }, 5000));
    EXPECT_EQ(QStringLiteral("3/6"), text("labelMidTitle"));
    // The scheme serves as the sign that the step has come back from meltra; the labelling is
    // expected to have arrived by then, as the comparison below checks.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().colorScheme == nivra_system::COLOR_SCHEME_EUROPE; }, 10000));
    nivra_system::INSTRUMENT_CONFIG expected = before;
    expected.colorScheme = nivra_system::COLOR_SCHEME_EUROPE;
    expected.phaseLabels = nivra_system::PHASE_LABELS_L123;
    const nivra_system::INSTRUMENT_CONFIG held = heldConfig();
    EXPECT_EQ(0, std::memcmp(&expected, &held, sizeof held));
    nivra_system::INSTRUMENT_CONFIG stored;
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(0, std::memcmp(&expected, &stored, sizeof stored));
}

// A user quicker than meltra's answer: the colour step sent before meltra
// reported the language back still carries the language.
TEST_F(SettingsSequenceWithMeltra, AQuickNextKeepsTheStepBefore)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    auto* languages = screen->findChild<QListWidget*>(QStringLiteral("listLanguages"));
    ASSERT_NE(nullptr, languages);
    languages->setCurrentItem(languages->findItems(QStringLiteral("Deutsch"), Qt::MatchExactly).value(0));
    button("buttonF4")->click();
    // Only the page is waited for, not the configuration held. A wait for languageSelected here
    // would let meltra's answer in first and take away the case this test is about.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_PHASE_COLORS; }, 5000));
    auto* schemes = screen->findChild<QListWidget*>(QStringLiteral("listPhaseColors"));
    ASSERT_NE(nullptr, schemes);
    schemes->setCurrentItem(schemes->findItems(QStringLiteral("Europe"), Qt::MatchExactly).value(0));
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_TIME_ZONE; }, 5000));

    nivra_system::INSTRUMENT_CONFIG stored{};
    // Reads the file anew on each pass. The scheme belongs to the second request, so once Europe
    // is there, the language beside it is what that request left behind.
    ASSERT_TRUE(QTest::qWaitFor(
        [&stored] { return storedConfig(stored) && stored.colorScheme == nivra_system::COLOR_SCHEME_EUROPE; }, 10000));
    // Had the colour step been built on the configuration from before the language step, it would
    // have put back English and the flag 0, and these two checks would fail.
    EXPECT_EQ(int32_t(QLocale::German), stored.language);
    EXPECT_EQ(1, stored.languageSelected);
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().colorScheme == nivra_system::COLOR_SCHEME_EUROPE; }, 10000));
    EXPECT_EQ(int32_t(QLocale::German), heldConfig().language);
}

TEST_F(SettingsSequenceWithMeltra, CancelOnTheFirstStepLeavesTheSequenceDueAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    button("buttonF2")->click();
    // Cancel leaves for the meter by a change of mode, not of page. The screen object lives on, so
    // it has to drop its sequence state itself.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_FALSE(screen->isSettingsSequence());
    // Nothing was sent: the next start reads the flag still clear.
    nivra_system::INSTRUMENT_CONFIG stored;
    // Read without a wait: the file is expected to be as startFresh() saved it.
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(0, stored.languageSelected);
    EXPECT_EQ(0, heldConfig().languageSelected);
}

} // namespace

namespace {

TEST_F(SettingsSequenceWithMeltra, TheDateTimeStepSetsTheClockInUtcOnlyWhenEdited)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    // Held to the end of the test. The Qt::LocalTime values below are read in this zone, and
    // without it the expected UTC seconds would depend on the machine the test runs on.
    const OneHourEastOfUtc zone;
    // Counts the settings in the simulator's whole output so far. The start may have set the clock
    // already, so the test compares against a count taken beforehand.
    const auto clockSettings = [this] {
        return QString::fromLocal8Bit(rig.simulator().output()).count(QStringLiteral("clock set "));
    };
    const int settingsBefore = clockSettings();
    // Jumps to the fifth step without accepting the four before it; the step count in the title
    // shows that the sequence is still running.
    screen->showPage(MemoryScreen::PAGE_DATE_TIME);
    EXPECT_EQ(QStringLiteral("5/6"), text("labelMidTitle"));
    auto* editor = screen->findChild<DateTimeEditor*>(QStringLiteral("dateTimeEditor"));
    ASSERT_NE(nullptr, editor);
    // Untouched, the editor follows the status bar's minute.
    editor->setDateTime(QDateTime(QDate(2013, 1, 1), QTime(0, 0), Qt::LocalTime));
    // The signal is emitted by hand to spare the wait for a minute to turn. An untouched editor
    // must drop the 2013 value for the current time; two minutes of tolerance cover cut-off
    // seconds and a minute turning meanwhile.
    emit window->statusBarDateTimeUpdated();
    EXPECT_LT(qAbs(editor->getDateTime().secsTo(QDateTime::currentDateTime())), 120);

    // Untouched, "Next" moves on without setting the clock.
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_CURRENCY; }, 5000));
    // Back to the same step, so that the edited case starts from an editor that was passed once
    // without setting anything.
    button("buttonF1")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_DATE_TIME; }, 5000));

    // 12:00 local is 11:00 UTC, in seconds since 2000 on the board.
    editor->setDateTime(QDateTime(QDate(2026, 6, 15), QTime(11, 59), Qt::LocalTime));
    // setDateTime() alone does not count as an edit, as the 2013 value above showed; a step of the
    // minute box does. It also carries over: 11:59 becomes 12:00.
    editor->spinboxMinute()->incrementValue();
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_CURRENCY; }, 5000));
    const QDateTime boardEpoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    // 9662 days and 11 hours after the board's epoch, which makes 834836400 seconds.
    const qint64 noon = boardEpoch.secsTo(QDateTime(QDate(2026, 6, 15), QTime(11, 0), Qt::UTC));
    EXPECT_TRUE(rig.simulator().waitForOutput(QStringLiteral("clock set %1 0").arg(noon)))
        << rig.simulator().output().constData();
    // meltra follows the board's clock and records the setting.
    const QString record = rig.root().path() + QStringLiteral("/var/lib/nivra-sim/clock-set");
    // The record is written by another process, so the file is opened again until the line
    // appears. The text stops after the tens of seconds and so accepts 11:00:00 to 11:00:09.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(" 2026-06-15T11:00:0");
        },
        10000))
        << rig.program(QStringLiteral("meltra")).output().constData();

    // Enter on the currency step is not the date and time's; Enter on the
    // date and time step is, and its request comes next.
    QTest::keyClick(screen, Qt::Key_Enter);
    button("buttonF1")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_DATE_TIME; }, 5000));
    editor->setDateTime(QDateTime(QDate(2026, 6, 15), QTime(12, 59), Qt::LocalTime));
    // 12:59 becomes 13:00 local, 12:00 UTC, one hour after the first setting: 834840000 seconds.
    editor->spinboxMinute()->incrementValue();
    QTest::keyClick(screen, Qt::Key_Enter);
    // Checked without a wait: unlike a soft key, Enter is handled within keyClick().
    EXPECT_EQ(MemoryScreen::PAGE_CURRENCY, screen->getPage());
    EXPECT_TRUE(rig.simulator().waitForOutput(QStringLiteral("clock set %1 0").arg(noon + 3600)));
    // Exactly two settings: the edited "Next" and the Enter on this step. The untouched "Next" and
    // the Enter on the currency step must have added none.
    EXPECT_EQ(settingsBefore + 2, clockSettings()) << rig.simulator().output().constData();
}

} // namespace

namespace {

// Offsets of the bytes that differ, empty when the records are equal. Unlike memcmp, a failure
// then shows where the records part; one changed field may give several neighbouring offsets.
QList<int> differingBytes(const nivra_system::INSTRUMENT_CONFIG& expected,
                          const nivra_system::INSTRUMENT_CONFIG& actual)
{
    QList<int> offsets;
    const auto* left = reinterpret_cast<const uint8_t*>(&expected);
    const auto* right = reinterpret_cast<const uint8_t*>(&actual);
    for (int offset = 0; offset < int(sizeof expected); ++offset)
        if (left[offset] != right[offset])
            offsets << offset;
    return offsets;
}

// The whole sequence as a user meets it on a new instrument: every step
// changed and accepted with its soft key, each one once meltra has taken the
// step before, since a step builds its setting on the configuration held.
TEST_F(SettingsSequenceWithMeltra, AllSixStepsStoreTheirSettingsAndTheNextStartOpensTheMeter)
{
    // The stand-in tzselect and the one zone it leads to below the root.
    const QString root = rig.root().path();
    ASSERT_TRUE(QDir().mkpath(root + nivra::Common::CONFIG_DIR));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/bin")));
    // QFile::copy() takes the permissions along, so the script stays executable, and it fails if
    // the target exists already.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_TZSELECT), root + QStringLiteral("/usr/bin/tzselect")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share/zoneinfo/Europe")));
    QFile zone(root + QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"));
    ASSERT_TRUE(zone.open(QIODevice::WriteOnly));
    // Just the magic and version byte that open a zone file: the zone exists by name but carries
    // no rules.
    zone.write("TZif2");
    zone.close();
    ASSERT_NO_FATAL_FAILURE(startFresh());
    const nivra_system::INSTRUMENT_CONFIG before = heldConfig();
    // Accepts the step and waits for the page that should follow. The result goes back to the
    // caller, because an ASSERT inside the lambda would not end the test.
    const auto next = [this](int page) {
        button("buttonF4")->click();
        return QTest::qWaitFor([this, page] { return screen->getPage() == page; }, 10000);
    };
    // Waits until the list is visible and holds the wanted text, then makes that row current.
    // Looking for the text and not just the list matters for the time zones, where one list is
    // filled with menu after menu.
    const auto pick = [this](const char* listName, const QString& text) {
        QListWidget* list = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                list = screen->findChild<QListWidget*>(QString::fromLatin1(listName));
                return list && list->isVisible() && !list->findItems(text, Qt::MatchExactly).isEmpty();
            },
            10000);
        if (shown)
            list->setCurrentItem(list->findItems(text, Qt::MatchExactly).value(0));
        return shown;
    };

    // 1: the language.
    ASSERT_EQ(MemoryScreen::PAGE_LANGUAGE, screen->getPage());
    ASSERT_TRUE(pick("listLanguages", QStringLiteral("Deutsch")));
    ASSERT_TRUE(next(MemoryScreen::PAGE_PHASE_COLORS));
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().languageSelected == 1; }, 10000));
    // 2: the colour scheme and the labelling.
    ASSERT_TRUE(pick("listPhaseColors", QStringLiteral("Europe")));
    button("buttonF3")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("label1Phase") == QStringLiteral("L1"); }, 5000));
    ASSERT_TRUE(next(MemoryScreen::PAGE_TIME_ZONE));
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().colorScheme == nivra_system::COLOR_SCHEME_EUROPE; }, 10000));
    // 3: the time zone through the script's menus.
    ASSERT_TRUE(pick("listTimeZones", QStringLiteral("Europe")));
    // The first two choices stay on the time zone page and only bring the next menu, so the
    // following pick() does the waiting. Only the third choice leaves the page and can use next().
    button("buttonF4")->click();
    ASSERT_TRUE(pick("listTimeZones", QStringLiteral("Germany")));
    button("buttonF4")->click();
    ASSERT_TRUE(pick("listTimeZones", QStringLiteral("most of Germany")));
    ASSERT_TRUE(next(MemoryScreen::PAGE_DATE_FORMAT));
    const QString berlin = QStringLiteral("Europe/Berlin");
    ASSERT_TRUE(QTest::qWaitFor([&] { return nivra_system::wideFieldText(heldConfig().timeZone) == berlin; }, 10000));
    // 4: the date format and the 12-hour clock.
    ASSERT_TRUE(pick("listDateFormats", nivra_system::dateFormatText(nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES)));
    button("buttonF3")->click();
    // As with the labelling, the key names the other choice: once it no longer offers "12 Hours",
    // the 12-hour clock is the one selected.
    ASSERT_TRUE(QTest::qWaitFor([this] { return button("buttonF3")->text() != QStringLiteral("12 Hours"); }, 5000));
    ASSERT_TRUE(next(MemoryScreen::PAGE_DATE_TIME));
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().clockFormat == 1; }, 10000));
    // 5: the date and time, edited.
    auto* editor = screen->findChild<DateTimeEditor*>(QStringLiteral("dateTimeEditor"));
    ASSERT_NE(nullptr, editor);
    editor->setDateTime(QDateTime(QDate(2026, 6, 15), QTime(11, 59), Qt::LocalTime));
    editor->spinboxMinute()->incrementValue();
    // No wait for the configuration follows, as the date and time go to the board's clock and not
    // into the record compared below.
    ASSERT_TRUE(next(MemoryScreen::PAGE_CURRENCY));
    // 6: a fixed currency, and "Finish".
    auto* currencies = screen->findChild<QListWidget*>(QStringLiteral("listCurrences"));
    ASSERT_NE(nullptr, currencies);
    currencies->setCurrentRow(2);
    ASSERT_EQ(QStringLiteral("Finish"), button("buttonF4")->text());
    // The last step ends in a change of mode and no further page, so next() does not fit here.
    button("buttonF4")->click();

    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_FALSE(screen->isSettingsSequence());
    const QDateTime boardEpoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    // No zone is fixed in this test, so the expected seconds are worked out from local noon in the
    // same process, not written as a number.
    const qint64 edited = boardEpoch.secsTo(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime));
    EXPECT_TRUE(rig.simulator().waitForOutput(QStringLiteral("clock set %1 0").arg(edited)))
        << rig.simulator().output().constData();

    nivra_system::INSTRUMENT_CONFIG expected = before;
    expected.language = QLocale::German;
    expected.country = nivra_system::countryForLanguage(QLocale::German);
    expected.languageSelected = 1;
    expected.colorScheme = nivra_system::COLOR_SCHEME_EUROPE;
    expected.phaseLabels = nivra_system::PHASE_LABELS_L123;
    // toWCharArray() writes neither a terminator nor anything behind the 13 characters of the
    // name. Without the clearing, remains of a longer old zone name would show up in the byte
    // comparison.
    std::memset(expected.timeZone, 0, sizeof expected.timeZone);
    berlin.toWCharArray(expected.timeZone);
    expected.dateFormat = nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES;
    expected.clockFormat = 1;
    expected.currency = nivra_system::CURRENCY_POUND;
    // The currency is the last setting sent, so its arrival is the sign that the whole record can
    // be compared.
    ASSERT_TRUE(QTest::qWaitFor([] { return heldConfig().currency == nivra_system::CURRENCY_POUND; }, 10000));
    nivra_system::INSTRUMENT_CONFIG stored;
    ASSERT_TRUE(storedConfig(stored));
    EXPECT_EQ(1, reinterpret_cast<const uint8_t*>(&stored)[912]);
    EXPECT_EQ(berlin, nivra_system::wideFieldText(stored.timeZone));
    EXPECT_EQ(QLocale::German, stored.language);
    EXPECT_EQ(nivra_system::COLOR_SCHEME_EUROPE, stored.colorScheme);
    EXPECT_EQ(nivra_system::PHASE_LABELS_L123, stored.phaseLabels);
    EXPECT_EQ(nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES, stored.dateFormat);
    EXPECT_EQ(1, stored.clockFormat);
    EXPECT_EQ(nivra_system::CURRENCY_POUND, stored.currency);
    // The checks above name the field that is wrong; these two cover all remaining bytes, so
    // nothing beyond the six steps' settings may have changed.
    EXPECT_EQ(QList<int>(), differingBytes(expected, stored));
    EXPECT_EQ(QList<int>(), differingBytes(expected, heldConfig()));

    // The next start follows the stored flag to the meter.
    window->requestInstrumentMode(FrontPanelManager::MODE_POWER);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_POWER; }, 10000));
    window->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_EQ(nivra_ui::MeterScreen::getInstance(), window->getCurrentView());
    EXPECT_FALSE(screen->isVisible());
}

} // namespace
