// The logger setup screen above a recording host and a recording stand-in
// for meltra's requests, with a fixed clock: how a new setup is built from
// the active session, the study's prefix in the name, the soft keys' flow,
// and stopping; a setup without a name never goes out.
#include "keyboard/numerickeyboard.h"
#include "nivra/common.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggersetup/sessioncustomdurationpage.h"
#include "screens/loggersetup/sessiondatetimepage.h"
#include "screens/loggersetup/sessiondemandintervalpage.h"
#include "screens/loggersetup/sessiondurationpage.h"
#include "screens/loggersetup/sessioneditpage.h"
#include "screens/loggersetup/sessiontrendintervalpage.h"
#include "session/loggingsession.h"
#include "support/acceptingmeltra.h"
#include "support/logcapture.h"
#include "support/recordingviewhost.h"
#include "support/screenfixture.h"
#include "support/sessiontestclock.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using nivra_ui::LoggerSetupScreen;
using nivra_ui::ViewHost;
using session::SessionTiming;

// Keeps what the screen asks of meltra.
class RecordingMeltra : public nivra_test::AcceptingMeltra
{
public:
    // The session is copied, not referenced, so a test can still read it after the screen has
    // changed or dropped its own. Returning true tells the screen that the request went out.
    bool startLoggingSession(const session::LoggingSession& s) override
    {
        started.copyFrom(s);
        ++starts;
        return true;
    }
    bool stopLoggingSession(QString reason) override
    {
        stopReasons << reason;
        return true;
    }
    bool modifySessionFields(const session::SESSION_MODIFICATION_DATA& data) override
    {
        modifications << data.name;
        return true;
    }
    // The latest session overwrites the one before, while the counter goes up with each call.
    // Tests read both: the counter shows whether a step sent anything, the copy shows what was
    // sent last.
    bool setSessionConfig(const session::LoggingSession& s) override
    {
        stored.copyFrom(s);
        ++stores;
        return true;
    }

    session::LoggingSession started;
    session::LoggingSession stored;
    int starts = 0;
    int stores = 0;
    QStringList stopReasons;
    QStringList modifications;
};

// The anchors make the whole name count: ES.004 matches, while ES.4, ES.0041 and LS.004 do not.
const QRegularExpression GENERATED_ENERGY_NAME(QStringLiteral("^ES\\.\\d{3}$"));

