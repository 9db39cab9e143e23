// The session info page: what it shows of a session, the start button by
// state, and the checks before a start, against a fixed clock and a data
// partition of a chosen size.
#include "page-widgets/sessioninfopage.h"

#include "formatting/datetimeformatting.h"
#include "session/filedatastorage.h"
#include "support/sessionpagefixture.h"
#include "views/infomessageids.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using nivra_ui::InfoMessageIds;
using nivra_ui::SessionInfoPage;
using session::SessionTiming;

// Drives the session info page through its buttons and reads back its labels, its signals and what
// it asked of the host. The base fixture supplies the clock, the active session and a host that
// records each message box and answers it with a preset value instead of waiting for a user. A
// test shapes a session with makeSession, hands it over with setSession and then presses. The
// refill is part of the order: after a start request the page takes no further press until
// setSession is called again.
class SessionInfoPageTest : public nivra_test::SessionPageTest
{
protected:
    void SetUp() override
    {
        SessionPageTest::SetUp();
        page = std::make_unique<SessionInfoPage>(host);
    }
    // The page was built on the host of the base fixture, so it has to go before that fixture is
    // torn down.
    void TearDown() override
    {
        page.reset();
        SessionPageTest::TearDown();
    }

    // Reports a missing widget by its name, since a failed lookup would otherwise be hard to
    // place. It still returns the null pointer, and callers use the result at once, so the names
    // must exist in the form.
    template <class T> T* child(const char* name) const
    {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, widget) << name;
        return widget;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    // Keeps the order in which the messages were asked, so a comparison checks their number and
    // sequence as well as the ids.
    QList<int> askedIds() const
    {
        QList<int> ids;
        for (const auto& message : host.execMessages)
            ids << message.id;
        return ids;
    }
    // Presses the start button as the user does; the page reacts on the
    // next pass of the event loop.
    void pressStart()
    {
        QTest::mouseClick(child<QPushButton>("buttonStartStopLogging"), Qt::LeftButton);
        // Without this pass the spies would be read before the page has reacted.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SessionInfoPage> page;
};

TEST_F(SessionInfoPageTest, StartChecksRefuseWhatCannotBeRecordedAndTellWhy)
{
    // Room for about a day of records at 60 s and 300 s, beside what the
    // partition keeps back for logs.
    const nivra_test::ScopedEnv room("NIVRA_DATA_FREE_BYTES", "100000000000");
    size_t used = 0;
    size_t available = 0;
    // Asks the storage what it offers of the 100000000000 bytes set above; the figure comes back
    // smaller by what is held back.
    ASSERT_TRUE(session::FileDataStorage::getStorageInfo(used, available));
    // What the partition keeps for itself, taken from the difference so that the test needs no
    // copy of that number.
    const size_t reserve = 100000000000ull - available;
    // The space for 86400 s, which is 1440 intervals of 60 s and 288 of 300 s, with the reserve
    // added on top. Once the storage has taken the reserve off again, a day fits and a week does
    // not. The string must outlive the table, because three rows point into it through c_str().
    const std::string aDay = std::to_string(session::FileDataStorage::getRequiredSpace(86400, 60, 300) + reserve);
    // Two minutes to a fixed end, shorter than the demand interval.
    SessionTiming twoMinutes(session::DURATION_OPTION_CUSTOM, 60, 300, 0);
    twoMinutes.setEndTimeFromNow(now().addSecs(120));
    const struct
    {
        const char* name;
        SessionTiming timing;
        // Null stands for the roomy 100000000000 bytes.
        const char* freeBytes;
        // Given to each message box of the case. Accepting helps only where a shorter duration is
        // on offer; a passed start or a full disk refuses the start even with true.
        bool answer;
        QList<int> asked;
        bool started;
    } cases[] = {
        {"fits", SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0), nullptr, true, {}, true},
        {"start passed",
         SessionTiming(now().addSecs(-60), session::DURATION_OPTION_1_HOUR, 60, 300, 0),
         nullptr,
         true,
         {InfoMessageIds::MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED},
         false},
        {"no space",
         SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0),
         "0",
         true,
         {InfoMessageIds::MESSAGE_DISK_FULL_SESSION_NOT_STARTED},
         false},
        {"shorter than the demand interval",
         twoMinutes,
         nullptr,
         true,
         {InfoMessageIds::MESSAGE_SESSION_CONFIG_DURATION_TOO_SHORT},
         false},
        {"too long, shorter accepted",
         SessionTiming(session::DURATION_OPTION_1_WEEK, 60, 300, 0),
         aDay.c_str(),
         true,
         {InfoMessageIds::MESSAGE_SESSION_CONFIG_DURATION_TOO_LONG},
         true},
        {"too long, refused",
         SessionTiming(session::DURATION_OPTION_1_WEEK, 60, 300, 0),
         aDay.c_str(),
         false,
         {InfoMessageIds::MESSAGE_SESSION_CONFIG_DURATION_TOO_LONG},
         false},
        // A start time that has passed cannot be made good by accepting a
        // shorter duration.
        {"start passed and too long, shorter accepted",
         SessionTiming(now().addSecs(-60), session::DURATION_OPTION_1_WEEK, 60, 300, 0),
         aDay.c_str(),
         true,
         {InfoMessageIds::MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED,
          InfoMessageIds::MESSAGE_SESSION_CONFIG_DURATION_TOO_LONG},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, so the small partition of one case does not carry over into the next.
        room.set(c.freeBytes ? c.freeBytes : "100000000000");
        makeSession(active(), QStringLiteral("ES.001"), c.timing);
        // The refill also makes the button live again after a case that did start; without it the
        // later presses would be ignored.
        page->setSession(active());
        host.execMessages.clear();
        host.messageAnswer = c.answer;
        // A new spy for each case counts from zero.
        QSignalSpy starts(page.get(), &SessionInfoPage::sessionStartRequested);
        pressStart();
        EXPECT_EQ(c.asked, askedIds());
        EXPECT_EQ(c.started ? 1 : 0, starts.count());
    }
}

