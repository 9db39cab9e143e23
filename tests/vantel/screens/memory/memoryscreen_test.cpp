// The memory screen above a recording host: its soft keys by page, the
// start page the two flags choose, refusals while a session waits, the
// tools (factory reset, copies, firmware) and the Wi-Fi key following the
// network interface with the remembered focus.
#include "formatting/datetimeformatting.h"
#include "memoryscreenfixture.h"
#include "nivra/common.h"
#include "screens/memory/memorydatetimepage.h"
#include "screens/memory/memorylicensespage.h"
#include "screens/memory/memoryscreen.h"
#include "screens/memory/memoryscreentable.h"
#include "screens/memory/memoryscreenshotlistpage.h"
#include "screens/memory/memorysessionlistpage.h"
#include "screens/memory/memoryversioninfopage.h"
#include "settingstesthelpers.h"
#include "support/acceptingmeltra.h"
#include "support/idlestovik.h"
#include "support/logcapture.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/stovikrequests.h"
#include "widgets/datetimeeditor.h"
#include "widgets/largeverticalspinbox.h"
#include "widgets/pagedtextview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

namespace {

using nivra_test::OneHourEastOfUtc;

using nivra_ui::DateTimeEditor;
using nivra_ui::InfoMessageIds;
using nivra_ui::MemoryDateTimePage;
using nivra_ui::MemoryScreen;

// Records the two requests the tests of this screen care about, factory resets and clock settings,
// and leaves the rest to the accepting base.
class ResettingMeltra : public nivra_test::AcceptingMeltra
{
public:
    bool resetToFactoryDSPandARM() override
    {
        ++resets;
        return true;
    }
    // The time is recorded before the answer is given, so an attempt answered with false is
    // counted too. The test of the failing request relies on that when it expects a second entry.
    bool setAndSynchronizeDateTime(const QDateTime& utc) override
    {
        clockSettings.append(utc);
        return clockPosted;
    }

    int resets = 0;
    QList<QDateTime> clockSettings;
    // What the next clock setting answers.
    bool clockPosted = true;
};

// Gives each USB operation its own counter, so a test sees not only that something was asked for
// but which operation a button led to.
class CountingStovik : public nivra_test::IdleStovik
{
public:
    void copyEverything() override { ++everything; }
    void copyAllScreens() override { ++screens; }
    void copyInternalData() override { ++internal; }
    void invokeFirmwareUpdate() override { ++firmware; }

    int everything = 0;
    int screens = 0;
    int internal = 0;
    int firmware = 0;
};

// Adds the USB counters and shortcuts for messages, the pending session, the clock format and the
// network state to the shared fixture, which is set up here with ResettingMeltra as the receiver
// of requests.
class MemoryScreenTest : public MemoryScreenFixture<ResettingMeltra>
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that the host is complete for everything the base does
        // with it.
        host.stovik = &stovik;
        MemoryScreenFixture::SetUp();
    }
    QString text(const char* name) const { return screen->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // The ids of the messages the host was asked to show, oldest first. Comparing the whole list
    // catches a missing message as well as one too many.
    QList<int> messages() const
    {
        QList<int> ids;
        for (const auto& message : host.execMessages)
            ids << message.id;
        return ids;
    }
    // Puts a session that is prepared but not started into the buffer. The old data is reset first
    // so nothing of an earlier session remains. No signal is sent, so the screen has to look at
    // the buffer itself when an action is asked for.
    static void setPending(const QString& name)
    {
        session::LoggingSession& active = nivra_ui::LoggingSessionBuffer::getInstance()->getData();
        active.reset();
        active.setName(name);
        active.prepareForStart();
    }
    MemoryDateTimePage* dateTimePage() const
    {
        return screen->findChild<MemoryDateTimePage*>(QStringLiteral("widgetDateTimePage"));
    }
    DateTimeEditor* dateTimeEditor() const
    {
        return screen->findChild<DateTimeEditor*>(QStringLiteral("dateTimeEditor"));
    }
    // Enter as the user presses it, on the screen the window put on top.
    void pressEnter()
    {
        // The key goes to the screen and not to a child widget, so it is the screen that decides
        // whether the page on show gets it. The tests use this to see that Enter on another page
        // does not reach the date and time page.
        screen->enableKeyInput();
        QTest::keyClick(screen, Qt::Key_Enter);
    }
    void setClockFormat(int clockFormat)
    {
        // Only changes the buffer and sends no signal, so a new format is seen at the next showing
        // of a page that reads it.
        nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        config.clockFormat = clockFormat;
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
    }
    void setWlan(int eventType)
    {
        // The state is written into the buffer in place and then announced. The order matters
        // because the signal carries a message id only, and the handler has to find the new state
        // in the buffer.
        nivra_ui::NetworkInterfaceBuffer* buffer = nivra_ui::NetworkInterfaceBuffer::getInstance();
        buffer->getData().eventType = eventType;
        emit buffer->updated(ipc::IPC_MSG_NONE);
    }

    CountingStovik stovik;
};

