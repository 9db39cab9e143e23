// The logger setup's option pages on their own: the memory estimate and the
// longer averaging interval the duration page proposes, days and hours of
// the custom duration, the recommended averaging interval, the demand
// list, and the start and end checks with a start that follows the clock.
#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "keyboard/numerickeyboard.h"
#include "screens/loggersetup/sessioncustomdurationpage.h"
#include "screens/loggersetup/sessiondatetimepage.h"
#include "screens/loggersetup/sessiondemandintervalpage.h"
#include "screens/loggersetup/sessiondurationpage.h"
#include "screens/loggersetup/sessionsetuphost.h"
#include "screens/loggersetup/sessiontrendintervalpage.h"
#include "session/filedatastorage.h"
#include "support/sessionpagefixture.h"
#include "views/infomessageids.h"
#include "widgets/datetimeeditor.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using nivra_ui::InfoMessageIds;
using session::SessionTiming;

// Stands in for the setup screen behind a page: page requests are listed and soft key refreshes
// counted, while acceptEdits() does nothing and setupScreen() answers null. Pages tested with it
// thus run without a real setup screen around them.
class RecordingSetupHost : public nivra_ui::SessionSetupHost
{
public:
    void openOptionPage(OptionPage page) override { opened << page; }
    void acceptEdits() override { }
    QWidget* setupScreen() override { return nullptr; }
    void refreshSoftKeys() override { ++softKeyRefreshes; }

    QList<OptionPage> opened;
    int softKeyRefreshes = 0;
};

class SessionOptionPagesTest : public nivra_test::SessionPageTest
{
protected:
    // Looks a widget up by its object name, so the names in the tests must match those the pages
    // give their children. The check is EXPECT because a fatal gtest assertion cannot stand in a
    // function that returns a value; a missing widget is reported by name and null is returned.
    template <class T> static T* child(QWidget* page, const char* name)
    {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, widget) << name;
        return widget;
    }
    static QString labelText(QWidget* page, const char* name) { return child<QLabel>(page, name)->text(); }
    // The key goes straight to the named list and not to whatever has the focus, so the result
    // does not depend on the window system activating the page.
    static void pressEnterOn(QWidget* page, const char* list)
    {
        QTest::keyClick(child<QWidget>(page, list), Qt::Key_Return);
    }
    // Makes the space the pages see as available exactly `bytes`: the
    // storage keeps a reserve for the log files from what the partition
    // reports.
    void setAvailableBytes(size_t bytes)
    {
        // The reserve is measured, not assumed: a known amount is reported first, and what the
        // storage holds back from it is added to the wanted bytes in a second round. With a
        // reserve of 1000, asking for 500 would report 1500.
        const size_t reported = size_t(100000000000ULL);
        room.set(std::to_string(reported).c_str());
        size_t used = 0;
        size_t available = 0;
        ASSERT_TRUE(session::FileDataStorage::getStorageInfo(used, available));
        const size_t reserve = reported - available;
        room.set(std::to_string(bytes + reserve).c_str());
        ASSERT_TRUE(session::FileDataStorage::getStorageInfo(used, available));
        // Proves that the reserve was the same for both amounts. A fatal failure here leaves this
        // helper alone; a test that must not go on without the room wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(bytes, available);
    }

    // The variable that stands for the partition's free bytes. As a member it lasts for the whole
    // test, and setAvailableBytes() may rewrite it as often as a test needs.
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES"};
};

// --- Duration --------------------------------------------------------------