// The tests drive the screen through its public methods and key clicks, then read the result from
// its working session, its widgets, and what the host and meltra recorded. The active session
// lives in a shared buffer that a test fills before it calls the screen.
class LoggerSetupFlow : public nivra_test::ScreenFixture
{
protected:
    // The base fixture comes first, then the configuration buffers, then the screen. The recording
    // meltra is put into the host before the screen is created with it, so no request can miss the
    // recorder.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        nivra_ui::DspConfigBuffer::createInstance()->setData(dspConfig(kova::STUDY_TYPE_ENERGY));
        nivra_ui::InstrumentConfigBuffer::createInstance()->setData(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
        nivra_ui::ProbeConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_PROBE_CONFIG);
        host.meltra = &meltra;
        screen = LoggerSetupScreen::createInstance(host);
    }
    // Runs in the opposite order to the setup: the screen goes before the buffers, and the base
    // fixture comes last. The buffers are process-wide instances, so whatever is not reset here
    // would carry over into the next test.
    void TearDown() override
    {
        LoggerSetupScreen::reset();
        nivra_ui::ProbeConfigBuffer::reset();
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::DspConfigBuffer::reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
        ScreenFixture::TearDown();
    }

    // Starts from the defaults and replaces just the study and the two intervals, given in
    // seconds. The intervals are cast to unsigned, so a negative argument would turn into a huge
    // one.
    static kova::KOVA_DSP_CONFIG dspConfig(uint16_t study, int trend = 60, int demand = 300)
    {
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        config.studyType = study;
        config.trendInterval = uint32_t(trend);
        config.demandInterval = uint32_t(demand);
        return config;
    }
    // This is a reference into the buffer itself, so a test edits the active session in place.
    // Where the screen has to notice such an edit, the tests call onSessionBufferUpdated
    // themselves.
    static session::LoggingSession& active() { return nivra_ui::LoggingSessionBuffer::getInstance()->getData(); }
    static QDateTime now() { return session_test::fixedNow(); }
    // Resets first, so a description or energy cost from an earlier call does not survive; a test
    // that wants one sets it afterwards. The intervals are held twice, in the DSP configuration
    // and in the timing, and the caller has to pass the same values for both.
    void setActive(const QString& name, const SessionTiming& timing, int state, int trend = 60, int demand = 300)
    {
        active().reset();
        active().setName(name);
        active().setDspConfig(dspConfig(kova::STUDY_TYPE_ENERGY, trend, demand));
        active().setTiming(timing);
        active().getMetaSessionData().state = state;
    }
    // A session counts as stored when a directory with its name exists under the session
    // directory, so an empty one is enough to take the name. The assertion leaves just this
    // helper, so a caller that must stop as well has to check for fatal failures.
    void store(const QString& name) { ASSERT_TRUE(QDir().mkpath(root(nivra::Common::SESSION_DIR) + name)); }
    const session::LoggingSession& working() const { return screen->workingSession(); }
    // The texts come in key order, so index 0 is F1 and index 3 is F4. An empty text stands for a
    // key without a function on the current page.
    QStringList softKeys() const
    {
        QStringList texts;
        for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
            texts << screen->findChild<QPushButton*>(QString::fromLatin1(name))->text();
        return texts;
    }
    void clickSoftKey(const char* name)
    {
        screen->findChild<QPushButton*>(QString::fromLatin1(name))->click();
        // The key reaches the mapper and the mapper the screen through
        // queued connections.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The screen is created with this host, so the host has to outlive it. It does: TearDown drops
    // the screen before the fixture's members are destroyed.
    nivra_test::RecordingViewHost host;
    RecordingMeltra meltra;
    // Not owned here. LoggerSetupScreen::reset() ends the instance, and the pointer must be
    // assigned anew before its next use.
    LoggerSetupScreen* screen = nullptr;
};