TEST_F(SessionInfoPageTest, MessagesNameTheTimesAndDurationsConcerned)
{
    makeSession(active(), QStringLiteral("ES.001"),
                SessionTiming(now().addSecs(-3600), session::DURATION_OPTION_1_HOUR, 60, 300, 0));
    page->setSession(active());
    pressStart();
    // An assertion, because the next check reads the first element of the list.
    ASSERT_EQ(1, host.execMessages.size());
    EXPECT_EQ(QStringList{formatting::formatDateTimeShort(active().getPlannedStartTime())},
              host.execMessages[0].arguments);

    // Makes the next message the first one again.
    host.execMessages.clear();
    // The two minutes are shorter than both intervals, 600 s and 300 s. The message has to name
    // the longer one, hence "every 10 minutes" below.
    SessionTiming twoMinutes(session::DURATION_OPTION_CUSTOM, 600, 300, 0);
    twoMinutes.setEndTimeFromNow(now().addSecs(120));
    makeSession(active(), QStringLiteral("ES.001"), twoMinutes);
    page->setSession(active());
    pressStart();
    ASSERT_EQ(1, host.execMessages.size());
    EXPECT_EQ(3, host.execMessages[0].arguments.size());
    EXPECT_EQ(QStringLiteral("every 10 minutes"), host.execMessages[0].arguments[1]);
}