TEST_F(SessionOptionPagesTest, ADurationThatJustDoesNotFitIsTakenOnlyWithTheConfirmedLongerInterval)
{
    nivra_ui::SessionDurationPage page(host);
    page.show();
    // A day of one-second averages, 86400 of them, with demand every 300 s. The short interval
    // leaves the page something longer to propose.
    page.setTiming(SessionTiming(session::DURATION_OPTION_1_DAY, 1, 300, 0), 1, 300);
    const size_t required = session::FileDataStorage::getRequiredSpace(86400, 1, 300);
    // The expected proposal comes from the session function for the same day and demand interval,
    // so the test holds no number of its own. The EXPECT_GT further down makes sure it really is
    // longer than the 1 s set here.
    const int proposal = session::getTrendIntervalForDuration(86400, 300);
    // The spy counts over the whole test: one acceptance after the first Enter, still one after
    // the declined question, two after the confirmed one.
    QSignalSpy accepted(&page, &nivra_ui::SessionDurationPage::durationAccepted);

    // One byte more than needed fits without a question.
    setAvailableBytes(required + 1);
    pressEnterOn(&page, "listDurations");
    EXPECT_EQ(1, accepted.count());
    EXPECT_TRUE(host.execMessages.isEmpty());

    // Exactly the required bytes do not: declined, nothing changes.
    setAvailableBytes(required);
    // The host answers the page's question with this value, so the decline has to be set before
    // Enter is pressed.
    host.messageAnswer = false;
    pressEnterOn(&page, "listDurations");
    ASSERT_EQ(1, host.execMessages.size());
    EXPECT_EQ(int(InfoMessageIds::MESSAGE_SESSION_CONFIG_SELECTED_DURATION_TOO_LONG), host.execMessages[0].id);
    // The message names the duration, the interval now set and the proposed one, in this order and
    // in the texts the formatting functions give.
    EXPECT_EQ((QStringList{formatting::formatSessionDuration(session::DURATION_OPTION_1_DAY, 1, 300, 86400),
                           formatting::formatInterval(1, false), formatting::formatInterval(proposal, false)}),
              host.execMessages[0].arguments);
    EXPECT_EQ(1, accepted.count());
    EXPECT_EQ(1, page.getTrendInterval());

    // Confirmed: the proposal, and one acceptance.
    host.messageAnswer = true;
    pressEnterOn(&page, "listDurations");
    EXPECT_GT(proposal, 1);
    EXPECT_EQ(proposal, page.getTrendInterval());
    EXPECT_EQ(2, accepted.count());
}

TEST_F(SessionOptionPagesTest, TheListShowsTheTimingsOptionAndTheCustomDurationItCarries)
{
    nivra_ui::SessionDurationPage page(host);
    auto* list = child<nivra_ui::SelectionList>(&page, "listDurations");
    // The row numbers below rest on this list: row 0 is "No end" and row 1 the custom duration.
    ASSERT_EQ(9, list->count());

    // Four weeks is not on the list: "No end" stands in.
    page.setTiming(SessionTiming(session::DURATION_OPTION_4_WEEKS, 60, 300, 0), 60, 300);
    EXPECT_EQ(0, list->currentRow());
    EXPECT_EQ(int(session::DURATION_OPTION_NO_END), page.getTiming().getDurationOption());
    EXPECT_FALSE(page.isCustomDurationSelected());

    // The custom option carries its length as the fourth value, here 7200 s or two hours, and the
    // text of row 1 is built from it.
    page.setTiming(SessionTiming(session::DURATION_OPTION_CUSTOM, 60, 300, 7200), 60, 300);
    EXPECT_EQ(1, list->currentRow());
    EXPECT_TRUE(page.isCustomDurationSelected());
    EXPECT_EQ(7200, page.getCustomDuration());
    EXPECT_EQ(formatting::formatSessionDuration(session::DURATION_OPTION_CUSTOM, 60, 300, 7200), list->item(1)->text());

    // The custom page's result selects the custom row, whatever was shown.
    page.setTiming(SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0), 60, 300);
    // One hour was selected just before, so the custom row can come from this call alone. The
    // 259200 s must also arrive in the timing the page hands out, not just in the row.
    page.setCustomDuration(3 * 86400);
    EXPECT_TRUE(page.isCustomDurationSelected());
    EXPECT_EQ(3 * 86400, page.getTiming().getPlannedDuration());
}