TEST_F(LoggerSetupFlow, ANewSetupTakesWhatTheActiveSessionLeaves)
{
    // Ended an hour ago after a fixed start: the new one starts now, as
    // long and with the same intervals, price and description, under a new
    // name since the old one is stored.
    store(QStringLiteral("ES.004"));
    // The start lies 7200 seconds back and the session lasts 3600, so it ended 3600 seconds before
    // the fixed now. The 30 and 600 second intervals are passed twice, for the timing and for the
    // DSP configuration.
    setActive(QStringLiteral("ES.004"),
              SessionTiming(now().addSecs(-7200), session::DURATION_OPTION_1_HOUR, 30, 600, 0),
              session::SESSION_STATE_DONE, 30, 600);
    active().setEnergyCost(0.2f);
    active().setDescription(QStringLiteral("Feeder"));
    screen->createFromSession();
    // The old start lies in the past and must not be carried over; a start that is not set means
    // the session begins when it is started.
    EXPECT_FALSE(working().getTiming().isStartTimeSet());
    EXPECT_EQ(session::DURATION_OPTION_1_HOUR, working().getDurationOption());
    EXPECT_EQ(3600, working().getPlannedDuration());
    EXPECT_EQ(30, working().getTiming().getTrendInterval());
    EXPECT_EQ(600u, working().getDspConfig().demandInterval);
    EXPECT_FLOAT_EQ(0.2f, working().getEnergyCost());
    EXPECT_EQ(QStringLiteral("Feeder"), working().getDescription());
    EXPECT_TRUE(GENERATED_ENERGY_NAME.match(working().getName()).hasMatch()) << working().getName().toStdString();
    EXPECT_NE(QStringLiteral("ES.004"), working().getName());
    // Creating the setup sends it once, without a further call. The name meltra got, the working
    // one and the one on the label must agree, or the user would see a session that is stored
    // under another name.
    EXPECT_EQ(1, meltra.stores);
    EXPECT_EQ(working().getName(), meltra.stored.getName());
    EXPECT_EQ(working().getName(), screen->findChild<QLabel*>(QStringLiteral("labelName"))->text());

    const struct
    {
        const char* name;
        QString activeName;
        int state;
        // Zero stands for an active session without any intervals; the loop then sets the demand
        // interval to zero too.
        int trend;
        QString expectedName; // empty: a generated one
        int expectedTrend;
        int expectedDemand;
        QString expectedDescription;
    } cases[] = {
        {"no intervals yet", QString(), session::SESSION_STATE_IDLE, 0, QString(), 60, 300, "Feeder"},
        {"the user's name", "Site A", session::SESSION_STATE_IDLE, 60, "Site A", 60, 300, "Feeder"},
        {"a generated name not stored", "ES.010", session::SESSION_STATE_IDLE, 60, QString(), 60, 300, "Feeder"},
        // A running session's description is its own.
        {"a pending session", "Site B", session::SESSION_STATE_PENDING, 60, "Site B", 60, 300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen: one that still held a setup of its own would keep it.
        LoggerSetupScreen::reset();
        screen = LoggerSetupScreen::createInstance(host);
        // With a trend of 0 both intervals become 0, in the timing as well as in the DSP
        // configuration, and the setup has to fall back to 60 and 300. The other rows pass 60 and
        // 300 through.
        setActive(c.activeName, SessionTiming(session::DURATION_OPTION_1_DAY, c.trend, c.trend ? 300 : 0, 0), c.state,
                  c.trend, c.trend ? 300 : 0);
        active().setDescription(QStringLiteral("Feeder"));
        screen->createFromSession();
        if (c.expectedName.isEmpty()) {
            EXPECT_TRUE(GENERATED_ENERGY_NAME.match(working().getName()).hasMatch())
                << working().getName().toStdString();
            // This matters for ES.010: no directory of that name exists, yet the name has the
            // generated form and so is replaced by a fresh one. A name the user typed, such as
            // Site A, is kept.
            EXPECT_NE(c.activeName, working().getName());
        } else {
            EXPECT_EQ(c.expectedName, working().getName());
        }
        EXPECT_EQ(c.expectedTrend, working().getTiming().getTrendInterval());
        EXPECT_EQ(c.expectedDemand, working().getTiming().getDemandInterval());
        // The trend interval is checked in the DSP configuration as well as in the timing, since a
        // fallback applied to one of them alone would leave the two apart.
        EXPECT_EQ(uint32_t(c.expectedTrend), working().getDspConfig().trendInterval);
        EXPECT_EQ(c.expectedDescription, working().getDescription());
    }
}

TEST_F(LoggerSetupFlow, ASetupInProgressUnderItsOwnNameIsKept)
{
    setActive(QStringLiteral("ES.002"), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0),
              session::SESSION_STATE_IDLE);
    // The active ES.002 has a generated name and is replaced, so this call already makes the first
    // of the two stores counted below.
    screen->createFromSession();
    // The user renames the setup and picks another interval; meltra has
    // not answered yet.
    nivra_ui::SessionEditPage* edit = screen->sessionEditPage();
    ASSERT_NE(nullptr, edit);
    // The edit page's session is copied, renamed and handed back whole, so the other fields stay
    // as the page had them.
    session::LoggingSession own;
    own.copyFrom(edit->session());
    own.setName(QStringLiteral("Own"));
    edit->setSession(own);
    edit->setTrendInterval(120);
    screen->acceptEdits();
    // One store for creating the setup and one for accepting the edits; changing the page alone
    // sends nothing.
    EXPECT_EQ(2, meltra.stores);
    EXPECT_EQ(QStringLiteral("Own"), meltra.stored.getName());

    // The active buffer still holds ES.002 with a 60 second trend. Building from it again would
    // lose the user's name and the 120 seconds, so the second call must keep the setup and send
    // nothing: the count stays at 2.
    screen->createFromSession();
    EXPECT_EQ(QStringLiteral("Own"), working().getName());
    EXPECT_EQ(120, working().getTiming().getTrendInterval());
    EXPECT_EQ(2, meltra.stores);
}