TEST_F(MemoryScreenTest, SoftKeysLeadThroughTheMenuPages)
{
    screen->showInitialPage();
    EXPECT_EQ(MemoryScreen::PAGE_MEMORY, screen->getPage());
    EXPECT_EQ(QStringLiteral("Memory/Settings"), text("labelTitle"));
    // softKeys() gives the texts of F1 to F4 in order. An empty string is a key without a
    // function, here F3.
    EXPECT_EQ(QStringList({"Logging\nSessions", "Screen\nCaptures", "", "Instrument\nSettings"}), softKeys());

    // Without stored sessions only "Back" is offered; with them the rest.
    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_LOGGING_SESSIONS, screen->getPage());
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
    EXPECT_FALSE(button("buttonF1")->isEnabled());
    // One directory below the session directory is enough to count as a stored session. The page
    // is then shown again, since the keys are chosen from what is found at the showing.
    ASSERT_TRUE(QDir().mkpath(root(nivra::Common::SESSION_DIR) + QStringLiteral("ES.001")));
    screen->showPage(MemoryScreen::PAGE_LOGGING_SESSIONS);
    EXPECT_EQ(QStringList({"Delete", "Delete All", "Save to\nUSB", "Back"}), softKeys());
    press("buttonF4");
    EXPECT_EQ(MemoryScreen::PAGE_MEMORY, screen->getPage());

    press("buttonF4");
    EXPECT_EQ(QStringList({"Tools", "Info", "", "Back"}), softKeys());
    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_TOOLS, screen->getPage());
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
    button("buttonInstrumentInformation")->click();
    EXPECT_EQ(MemoryScreen::PAGE_VERSIONS, screen->getPage());
    EXPECT_EQ(QStringList({"", "Licenses", "", "Back"}), softKeys());
    press("buttonF2");
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
    // Two steps back, from the licences to the versions and from there to the tools. Back on the
    // versions page leads to the tools, where this path came from.
    press("buttonF4");
    press("buttonF4");
    EXPECT_EQ(MemoryScreen::PAGE_TOOLS, screen->getPage());

    // Codes without a page only refresh.
    screen->showPage(MemoryScreen::ACTION_NOTHING);
    // Neither ACTION_NOTHING nor 99 names a page, so the tools page has to stay with its keys as
    // they were.
    screen->showPage(99);
    EXPECT_EQ(MemoryScreen::PAGE_TOOLS, screen->getPage());
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
}

TEST_F(MemoryScreenTest, VersionsAndLicencesTakeTheirPlaceholders)
{
    // Both files are written before their pages are shown. Of the four lines, the name and the
    // date appear as they are, "V_1.4" appears as "1.4", and the last line is not shown at all.
    root.writeFile(QStringLiteral("/var/lib/nivra/versions/vantel.info"), "vantel\nV_1.4\n2026-12-01\nabc\n");
    root.writeFile(nivra_ui::MemoryLicensesPage::LICENSES_FILE, "GPL\n");

    screen->showInitialPage();
    screen->showVersions();
    auto* versions = screen->findChild<nivra_ui::MemoryVersionInfoPage*>(QStringLiteral("widgetFwVersions"));
    ASSERT_NE(nullptr, versions);
    EXPECT_TRUE(versions->isVisibleTo(screen));
    EXPECT_EQ(QStringLiteral("Firmware"), text("labelMainVersionTitle"));
    // The cells are collected as the frame's child labels and compared as one list, so an
    // additional cell or a different order fails as well.
    QStringList cells;
    for (QLabel* label : versions->findChild<QWidget*>(QStringLiteral("frameVersions"))->findChildren<QLabel*>())
        cells << label->text();
    EXPECT_EQ(QStringList({"vantel", "1.4", "2026-12-01"}), cells);

    press("buttonF2");
    EXPECT_EQ(MemoryScreen::PAGE_LICENSES, screen->getPage());
    auto* licensesPage = screen->findChild<nivra_ui::MemoryLicensesPage*>(QStringLiteral("widgetLicenses"));
    ASSERT_NE(nullptr, licensesPage);
    EXPECT_EQ(QStringLiteral("GPL\n"), licensesPage->findChild<nivra_ui::PagedTextView*>()->toPlainText());
    press("buttonF4");
    EXPECT_EQ(MemoryScreen::PAGE_VERSIONS, screen->getPage());
}