TEST_F(SessionOptionPagesTest, TheEstimateSharesTheFreeSpaceAndTheEndFollowsTheFixedStart)
{
    nivra_ui::SessionDurationPage page(host);
    page.show();
    const size_t required = session::FileDataStorage::getRequiredSpace(3600, 60, 300);

    // Free space for the hour and as much again as is used: what stays
    // free is half of everything.
    size_t used = 0;
    size_t available = 0;
    ASSERT_TRUE(session::FileDataStorage::getStorageInfo(used, available));
    // With U used and R required, U + 2R is available and 2U + 2R is everything. After the session
    // U + R stays free, which is half. For U = 100 and R = 50 that is 150 of 300, so the result
    // holds whatever the storage already uses.
    setAvailableBytes(used + 2 * required);
    page.setTiming(SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0), 60, 300);
    page.updateDurationDetails();
    EXPECT_EQ(QStringLiteral("50% available"), labelText(&page, "labelMemoryAvailableValue"));
    // No start has been given yet, so the start's value and the end's title stay hidden.
    EXPECT_TRUE(child<QLabel>(&page, "labelStartValue")->isHidden());
    EXPECT_TRUE(child<QLabel>(&page, "labelEndTitle")->isHidden());

    // Not enough: nothing stays free.
    setAvailableBytes(required / 2);
    // Half of the required bytes would leave less than nothing; the label has to stop at 0%. The
    // page is told to update because changing the variable alone does not notify it.
    page.updateDurationDetails();
    EXPECT_EQ(QStringLiteral("0% available"), labelText(&page, "labelMemoryAvailableValue"));

    // A fixed start tomorrow at 10:00: the end is an hour later, whatever
    // the stored end says.
    setAvailableBytes(3 * required);
    // Built from the test's clock, so the start lies ahead of now on whatever day the test runs.
    const QDateTime start(now().date().addDays(1), QTime(10, 0), Qt::UTC);
    // In both pairs the first value says whether the time is fixed. The end is passed as not fixed
    // and with an invalid date, so the 11:00 shown can come only from the start plus the selected
    // hour.
    page.setStartAndEnd(qMakePair(true, start), qMakePair(false, QDateTime()));
    EXPECT_FALSE(child<QLabel>(&page, "labelEndValue")->isHidden());
    EXPECT_EQ(formatting::formatDateTimeShort(start), labelText(&page, "labelStartValue"));
    EXPECT_EQ(formatting::formatDateTimeShort(start.addSecs(3600)), labelText(&page, "labelEndValue"));
}

// --- Custom duration --------------------------------------------------------

TEST_F(SessionOptionPagesTest, ACustomDurationShowsInDaysOnlyFromThreeWholeDays)
{
    nivra_ui::SessionCustomDurationPage page;
    auto* keypad = child<nivra_ui::NumericKeyboard>(&page, "widgetNumericKeyboard");
    // Ten days fit, so none of the durations below, three days and an hour at the longest, is held
    // back by the memory. Without this room a duration could be shown in hours for the wrong
    // reason.
    ASSERT_NO_FATAL_FAILURE(setAvailableBytes(session::FileDataStorage::getRequiredSpace(10 * 86400, 60, 300)));
    const struct
    {
        // The duration in seconds, the unit expected and the number expected on the keypad. 262800
        // s are 73 hours, three days and one hour: days would lose the hour, so hours are kept.
        int seconds;
        bool days;
        int value;
    } cases[] = {
        {172800, false, 48}, // two days read as hours
        {259200, true, 3},
        {262800, false, 73}, // not a whole number of days
        {7200, false, 2},
    };
    for (const auto& c : cases) {
        page.setDuration(c.seconds, 60, 300);
        EXPECT_EQ(c.days, page.isDaysMode()) << c.seconds;
        EXPECT_EQ(c.value, keypad->getIntValue()) << c.seconds;
        EXPECT_EQ(c.days, child<QToolButton>(&page, "buttonDays")->isChecked()) << c.seconds;
        EXPECT_EQ(!c.days, child<QToolButton>(&page, "buttonHours")->isChecked()) << c.seconds;
        // Reading the duration back must give the same seconds in either unit, so choosing the
        // unit loses nothing.
        EXPECT_EQ(c.seconds, page.getDuration()) << c.seconds;
    }
    // Kept in 64 bits because the maximum grows with the free space; the cast in the next line is
    // fine for the roughly ten days set above.
    const qint64 maximum = session::getMaxDurationForIntervals(60, 300);
    EXPECT_EQ(formatting::formatHours(int(maximum)), labelText(&page, "labelMaxDurationValue"));
    // More than the maximum is not taken.
    keypad->lineEdit()->setText(QString::number(maximum / 3600 + 1));
    EXPECT_FALSE(page.hasAcceptableInput());

    // Memory for longer than a number of seconds holds still takes a
    // custom duration.
    setAvailableBytes(size_t(1) << 50);
    // Half-hour averages without demand records take little space, so the room lasts for more
    // seconds than an int can count. An overflow would show up as a refused duration or as a
    // maximum of 0 hours.
    page.setDuration(172800, 1800, 0);
    EXPECT_TRUE(page.hasAcceptableInput());
    EXPECT_NE(formatting::formatHours(0), labelText(&page, "labelMaxDurationValue"));
}