TEST_F(LoggerSetupFlow, TheStudysPrefixFollowsTheLiveStudyInANewSetupOnly)
{
    setActive(QString(), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0), session::SESSION_STATE_IDLE);
    screen->createFromSession();
    // Cuts off the two letters and keeps the rest with its dot: ES.005 leaves .005, which makes
    // LS.005 after the switch to a load study.
    const QString number = working().getName().mid(2);
    ASSERT_TRUE(working().getName().startsWith(QStringLiteral("ES")));

    // The data is set before the signal goes out, so a receiver that reads the buffer finds the
    // new study. The lambda needs no capture because dspConfig is static.
    const auto switchStudy = [](uint16_t study) {
        nivra_ui::DspConfigBuffer::getInstance()->setData(dspConfig(study));
        emit nivra_ui::DspConfigBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
    };
    switchStudy(kova::STUDY_TYPE_LOAD);
    EXPECT_EQ(QStringLiteral("LS") + number, working().getName());
    EXPECT_EQ(kova::STUDY_TYPE_LOAD, working().getStudyType());
    // The intervals stay the setup's own.
    EXPECT_EQ(300u, working().getDspConfig().demandInterval);
    // Switching back gives the very same name again: a change of study swaps the prefix and does
    // not draw a new number.
    switchStudy(kova::STUDY_TYPE_ENERGY);
    EXPECT_EQ(QStringLiteral("ES") + number, working().getName());

    // Starting a load study records no demand.
    switchStudy(kova::STUDY_TYPE_LOAD);
    // The working setup still held a demand interval of 300 under the load study, so the zero that
    // meltra receives is put in on the way to the start.
    screen->startNewSession();
    ASSERT_EQ(1, meltra.starts);
    EXPECT_EQ(0u, meltra.started.getDspConfig().demandInterval);
    EXPECT_EQ(QList<ViewHost::MODE>{ViewHost::MODE_LOGGER_VIEW}, host.requestedModes);

    // A pending session keeps its name and study.
    setActive(QStringLiteral("ES.020"), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0),
              session::SESSION_STATE_PENDING);
    // Stands in for the buffer's own notice, so the screen takes over the pending session that was
    // just written into the buffer.
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    switchStudy(kova::STUDY_TYPE_ENERGY);
    // The live study ends on load while the session was set up for energy, so a screen that still
    // followed the live study would show up in both checks below.
    switchStudy(kova::STUDY_TYPE_LOAD);
    EXPECT_EQ(QStringLiteral("ES.020"), working().getName());
    EXPECT_EQ(kova::STUDY_TYPE_ENERGY, working().getStudyType());
}