TEST_F(SessionInfoPageTest, ASecondPressBeforeTheRefillAsksForNoSecondStart)
{
    makeSession(active(), QStringLiteral("ES.001"), SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0));
    page->setSession(active());
    QSignalSpy starts(page.get(), &SessionInfoPage::sessionStartRequested);
    QSignalSpy stops(page.get(), &SessionInfoPage::sessionStopRequested);
    pressStart();
    pressStart();
    // The page must not turn the unanswered start into a stop either, although this call does not
    // go through the button.
    page->requestSessionStop();
    EXPECT_EQ(1, starts.count());
    EXPECT_EQ(0, stops.count());

    // A start sent from here and not answered yet leaves the button dead
    // even after a refill.
    active().prepareForStart();
    // Sets the mark by hand as a start sent from this screen would leave it: a change of the
    // session's status that the service has yet to confirm.
    nivra_ui::LoggingSessionBuffer::getInstance()->localChange = true;
    nivra_ui::LoggingSessionBuffer::getInstance()->localChangeMessage = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;
    // Back to a session that could be started, so the mark alone is left to keep the button dead.
    active().reset();
    makeSession(active(), QStringLiteral("ES.001"), SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0));
    page->setSession(active());
    pressStart();
    EXPECT_EQ(1, starts.count());

    // The service's answer clears the mark; the next refill takes presses
    // again.
    nivra_ui::LoggingSessionBuffer::getInstance()->localChange = false;
    page->setSession(active());
    pressStart();
    // The spy has been counting since the beginning: one start from the first press and one from
    // this last.
    EXPECT_EQ(2, starts.count());
}

TEST_F(SessionInfoPageTest, ShowsTheSessionAndTheButtonOfItsState)
{
    session::LoggingSession s;
    makeSession(s, QStringLiteral("LS.002"), SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0),
                kova::STUDY_TYPE_LOAD);
    s.setDescription(QStringLiteral("Main feeder"));
    page->setSession(s);
    // isVisible() is false for any child of a hidden page, so the visibility checks below need the
    // page shown.
    page->show();
    EXPECT_EQ(QStringLiteral("LS.002"), text("labelName"));
    EXPECT_EQ(QStringLiteral("Main feeder"), text("labelDescription"));
    EXPECT_EQ(QStringLiteral("every 1 minute"), text("labelInterval"));
    // A load study has neither demand nor energy cost.
    for (const char* name : {"labelSyncToDemandTitle", "labelSyncToDemand", "labelEnergyCostTitle", "labelEnergyCost"})
        EXPECT_FALSE(child<QLabel>(name)->isVisible()) << name;
    EXPECT_TRUE(child<QLabel>("labelIntervalTitle")->isVisible());

    // An hour ahead, so the planned times are fixed before the start and the period can be
    // compared with them.
    makeSession(s, QStringLiteral("ES.003"),
                SessionTiming(now().addSecs(3600), session::DURATION_OPTION_1_HOUR, 60, 300, 0));
    s.setEnergyCost(0.25f);
    page->setSession(s);
    for (const char* name : {"labelSyncToDemandTitle", "labelSyncToDemand", "labelEnergyCostTitle", "labelEnergyCost"})
        EXPECT_TRUE(child<QLabel>(name)->isVisible()) << name;
    // A fixed start shows the planned period.
    EXPECT_EQ(formatting::formatSessionPeriod(s.getPlannedStartTime(), s.getPlannedEndTime(), 3600),
              text("labelDuration"));
    // Three decimals and a space are fixed, 0.25 giving "0.250 ". What follows the space is left
    // open.
    EXPECT_TRUE(text("labelEnergyCost").startsWith(QStringLiteral("0.250 "))) << text("labelEnergyCost").toStdString();

    QPushButton* button = child<QPushButton>("buttonStartStopLogging");
    EXPECT_EQ(QStringLiteral("\n\nStart\nLogging"), button->text());
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("start_logging_static_btn")));
    // The state is passed in directly while the session itself stays unstarted, so the button has
    // to follow the argument.
    for (int state : {session::SESSION_STATE_PENDING, session::SESSION_STATE_ACTIVE, session::SESSION_STATE_DONE}) {
        page->updateStartButton(state);
        EXPECT_EQ(QStringLiteral("\n\nView\nConfiguration"), button->text()) << state;
        EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("change_config_static_btn"))) << state;
    }

    // Editing asks for the setup screen's edit page, in every state.
    QTest::mouseClick(child<QPushButton>("buttonEditSetup"), Qt::LeftButton);
    // Comparing the whole list also shows that one click made one request and that nothing before
    // it asked for a mode.
    EXPECT_EQ((QList<nivra_ui::ViewHost::MODE>{nivra_ui::ViewHost::MODE_LOGGER_SETUP_EDIT}), host.requestedModes);
}

} // namespace