TEST_F(SessionOptionPagesTest, SwitchingTheUnitConvertsTheValueAndLessThanADayStaysInHours)
{
    nivra_ui::SessionCustomDurationPage page;
    auto* keypad = child<nivra_ui::NumericKeyboard>(&page, "widgetNumericKeyboard");

    // 47 hours hold one whole day. Going to days drops the other 23 hours for good, which is why
    // going back gives 24 and not 47.
    page.setDuration(47 * 3600, 60, 300);
    page.onDaysClicked();
    EXPECT_TRUE(page.isDaysMode());
    EXPECT_EQ(1, keypad->getIntValue());
    EXPECT_EQ(86400, page.getDuration());
    // The next digit typed replaces the converted number instead of being appended to it.
    EXPECT_TRUE(keypad->isClearOnNextKey());

    page.onHoursClicked();
    EXPECT_EQ(24, keypad->getIntValue());
    page.onHoursClicked(); // already hours: nothing changes
    EXPECT_EQ(24, keypad->getIntValue());
    EXPECT_FALSE(page.isDaysMode());

    // 23 hours are 0 days, which the keypad does not take.
    page.setDuration(23 * 3600, 60, 300);
    QSignalSpy accepted(&page, &nivra_ui::SessionCustomDurationPage::customDurationAccepted);
    page.onDaysClicked();
    EXPECT_EQ(0, keypad->getIntValue());
    EXPECT_FALSE(page.hasAcceptableInput());
    // Enter is sent to the keypad's own edit field, where the user's key would arrive; the refused
    // value must stop it before the page reports an acceptance.
    QTest::keyClick(keypad->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(0, accepted.count());

    // With less than a day of free space three whole days still show in
    // hours, and Days leaves the switch where it is.
    setAvailableBytes(session::FileDataStorage::getRequiredSpace(12 * 3600, 60, 300));
    // Three whole days would show in days if the room allowed it, as the case of 259200 s in the
    // test above shows. The room is cut first so that this call meets the smaller limit.
    page.setDuration(3 * 86400, 60, 300);
    EXPECT_FALSE(page.isDaysMode());
    page.onDaysClicked();
    EXPECT_FALSE(page.isDaysMode());
    EXPECT_TRUE(child<QToolButton>(&page, "buttonHours")->isChecked());
    EXPECT_FALSE(page.hasAcceptableInput()); // 72 hours do not fit
}

// --- Averaging interval -----------------------------------------------------

TEST_F(SessionOptionPagesTest, TheIntervalRecommendedForThePlannedDurationIsMarked)
{
    const struct
    {
        SessionTiming timing;
        int marked; // row, or -1
    } cases[] = {
        {SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0), 0},
        {SessionTiming(session::DURATION_OPTION_1_WEEK, 60, 300, 0), 4},
        {SessionTiming(session::DURATION_OPTION_NO_END, 60, 300, 0), -1},
    };
    for (const auto& c : cases) {
        // A new page for each case, so that no mark from the previous timing can be left in the
        // list.
        nivra_ui::SessionTrendIntervalPage page(host);
        page.setTiming(60, c.timing, 300);
        page.show();
        auto* list = child<nivra_ui::SelectionList>(&page, "listIntervals");
        for (int row = 0; row < list->count(); ++row)
            EXPECT_EQ(row == c.marked, list->item(row)->text().endsWith(QStringLiteral(" (recommended)")))
                << c.timing.getDurationOption() << " row " << row;
        // The mark is a hint and does not move the selection: 60 s stays selected even where
        // another row is recommended.
        EXPECT_EQ(60, page.getTrendInterval());
    }
    nivra_ui::SessionTrendIntervalPage page(host);
    page.setTiming(2, SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0), 300);
    // The 2 s passed in do not become the selection; the page answers with 1 s.
    EXPECT_EQ(1, page.getTrendInterval());
}