TEST_F(LoggerSetupFlow, SoftKeysLeadANewSetupToItsInfoAndASessionToTheLoggerView)
{
    setActive(QString(), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0), session::SESSION_STATE_IDLE);
    screen->createFromSession();
    screen->showInitialPage();
    // A new setup has no soft keys on its first page, and the title says Setup. For a running
    // session the same call further down gives a Home key and the title Details.
    EXPECT_EQ(QStringList({"", "", "", ""}), softKeys());
    EXPECT_EQ(QStringLiteral("Logger: Setup"), screen->findChild<QLabel*>(QStringLiteral("labelTitle"))->text());
    screen->editSession();
    EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_EDITOR, screen->currentPageIndex());
    EXPECT_EQ(QStringList({"", "", "", "Done"}), softKeys());
    clickSoftKey("buttonF4");
    EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_INFO, screen->currentPageIndex());
    // For a new setup Done stays within the screen and moves to the info page, so the host must
    // not have been asked for another view.
    EXPECT_TRUE(host.requestedModes.isEmpty());

    // Cancel on an interval page goes back to the edit page unchanged.
    screen->doScreenFlowAction(LoggerSetupScreen::PAGE_TREND_INTERVAL);
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());
    clickSoftKey("buttonF1");
    EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_EDITOR, screen->currentPageIndex());

    setActive(QStringLiteral("ES.021"), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0),
              session::SESSION_STATE_ACTIVE);
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    screen->showInitialPage();
    EXPECT_EQ(QStringList({"", "", "Home", ""}), softKeys());
    EXPECT_EQ(QStringLiteral("Logger: Details"), screen->findChild<QLabel*>(QStringLiteral("labelTitle"))->text());
    // For a running session both keys leave the screen through the host: Home asks for the logger
    // view, and Done on the edit page asks for its details. The list compared below also fixes
    // that order.
    clickSoftKey("buttonF3");
    screen->editSession();
    clickSoftKey("buttonF4");
    EXPECT_EQ((QList<ViewHost::MODE>{ViewHost::MODE_LOGGER_VIEW, ViewHost::MODE_LOGGER_VIEW_DETAILS}),
              host.requestedModes);
}