TEST_F(MemoryScreenTest, TheFlagsChooseTheStartPage)
{
    // Calibration asked for once: the next plain opening is the overview.
    screen->setTouchCalibrationPage(true);
    // Showing the initial page uses the calibration flag up: the first call opens the calibration,
    // the second the overview. The flag of the settings sequence behaves differently and stays set
    // until the sequence is left.
    screen->showInitialPage();
    EXPECT_EQ(MemoryScreen::PAGE_TOUCH_CALIBRATION, screen->getPage());
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());
    screen->showInitialPage();
    EXPECT_EQ(MemoryScreen::PAGE_MEMORY, screen->getPage());

    screen->setSettingsSequence(true);
    screen->showInitialPage();
    EXPECT_EQ(MemoryScreen::PAGE_LANGUAGE, screen->getPage());
    EXPECT_EQ(QStringLiteral("Wizard"), text("labelTitle"));
    EXPECT_EQ(QStringLiteral("1/6"), text("labelMidTitle"));
    // Accepting a setting moves the sequence one step on, which the counter in the title shows as
    // 2/6.
    screen->settingAccepted();
    EXPECT_EQ(QStringLiteral("2/6"), text("labelMidTitle"));
    // Leaving the sequence goes back to the meter.
    press("buttonF2");
    EXPECT_FALSE(screen->isSettingsSequence());
    EXPECT_EQ(QList<nivra_ui::ViewHost::MODE>({nivra_ui::ViewHost::MODE_METER}), host.requestedModes);
    // The same page opened without the flag carries the ordinary title and no step count, so both
    // come from the flag and not from the page.
    screen->showPage(MemoryScreen::PAGE_LANGUAGE);
    EXPECT_EQ(QStringLiteral("Memory/Settings"), text("labelTitle"));
    EXPECT_TRUE(text("labelMidTitle").isEmpty());
}

TEST_F(MemoryScreenTest, TheSettingsSequenceOffersItsStepsKeys)
{
    screen->setSettingsSequence(true);
    // The first six rows are the steps in their order; the last two are pages outside the
    // sequence, opened while its flag is set. The F3 texts name what the key would switch to, such
    // as "12 Hours" on the date format page.
    const struct
    {
        int page;
        QStringList keys;
        int previous; // the page F1 leads to, -1 for none
    } steps[] = {
        {MemoryScreen::PAGE_LANGUAGE, {"", "Cancel", "", "Next"}, -1},
        {MemoryScreen::PAGE_PHASE_COLORS, {"Previous", "Cancel", "L1-L2-L3", "Next"}, MemoryScreen::PAGE_LANGUAGE},
        {MemoryScreen::PAGE_TIME_ZONE, {"Previous", "Cancel", "", "Next"}, MemoryScreen::PAGE_PHASE_COLORS},
        {MemoryScreen::PAGE_DATE_FORMAT, {"Previous", "Cancel", "12 Hours", "Next"}, MemoryScreen::PAGE_TIME_ZONE},
        {MemoryScreen::PAGE_DATE_TIME, {"Previous", "Cancel", "", "Next"}, MemoryScreen::PAGE_DATE_FORMAT},
        {MemoryScreen::PAGE_CURRENCY, {"Previous", "Cancel", "", "Finish"}, MemoryScreen::PAGE_DATE_TIME},
        {MemoryScreen::PAGE_INFO, {"Cancel", "", "", ""}, MemoryScreen::PAGE_INSTRUMENT_SETTINGS},
        {MemoryScreen::PAGE_INSTRUMENT_SETTINGS, {"", "", "", ""}, -1},
    };
    for (const auto& step : steps) {
        // Each page is opened directly, so a row does not depend on where F1 led in the row
        // before.
        screen->showPage(step.page);
        EXPECT_EQ(step.keys, softKeys()) << step.page;
        if (step.previous < 0)
            continue;
        press("buttonF1");
        EXPECT_EQ(step.previous, screen->getPage()) << step.page;
    }
    // None of the F1 keys pressed above may have left the sequence, so the host has not been asked
    // for another mode yet. Only the Finish below does that.
    EXPECT_TRUE(host.requestedModes.isEmpty());
    // Finish on the last step ends the sequence at the meter.
    screen->showPage(MemoryScreen::PAGE_CURRENCY);
    press("buttonF4");
    EXPECT_FALSE(screen->isSettingsSequence());
    EXPECT_EQ(QList<nivra_ui::ViewHost::MODE>({nivra_ui::ViewHost::MODE_METER}), host.requestedModes);
}