TEST_F(SessionOptionPagesTest, AnIntervalTooShortForTheDurationAsksToShortenIt)
{
    nivra_ui::SessionTrendIntervalPage page(host);
    page.show();
    const SessionTiming day(session::DURATION_OPTION_1_DAY, 60, 300, 0);
    // The timing itself carries a demand interval of 300 s, while the page is given 0. The two
    // differ on purpose, to show which of them the page calculates with.
    page.setTiming(60, day, 0);
    QSignalSpy accepted(&page, &nivra_ui::SessionTrendIntervalPage::trendIntervalAccepted);

    // The demand interval the screen passes (0: no demand records) counts.
    setAvailableBytes(session::FileDataStorage::getRequiredSpace(86400, 60, 0));
    host.messageAnswer = false;
    pressEnterOn(&page, "listIntervals");
    ASSERT_EQ(1, host.execMessages.size());
    EXPECT_EQ(int(InfoMessageIds::MESSAGE_SESSION_CONFIG_SELECTED_AVERAGE_INTERVAL_TOO_SHORT), host.execMessages[0].id);
    // The third argument is the duration that fits, worked out with a demand interval of 0.
    // value(2) gives an empty text if the list is too short, so the check fails without a crash.
    EXPECT_EQ(formatting::formatDuration(day.getDurationThatFits(60, 0)), host.execMessages[0].arguments.value(2));
    EXPECT_EQ(0, accepted.count());

    host.messageAnswer = true;
    pressEnterOn(&page, "listIntervals");
    EXPECT_EQ(1, accepted.count());

    // A session without end takes what fits: never asked, never red.
    page.setTiming(60, SessionTiming(session::DURATION_OPTION_NO_END, 60, 300, 0), 0);
    pressEnterOn(&page, "listIntervals");
    EXPECT_EQ(2, accepted.count());
    // Still the two questions from the declined and the confirmed Enter; the session without end
    // added none.
    EXPECT_EQ(2, host.execMessages.size());
}

// --- Demand interval --------------------------------------------------------

TEST_F(SessionOptionPagesTest, AnUnlistedDemandIntervalSelectsOffAndEnterIsDeliveredLater)
{
    nivra_ui::SessionDemandIntervalPage page;
    page.show();
    auto* list = child<nivra_ui::SelectionList>(&page, "listIntervals");
    // Two minutes are not on the list, so row 0, the Off row, is selected and the interval reads
    // 0, not 120.
    page.selectDemandInterval(120);
    EXPECT_EQ(0, list->currentRow());
    EXPECT_EQ(formatting::formatInterval(0, true), list->item(0)->text());
    EXPECT_EQ(0, page.getDemandInterval());

    page.selectDemandInterval(900);
    EXPECT_EQ(900, page.getDemandInterval());
    QSignalSpy accepted(&page, &nivra_ui::SessionDemandIntervalPage::demandIntervalAccepted);
    QTest::keyClick(list, Qt::Key_Return);
    // The acceptance is queued: right after the key nothing has been sent, and the signal comes
    // with the next round of the event loop. Code that relies on it directly after Enter would be
    // too early.
    EXPECT_EQ(0, accepted.count());
    QCoreApplication::processEvents();
    EXPECT_EQ(1, accepted.count());
}