// Enter on a page's list, and the queued hand-over to the screen.
void acceptList(QWidget* page, const char* list)
{
    // The key goes to the list named by the caller, not to the page, so the list has to be the one
    // that turns Enter into an acceptance.
    QTest::keyClick(page->findChild<QWidget*>(QString::fromLatin1(list)), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Walks down from the edit page to the duration page and on to its two subpages, and back. Values
// accepted on a subpage reach the duration page and no further; meltra hears of them when the
// duration page itself is accepted.
TEST_F(LoggerSetupFlow, TheOptionPagesChangeTheSessionOnlyWhenAcceptedAndCancelLeavesThemAsTheyWere)
{
    setActive(QString(), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0), session::SESSION_STATE_IDLE);
    screen->createFromSession();
    screen->show();
    screen->editSession();
    // Creating the setup has already stored it, so later checks count from here rather than from
    // zero.
    const int stores = meltra.stores;

    screen->doScreenFlowAction(LoggerSetupScreen::PAGE_DURATION);
    nivra_ui::SessionDurationPage* duration = screen->durationPage();
    ASSERT_NE(nullptr, duration);
    EXPECT_EQ(QStringLiteral("Cancel"), softKeys()[0]);
    EXPECT_EQ(QString(), softKeys()[3]);
    auto* durations = duration->findChild<nivra_ui::SelectionList*>(QStringLiteral("listDurations"));
    // Row 1 brings up the F4 key for a custom duration, which was empty before. The selection
    // change reaches the soft keys through the event loop, hence the pass before they are read.
    durations->setCurrentRow(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringLiteral("Edit Custom\nDuration"), softKeys()[3]);
    // Taken after the row was selected, so the comparison after Cancel covers the timing with this
    // selection, not the one the page opened with.
    const session::SessionTiming shown = duration->getTiming();

    // Cancel on the custom page: the duration page as it was.
    clickSoftKey("buttonF4");
    EXPECT_EQ(LoggerSetupScreen::PAGE_CUSTOM_DURATION, screen->currentPageIndex());
    auto* keypad = screen->customDurationPage()->findChild<nivra_ui::NumericKeyboard*>();
    // Typed and then dropped by Cancel: these five hours must not show up in the duration page's
    // timing.
    keypad->lineEdit()->setText(QStringLiteral("5"));
    clickSoftKey("buttonF1");
    EXPECT_EQ(LoggerSetupScreen::PAGE_DURATION, screen->currentPageIndex());
    EXPECT_EQ(shown, duration->getTiming());

    // An entry the keypad does not take is not taken either.
    clickSoftKey("buttonF4");
    // Zero is no valid duration, so F4 leaves the custom page open. The entry of 5 that follows is
    // accepted from that same page.
    keypad->lineEdit()->setText(QStringLiteral("0"));
    clickSoftKey("buttonF4");
    EXPECT_EQ(LoggerSetupScreen::PAGE_CUSTOM_DURATION, screen->currentPageIndex());
    keypad->lineEdit()->setText(QStringLiteral("5"));
    clickSoftKey("buttonF4");
    QCoreApplication::processEvents();
    EXPECT_EQ(LoggerSetupScreen::PAGE_DURATION, screen->currentPageIndex());
    // The keypad takes hours and the timing holds seconds, so 5 becomes 18000.
    EXPECT_EQ(5 * 3600, duration->getTiming().getPlannedDuration());
    // The accepted custom duration has reached the duration page but not meltra, so the count has
    // not moved.
    EXPECT_EQ(stores, meltra.stores);

    // Cancel on the start and end page.
    const session::SessionTiming custom = duration->getTiming();
    clickSoftKey("buttonF3");
    EXPECT_EQ(LoggerSetupScreen::PAGE_DATE_TIME_INTERVAL, screen->currentPageIndex());
    // Switching the left button changes what F3 offers, which shows that the page did react before
    // Cancel discards the change. The doubled ampersand is how Qt writes a literal one in a button
    // text.
    screen->findChild<QPushButton*>(QStringLiteral("buttonLeftOnOff"))->click();
    EXPECT_EQ(QStringLiteral("Set End\nDate && Time"), softKeys()[2]);
    clickSoftKey("buttonF1");
    EXPECT_EQ(LoggerSetupScreen::PAGE_DURATION, screen->currentPageIndex());
    EXPECT_EQ(custom, duration->getTiming());
    EXPECT_EQ(stores, meltra.stores);

    // The screen's Enter accepts the page: a free start changes nothing.
    clickSoftKey("buttonF3");
    // As the main window opens it: keys are taken from then on.
    screen->activateView();
    // Sent to the screen rather than to the page, so this also covers the way the screen passes
    // its Enter on to the page that is open.
    QTest::keyClick(screen, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(LoggerSetupScreen::PAGE_DURATION, screen->currentPageIndex());
    EXPECT_EQ(custom, duration->getTiming());

    // Accepted, the duration reaches the session and goes out.
    acceptList(duration, "listDurations");
    EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_EDITOR, screen->currentPageIndex());
    // Exactly one more store, although the custom duration and the start page were visited in
    // between: a single acceptance of the duration page sends the whole result.
    EXPECT_EQ(stores + 1, meltra.stores);
    EXPECT_EQ(int(session::DURATION_OPTION_CUSTOM), meltra.stored.getDurationOption());
    EXPECT_EQ(5 * 3600, meltra.stored.getPlannedDuration());

    screen->doScreenFlowAction(LoggerSetupScreen::PAGE_TREND_INTERVAL);
    // Row 5 of the trend list is 300 seconds, which differs from the 60 the setup began with, so
    // an acceptance that was lost would be noticed.
    screen->trendIntervalPage()->findChild<nivra_ui::SelectionList*>()->setCurrentRow(5);
    acceptList(screen->trendIntervalPage(), "listIntervals");
    EXPECT_EQ(300u, meltra.stored.getDspConfig().trendInterval);

    screen->doScreenFlowAction(LoggerSetupScreen::PAGE_DEMAND_INTERVAL);
    // Row 3 of the demand list is 900 seconds, again different from the initial 300.
    screen->demandIntervalPage()->findChild<nivra_ui::SelectionList*>()->setCurrentRow(3);
    acceptList(screen->demandIntervalPage(), "listIntervals");
    EXPECT_EQ(900u, meltra.stored.getDspConfig().demandInterval);
    // Three accepted pages, namely duration, trend and demand, make three stores on top of the
    // starting count.
    EXPECT_EQ(stores + 3, meltra.stores);
    EXPECT_EQ(LoggerSetupScreen::PAGE_SESSION_EDITOR, screen->currentPageIndex());
}

TEST_F(LoggerSetupFlow, StopAsksOnlyWhileASessionRunsAndOnlyAConfirmedOneStops)
{
    setActive(QStringLiteral("ES.030"), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0),
              session::SESSION_STATE_IDLE);
    // The stop key of the info page reaches the screen on the next pass.
    const auto pressStop = [this] {
        screen->sessionInfoPage()->requestSessionStop();
        QCoreApplication::processEvents();
    };
    // The session is idle here, so the press must pass without a question.
    pressStop();
    EXPECT_TRUE(host.execMessages.isEmpty());

    // A cancelled stop leaves the key working.
    active().getMetaSessionData().state = session::SESSION_STATE_ACTIVE;
    // The recording host answers the question itself: false stands for a cancelled message, true
    // for a confirmed one.
    host.messageAnswer = false;
    pressStop();
    EXPECT_TRUE(meltra.stopReasons.isEmpty());
    host.messageAnswer = true;
    pressStop();
    // The cancelled and the confirmed press each asked once. This has to be an ASSERT because the
    // next line reads the second message by index.
    ASSERT_EQ(2, host.execMessages.size());
    EXPECT_EQ(nivra_ui::InfoMessageIds::MESSAGE_STOPPING_ACTIVE_SESSION, host.execMessages[1].id);
    // Two presses while the session was active but a single stop reason: the cancelled one never
    // reached meltra.
    EXPECT_EQ(QStringList{"STOP button pressed"}, meltra.stopReasons);
}