TEST_F(MemoryScreenTest, TheSettingsPageFollowsTheConfigurationAndOpensEachSettingsPage)
{
    screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    screen->show();
    // Both rows carry "kr" as the custom symbol. The dollar row must still show "$", which proves
    // that the currency field decides and that a filled custom symbol alone does nothing.
    const struct
    {
        nivra_system::CURRENCY_SYMBOL currency;
        const wchar_t* symbol;
        const char* shown;
    } currencies[] = {{nivra_system::CURRENCY_DOLLAR, L"kr", "$"}, {nivra_system::CURRENCY_CUSTOM, L"kr", "kr"}};
    for (const auto& c : currencies) {
        nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        config.language = QLocale::German;
        config.colorScheme = nivra_system::COLOR_SCHEME_EUROPE;
        config.dateFormat = nivra_system::DATE_FORMAT_DD_MM_YYYY_DOTS;
        config.clockFormat = 1;
        config.currency = c.currency;
        // The limit of 4 holds "kr" with its terminating null and fills the remaining place with
        // nulls too.
        wcsncpy(config.customCurrencySymbol, c.symbol, 4);
        wcsncpy(config.timeZone, L"Europe/Berlin", 64);
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
        emit nivra_ui::InstrumentConfigBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);
        EXPECT_EQ(QStringLiteral("Deutsch"), button("valueButtonLanguage")->text());
        // Only the name in brackets is text. The letters and colours are drawn as the button's
        // icon, and the leading space keeps the two apart.
        EXPECT_EQ(QStringLiteral(" (Europe)"), button("valueButtonPhaseLabels")->text());
        EXPECT_EQ(QStringLiteral("Europe/Berlin"), button("valueButtonTimeZone")->text());
        // Date format and clock format share one button: the dotted pattern comes from dateFormat
        // and "12 Hours" from clockFormat 1.
        EXPECT_EQ(QStringLiteral("DD.MM.YYYY, 12 Hours"), button("valueButtonDateFormat")->text());
        EXPECT_FALSE(button("valueButtonSetDateTime")->text().isEmpty());
        EXPECT_EQ(QString::fromUtf8(c.shown), button("valueButtonCurrency")->text()) << c.shown;
    }
    EXPECT_EQ(QStringLiteral("Locked"), button("valueButtonLockPassword")->text());
    // isHidden tells whether the button itself was hidden, whatever its parents do. It has its
    // text although the user cannot see it.
    EXPECT_TRUE(button("valueButtonLockPassword")->isHidden());
    EXPECT_EQ(QStringList({"Tools", "Info", "", "Back"}), softKeys());

    // The language button opens the language page, with the configured
    // language current; its Cancel comes back here.
    button("valueButtonLanguage")->click();
    EXPECT_EQ(MemoryScreen::PAGE_LANGUAGE, screen->getPage());
    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listLanguages"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(QStringLiteral("Deutsch"), list->currentItem()->text());
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());
    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
    // Enter on a language takes it and comes back as well.
    button("valueButtonLanguage")->click();
    // Enter goes straight to the list here and not through pressEnter(), because choosing a
    // language is the list's own key handling.
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
}