// --- Start and end -----------------------------------------------------------

class SessionDateTimePageTest : public SessionOptionPagesTest
{
protected:
    void SetUp() override
    {
        SessionOptionPagesTest::SetUp();
        // Created after the base's SetUp, so the clock and the host are ready when the page is
        // built.
        page = std::make_unique<nivra_ui::SessionDateTimePage>(host, setup);
        page->show();
    }
    void TearDown() override
    {
        // The page goes before the base takes its surroundings down again.
        page.reset();
        SessionOptionPagesTest::TearDown();
    }
    // A local time on the test clock's date, moved by whole days if asked. setNow() takes UTC,
    // hence the toUTC() where the tests pass one of these on.
    QDateTime at(int hour, int minute, int days = 0) const
    {
        return QDateTime(now().date().addDays(days), QTime(hour, minute), Qt::LocalTime);
    }
    QDateTime shown() const { return child<nivra_ui::DateTimeEditor>(page.get(), "dateTimeEditor")->getDateTime(); }
    // Goes through the button, so the page's own handling of the switch runs too.
    void clickSwitch() { child<QPushButton>(page.get(), "buttonLeftOnOff")->click(); }

    RecordingSetupHost setup;
    // Declared after the setup host it was built with, so it is also destroyed before it.
    std::unique_ptr<nivra_ui::SessionDateTimePage> page;
};

TEST_F(SessionDateTimePageTest, AFreeStartProposesTheNextFullHourAtLeastFiveMinutesAheadUntilTouched)
{
    // Five minutes ahead of 14:57 is 15:02, so 15:00 is too close and 16:00 is proposed. The end
    // is the planned 3600 s later.
    setNow(at(14, 57).toUTC());
    page->setPlannedTimes(3600, false, QDateTime(), false, QDateTime());
    page->showStartEditor();
    EXPECT_EQ(at(16, 0), page->getStart().second);
    EXPECT_EQ(at(17, 0), page->getEnd().second);
    EXPECT_EQ(at(16, 0), shown());
    EXPECT_FALSE(child<nivra_ui::DateTimeEditor>(page.get(), "dateTimeEditor")->isEnabled());

    setNow(at(15, 0).toUTC());
    page->refreshDateTimeEditor();
    EXPECT_EQ(at(16, 0), page->getStart().second);
    // 15:56 plus five minutes is 16:01, which moves the proposal on to 17:00, and the end with it
    // to 18:00.
    setNow(at(15, 56).toUTC());
    page->refreshDateTimeEditor();
    EXPECT_EQ(at(17, 0), page->getStart().second);
    EXPECT_EQ(at(18, 0), page->getEnd().second);

    // Once the user moved it, the start stays; the end keeps its distance.
    clickSwitch();
    EXPECT_TRUE(page->getStart().first);
    // The switch fixes the proposed 17:00, and the step up makes it 18:00.
    child<nivra_ui::DateTimeEditor>(page.get(), "dateTimeEditor")->incrementHour();
    EXPECT_EQ(at(18, 0), page->getStart().second);
    EXPECT_EQ(at(19, 0), page->getEnd().second);
    // A free start would be proposed as 17:00 at this time, so a start still at 18:00 shows that
    // the clock no longer moves it.
    setNow(at(16, 30).toUTC());
    page->refreshDateTimeEditor();
    EXPECT_EQ(at(18, 0), page->getStart().second);
}