TEST_F(LoggerSetupFlow, AFailedRequestIsLoggedAndChangesNothing)
{
    setActive(QString(), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0), session::SESSION_STATE_IDLE);
    // Taken away after the screen was created, so the screen has to look meltra up through the
    // host at the time of a request and cope with finding none.
    host.meltra = nullptr;
    // Must exist before createFromSession, because that call already tries to store the session
    // and logs the first of the two errors.
    nivra_test::LogCapture log;
    screen->createFromSession();
    screen->startNewSession();
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Could not send a request to store the session.")))
        << log.dump();
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Could not send a request to start the session.")))
        << log.dump();
    // A start that could not be sent must not switch to the logger view, as a successful start
    // does.
    EXPECT_TRUE(host.requestedModes.isEmpty());
}

TEST_F(LoggerSetupFlow, ASetupWithoutANameIsNeitherStoredNorStarted)
{
    // Every name the instrument could give is taken.
    for (int number = 1; number <= 999; ++number)
        ASSERT_NO_FATAL_FAILURE(store(QStringLiteral("ES.%1").arg(number, 3, 10, QLatin1Char('0'))));
    setActive(QString(), SessionTiming(session::DURATION_OPTION_1_DAY, 60, 300, 0), session::SESSION_STATE_IDLE);
    nivra_test::LogCapture log;
    screen->createFromSession();
    screen->editSession();
    screen->startNewSession();
    // With no free number the name stays empty rather than repeating a stored one, and opening the
    // editor does not fill it in.
    EXPECT_TRUE(working().getName().isEmpty());
    EXPECT_EQ(0, meltra.stores);
    EXPECT_EQ(0, meltra.starts);
    // One error comes from the attempt to store while creating the setup, the other from the
    // attempt to start it; opening the editor in between adds none.
    EXPECT_EQ(2, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("The session has no name; nothing is sent.")))
        << log.dump();
}

} // namespace