TEST_F(MemoryScreenTest, APendingSessionRefusesClockPagesAndTheFactoryReset)
{
    screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    setPending(QStringLiteral("ES.001"));
    // Each refused page leaves the settings page where it is and adds one message, so the two
    // codes account for the first two of the three messages expected below.
    for (int code : {int(MemoryScreen::PAGE_TIME_ZONE), int(MemoryScreen::PAGE_DATE_TIME)}) {
        screen->showPage(code);
        EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage()) << code;
    }
    screen->showPage(MemoryScreen::PAGE_TOOLS);
    // The host would say yes to a question, so a refused reset cannot pass merely because a
    // question was answered with no.
    host.messageAnswer = true;
    screen->resetToFactoryDefaults();
    EXPECT_EQ(QList<int>({InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION,
                          InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION,
                          InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION}),
              messages());
    EXPECT_EQ(0, meltra.resets);
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());

    // Without it the reset asks, and only an accepted one is sent.
    nivra_ui::LoggingSessionBuffer::getInstance()->getData().reset();
    // Cleared so that the second list holds only the questions of the two resets that follow, one
    // declined and one accepted.
    host.execMessages.clear();
    host.messageAnswer = false;
    screen->resetToFactoryDefaults();
    EXPECT_EQ(0, meltra.resets);
    EXPECT_EQ(MemoryScreen::PAGE_TOOLS, screen->getPage());
    host.messageAnswer = true;
    // Of the two questions only this one is accepted, which gives one reset. It also moves on to
    // the settings page, whereas the declined one stayed on the tools page.
    screen->resetToFactoryDefaults();
    EXPECT_EQ(QList<int>({InfoMessageIds::MESSAGE_RESET_TO_FACTORY_DEFAULTS,
                          InfoMessageIds::MESSAGE_RESET_TO_FACTORY_DEFAULTS}),
              messages());
    EXPECT_EQ(1, meltra.resets);
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
}

TEST_F(MemoryScreenTest, EnterOnTheDateTimePageSendsOnlyAnEditedTimeInUtc)
{
    // Has to live to the end of the test, since the local times below depend on it. With local
    // time one hour ahead, a time sent without conversion to UTC would be off by an hour and
    // noticed.
    const OneHourEastOfUtc zone;
    screen->show();
    screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    button("valueButtonSetDateTime")->click();
    EXPECT_EQ(MemoryScreen::PAGE_DATE_TIME, screen->getPage());
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());
    ASSERT_NE(nullptr, dateTimePage());
    DateTimeEditor* editor = dateTimeEditor();
    // The fixed now, 10:00:00.4 UTC, in local time and whole minutes.
    EXPECT_EQ(QDateTime(QDate(2024, 3, 5), QTime(11, 0), Qt::LocalTime), editor->getDateTime());

    // Untouched, it would only set the clock back to the minute.
    pressEnter();
    // Enter still closes the page as usual; only the request is left out, because sending the
    // whole minute would lose the 0.4 seconds of the running clock.
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
    EXPECT_TRUE(meltra.clockSettings.isEmpty());

    button("valueButtonSetDateTime")->click();
    editor->setDateTime(QDateTime(QDate(2026, 6, 15), QTime(11, 59), Qt::LocalTime));
    // One minute after 11:59 carries into the hour and gives 12:00 local time, which is 11:00 UTC.
    // The same step also counts as the user's edit.
    editor->spinboxMinute()->incrementValue();
    pressEnter();
    ASSERT_EQ(1, meltra.clockSettings.size());
    EXPECT_EQ(QDateTime(QDate(2026, 6, 15), QTime(11, 0), Qt::UTC), meltra.clockSettings[0]);
    // Comparing two QDateTime values compares moments, so the line above would also accept 12:00
    // local time. The time spec is checked separately to make sure the value is really given in
    // UTC.
    EXPECT_EQ(Qt::UTC, meltra.clockSettings[0].timeSpec());
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());

    // An edit left with Cancel: Enter on another page is not the page's.
    button("valueButtonSetDateTime")->click();
    editor->spinboxHour()->incrementValue();
    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
    // The edited hour is still in the editor when Enter arrives on the settings page. The count
    // must stay at one, so an abandoned edit cannot be sent from elsewhere.
    pressEnter();
    EXPECT_EQ(1, meltra.clockSettings.size());

    // A request that cannot be sent is logged; the user goes on as after
    // a sent one.
    meltra.clockPosted = false;
    button("valueButtonSetDateTime")->click();
    editor->spinboxHour()->incrementValue();
    // The capture starts just before Enter, so the single error counted belongs to this request.
    nivra_test::LogCapture log;
    pressEnter();
    // Two, although the second request was refused, because the recorder notes the time before it
    // answers.
    EXPECT_EQ(2, meltra.clockSettings.size());
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Could not send an IPC request to apply date/time.")))
        << log.dump();
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
}