TEST_F(SessionDateTimePageTest, EnterRefusesAPastStartAndAnEndBeforeTheStart)
{
    QSignalSpy accepted(page.get(), &nivra_ui::SessionDateTimePage::setStartEndAccepted);
    const QDateTime minuteAgo = now().addSecs(-60).toLocalTime();

    // A free start is taken at once, even with an end in the past.
    page->setPlannedTimes(3600, false, QDateTime(), true, minuteAgo);
    page->showStartEditor();
    page->acceptDateTime();
    EXPECT_EQ(1, accepted.count());
    EXPECT_TRUE(host.execMessages.isEmpty());

    page->setPlannedTimes(3600, true, minuteAgo, false, minuteAgo.addSecs(3600));
    page->showStartEditor();
    page->acceptDateTime();
    ASSERT_EQ(1, host.execMessages.size());
    EXPECT_EQ(int(InfoMessageIds::MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED), host.execMessages[0].id);
    EXPECT_EQ(QStringList{formatting::formatDateTimeShort(minuteAgo)}, host.execMessages[0].arguments);

    // Both times are tomorrow, so neither has elapsed and only their order can be refused. The
    // message names the end, not the start.
    page->setPlannedTimes(3600, true, at(10, 0, 1), true, at(9, 0, 1));
    page->showStartEditor();
    page->acceptDateTime();
    ASSERT_EQ(2, host.execMessages.size());
    EXPECT_EQ(int(InfoMessageIds::MESSAGE_SESSION_CONFIG_END_TIME_NOT_VALID), host.execMessages[1].id);
    EXPECT_EQ(QStringList{formatting::formatDateTimeShort(at(9, 0, 1))}, host.execMessages[1].arguments);

    // No duration and no end: the end equals the start, which is refused.
    page->setPlannedTimes(0, true, at(10, 0, 1), false, at(10, 0, 1));
    page->showStartEditor();
    page->acceptDateTime();
    EXPECT_EQ(3, host.execMessages.size());
    EXPECT_EQ(1, accepted.count());

    // Hidden (another page of the screen shows), Enter is not the page's.
    page->setPlannedTimes(3600, true, minuteAgo, false, minuteAgo);
    // The start is in the past again, so a visible page would ask a fourth time.
    page->hide();
    page->acceptDateTime();
    EXPECT_EQ(3, host.execMessages.size());
}

TEST_F(SessionDateTimePageTest, AnEndSwitchedOnButLeftWhereItWasStaysFree)
{
    QSignalSpy accepted(page.get(), &nivra_ui::SessionDateTimePage::setStartEndAccepted);
    page->setPlannedTimes(3600, true, at(10, 0, 1), false, at(11, 0, 1));
    // The page has to know that the end is being edited before the end's editor is shown; the
    // switch and the hour step then act on the end.
    page->setEditingStart(false);
    page->showEndEditor();
    clickSwitch(); // OFF while OFF turns it ON
    EXPECT_TRUE(page->getEnd().first);
    EXPECT_EQ(at(11, 0, 1), shown());
    page->acceptDateTime();
    ASSERT_EQ(1, accepted.count());
    // 11:00 is just the start plus the planned hour, so accepting it unchanged sets the end free
    // again.
    EXPECT_FALSE(page->getEnd().first);

    // Moved, it is kept.
    clickSwitch();
    child<nivra_ui::DateTimeEditor>(page.get(), "dateTimeEditor")->incrementHour();
    page->acceptDateTime();
    EXPECT_EQ(2, accepted.count());
    EXPECT_EQ(qMakePair(true, at(12, 0, 1)), page->getEnd());
}

TEST_F(SessionDateTimePageTest, TheEditorFollowsTheInstrumentsClockFormatAndSoftKeysFollowTheSwitch)
{
    nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // Both formats in turn, so the editor must also leave the twelve-hour mode and not merely
    // enter it. The configuration is stored first because showing the editor is what picks it up.
    for (const int format : {1, 0}) {
        config.clockFormat = format;
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
        page->setPlannedTimes(3600, false, QDateTime(), false, QDateTime());
        page->showStartEditor();
        EXPECT_EQ(format == 1, child<nivra_ui::DateTimeEditor>(page.get(), "dateTimeEditor")->isTwelveHourMode());
    }
    // Showing the editor may already have refreshed the keys, so the count is compared with its
    // value just before the click.
    const int refreshes = setup.softKeyRefreshes;
    clickSwitch();
    EXPECT_GT(setup.softKeyRefreshes, refreshes);
    EXPECT_TRUE(page->isStartSet());
}

} // namespace