TEST_F(MemoryScreenTest, TheDateTimeEditorFollowsTheClockUntilTouched)
{
    screen->show();
    // The configured clock format, read each time the page shows.
    for (const auto& format : {std::make_pair(0, false), std::make_pair(1, true), std::make_pair(2, false)}) {
        setClockFormat(format.first);
        screen->showPage(MemoryScreen::PAGE_DATE_TIME);
        EXPECT_EQ(format.second, dateTimeEditor()->isTwelveHourMode()) << format.first;
        screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    }
    setClockFormat(0);
    screen->showPage(MemoryScreen::PAGE_DATE_TIME);
    MemoryDateTimePage* page = dateTimePage();
    DateTimeEditor* editor = dateTimeEditor();
    // Local times for the fixed day. There is no zone object in this test, and the expected local
    // times are the same as the UTC times given to setNow.
    const auto local = [](int hour, int minute) {
        return QDateTime(QDate(2024, 3, 5), QTime(hour, minute), Qt::LocalTime);
    };

    // The editor takes whole minutes, so 10:01:30 appears as 10:01.
    setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 1, 30), Qt::UTC));
    page->refreshDateTimeEditor();
    EXPECT_EQ(local(10, 1), editor->getDateTime());
    // From 10:01 this gives 11:01, and the editor now counts as modified. The refresh at 10:02:30
    // must therefore leave it alone, or the user's entry would be overwritten while still being
    // made.
    editor->spinboxHour()->incrementValue();
    setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 2, 30), Qt::UTC));
    page->refreshDateTimeEditor();
    EXPECT_EQ(local(11, 1), editor->getDateTime());
    // The clock line counts on meanwhile.
    auto* value = screen->findChild<QLabel*>(QStringLiteral("labelDateTimeValue"));
    const QString now = formatting::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 2, 30), Qt::UTC));
    // The label is updated over time and not by the refresh called above, so the test waits for
    // it, for 5 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->text() == now; }, 5000)) << value->text().toStdString();

    // Left and opened again, the edit is gone.
    press("buttonF1");
    screen->showPage(MemoryScreen::PAGE_DATE_TIME);
    EXPECT_EQ(local(10, 2), editor->getDateTime());
    EXPECT_FALSE(page->isEditorModified());
}

TEST_F(MemoryScreenTest, TheSettingsSequenceSendsTheDateTimeOnlyWhenEdited)
{
    screen->setSettingsSequence(true);
    screen->show();
    screen->showPage(MemoryScreen::PAGE_DATE_TIME);
    // Next on an untouched editor goes on to the currency step without a request, so merely
    // walking through the sequence does not change the clock.
    press("buttonF4");
    EXPECT_EQ(MemoryScreen::PAGE_CURRENCY, screen->getPage());
    EXPECT_TRUE(meltra.clockSettings.isEmpty());

    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_DATE_TIME, screen->getPage());
    // From 10:00 one minute down borrows from the hour and gives 9:59, the time expected in the
    // request.
    dateTimeEditor()->spinboxMinute()->decrementValue();
    press("buttonF4");
    EXPECT_EQ(MemoryScreen::PAGE_CURRENCY, screen->getPage());
    EXPECT_EQ(QList<QDateTime>({QDateTime(QDate(2024, 3, 5), QTime(9, 59), Qt::UTC)}), meltra.clockSettings);
    // Enter on the currency step is not the date and time's.
    pressEnter();
    EXPECT_EQ(1, meltra.clockSettings.size());
}

TEST_F(MemoryScreenTest, ToolsAndTheOverviewAskTheUsbService)
{
    screen->showPage(MemoryScreen::PAGE_TOOLS);
    button("buttonCopyInternalData")->click();
    button("buttonFirmwareUpdate")->click();
    EXPECT_EQ(MemoryScreen::PAGE_TOOLS, screen->getPage());
    screen->showPage(MemoryScreen::PAGE_MEMORY);
    // This button belongs to the overview page inside the screen. It has to end in copyEverything,
    // while the tools page's buttons lead to their own operations, and none of them changes the
    // page.
    screen->findChild<QPushButton*>(QStringLiteral("buttonSaveToUsb"))->click();
    EXPECT_EQ(1, stovik.internal);
    EXPECT_EQ(1, stovik.firmware);
    EXPECT_EQ(1, stovik.everything);
    EXPECT_EQ(MemoryScreen::PAGE_MEMORY, screen->getPage());
}

// The screenshot list takes its placeholder, is read again at each
// showing, and its keys reach it only while it lists files.
TEST_F(MemoryScreenTest, ScreenCapturesOfferTheirKeysWhileFilesAreListed)
{
    screen->showPage(MemoryScreen::PAGE_SCREENSHOTS);
    auto* page = screen->findChild<nivra_ui::MemoryScreenshotListPage*>(QStringLiteral("widgetScreenshots"));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());

    const QString directory = root(nivra::Common::SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(directory));
    // The file stays empty: the list needs only a file with such a name, not a picture that can be
    // read.
    QFile file(directory + QStringLiteral("screenshot-2026-01-02_030405.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    screen->showPage(MemoryScreen::PAGE_SCREENSHOTS);
    EXPECT_EQ(QStringList({"Delete", "Delete All", "Save All\nto USB", "Back"}), softKeys());
    // Saving goes to the USB service at once, before any message is answered; only the deletion
    // below asks first.
    press("buttonF3");
    EXPECT_EQ(1, stovik.screens);

    host.messageAnswer = true;
    press("buttonF1");
    EXPECT_EQ(QList<int>({InfoMessageIds::MESSAGE_DELETE_SELECTED_SCREENSHOT}), messages());
    EXPECT_EQ(2, host.lockRequests.size());
    EXPECT_TRUE(QDir(directory).isEmpty());
    EXPECT_EQ(MemoryScreen::PAGE_SCREENSHOTS, screen->getPage());
    // The last file is gone, so the keys that work on files disappear with it although the page
    // was not opened again.
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
}

TEST_F(MemoryScreenTest, WifiKeyFollowsTheInterfaceAndGetsTheFocusBackOnce)
{
    // No interface reported yet: no key.
    EXPECT_TRUE(button("buttonWlanConfiguration")->isHidden());
    screen->show();
    screen->activateWindow();
    // The checks below use focusWidget(), which reports a widget only while its window is active,
    // so the test waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen));
    setWlan(ipc::NetworkInterfaceStatus::INTERFACE_AVAILABLE);
    EXPECT_FALSE(button("buttonWlanConfiguration")->isHidden());

    screen->showPage(MemoryScreen::PAGE_TOOLS);
    // The focus is on the Wi-Fi key when its page opens, and coming back to the tools has to put
    // it there again and not on the first button.
    button("buttonWlanConfiguration")->setFocus();
    screen->wlanConfiguration();
    EXPECT_EQ(MemoryScreen::PAGE_WLAN, screen->getPage());
    screen->showPage(MemoryScreen::PAGE_TOOLS);
    EXPECT_EQ(button("buttonWlanConfiguration"), QApplication::focusWidget());

    setWlan(ipc::NetworkInterfaceStatus::INTERFACE_REMOVED);
    EXPECT_TRUE(button("buttonWlanConfiguration")->isHidden());
    // A hidden button cannot keep the focus, so it goes to the copy button. The screen remembers
    // that the Wi-Fi key had it and gives it back when the interface returns.
    EXPECT_EQ(button("buttonCopyInternalData"), QApplication::focusWidget());
    setWlan(ipc::NetworkInterfaceStatus::CLIENT_CONNECTED);
    EXPECT_EQ(button("buttonWlanConfiguration"), QApplication::focusWidget());
    // Once: a later return leaves the focus where the user put it.
    button("buttonFirmwareUpdate")->setFocus();
    // The state changes again while the Wi-Fi key is visible, but the remembered focus was used up
    // by the return before, so the firmware button keeps it.
    setWlan(ipc::NetworkInterfaceStatus::INTERFACE_ACTIVE);
    EXPECT_EQ(button("buttonFirmwareUpdate"), QApplication::focusWidget());
    screen->hide();
}

// The memory screen's table as a whole: every page has its row, every key
// leads to a page or an action, no page offers two keys on one F key, the
// keys reach every page from the overview and from the pages the tools'
// buttons open (all but the saved set-ups' draft) and every page has a way
// back, and the settings sequence's steps follow one another through their
// Previous keys.
TEST(MemoryScreenTable, EveryKeyLeadsIntoTheTableAndTheStepsFollowOneAnother)
{
    using T = nivra_ui::MemoryScreenTable;
    // Every page is checked in all eight combinations of sequence, listed files and custom
    // currency, because each of them can change which keys are offered.
    for (const bool sequence : {false, true}) {
        for (int page = 0; page < T::PAGE_COUNT; ++page) {
            ASSERT_NE(nullptr, T::page(page)) << "page " << page;
            for (const bool listed : {false, true}) {
                for (const bool custom : {false, true}) {
                    T::KeyState state;
                    state.page = page;
                    state.sequence = sequence;
                    state.listed = listed;
                    state.customCurrency = custom;
                    std::set<int> indexes;
                    for (const T::SoftKey* key : T::softKeys(state)) {
                        // insert().second is false when the index is already in the set, so a
                        // second key on the same F key is noticed.
                        EXPECT_TRUE(indexes.insert(key->index).second)
                            << "page " << page << " has two keys on F" << key->index + 1;
                        EXPECT_TRUE(key->action >= 0 && key->action <= T::ACTION_CANCEL_CALIBRATION);
                    }
                }
            }
        }
    }

    // The soft keys alone do not lead to the versions, Wi-Fi and calibration pages, as these open
    // from buttons on the tools page. They are therefore given as starting points beside the
    // overview.
    std::set<int> reached = {T::PAGE_MEMORY, T::PAGE_VERSIONS, T::PAGE_WLAN, T::PAGE_TOUCH_CALIBRATION};
    // Pages still to be looked at. A page is added only when it is new in reached, so each is
    // visited once and the loop ends even though the keys lead in circles.
    std::vector<int> next(reached.begin(), reached.end());
    while (!next.empty()) {
        T::KeyState state;
        state.page = next.back();
        // With entries listed, the pages with lists offer all their keys, so pages that open only
        // from such keys are found too.
        state.listed = true;
        next.pop_back();
        bool back = state.page == T::PAGE_MEMORY;
        for (const T::SoftKey* key : T::softKeys(state)) {
            // Pages are numbered below PAGE_COUNT and actions from there on. A way back is a key
            // to a different page, or one of the two cancel actions, which leave their page
            // without naming a target.
            back = back || (key->action < T::PAGE_COUNT && key->action != state.page) ||
                   key->action == T::ACTION_CANCEL_TIME_ZONE || key->action == T::ACTION_CANCEL_CALIBRATION;
            if (key->action < T::PAGE_COUNT && reached.insert(key->action).second)
                next.push_back(key->action);
        }
        // The settings page opens most of its pages through its buttons and not through soft keys,
        // so their targets are followed as well, but only when that page is the one being visited.
        for (int setting = 0; setting < T::SETTING_COUNT; ++setting)
            if (state.page == T::PAGE_INSTRUMENT_SETTINGS && T::setting(setting).page < T::PAGE_COUNT &&
                reached.insert(T::setting(setting).page).second)
                next.push_back(T::setting(setting).page);
        EXPECT_TRUE(back) << "page " << state.page << " has no way back";
    }
    for (int page = 0; page < T::PAGE_COUNT; ++page) {
        if (page != T::PAGE_SAVED_SETUPS) {
            EXPECT_TRUE(reached.count(page)) << "page " << page << " is not reached";
        }
    }

    ASSERT_EQ(6, T::stepCount());
    // Steps are counted from 1, as in the "1/6" of the title, and a number past the last step
    // gives -1 and no page.
    EXPECT_EQ(T::PAGE_LANGUAGE, T::pageOfStep(1));
    EXPECT_EQ(-1, T::pageOfStep(T::stepCount() + 1));
    // Starts at 2, because the first step has no Previous key. Index 0 is F1, the key that carries
    // it in the sequence.
    for (int step = 2; step <= T::stepCount(); ++step) {
        T::KeyState state;
        state.page = T::pageOfStep(step);
        state.sequence = true;
        bool previous = false;
        for (const T::SoftKey* key : T::softKeys(state))
            if (key->index == 0)
                previous = key->action == T::pageOfStep(step - 1) ||
                           key->action == T::ACTION_WIZARD_PREVIOUS_TIME_ZONE;
        // Either the key names the page of the step before directly, or it is the time zone
        // action, which goes back without naming a page. Without any key on F1, previous stays
        // false and the step fails.
        EXPECT_TRUE(previous) << "step " << step << " does not lead back to its previous step";
    }
}

} // namespace
