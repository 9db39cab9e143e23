// A new instrument's sessions walked by the front-panel keys (and the
// touches its big buttons take) on the real meltra and the board
// simulator: a setup started, recording, stopped and viewed, Delete All on
// the session list, the next session started and stopped, "Reset to
// factory defaults" from the tools and the setup after it, and once a
// study is chosen again the session named after it. The next session shows
// none of the removed one's data, and neither vantel's nor meltra's log
// holds a FATAL, nor an ERROR about a session that was never made or was
// removed.
#include "model/history/sessionoverviewbuffer.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggersetup/sessioneditpage.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "screens/memory/memoryscreen.h"
#include "session/loggingsession.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "views/guibuffers.h"
#include "views/meltrarequests.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <string>

using nivra_ui::FrontPanelManager;
using nivra_ui::LoggerSetupScreen;
using nivra_ui::MemoryScreen;

namespace {

class SessionLogWalk : public nivra_test::RealMeltraFixture
{
protected:
    SessionLogWalk() : RealMeltraFixture("sessionlogwalk_test") { }

    nivra_test::ChildProcess& meltra() { return rig.program(QStringLiteral("meltra")); }
    // Every message box is confirmed with its right-hand key, each time it
    // opens (the boxes share one view). Modal boxes run a loop of their own,
    // so this is done from a timer.
    void confirmEveryBox()
    {
        QObject::connect(&m_boxes, &QTimer::timeout, [this] {
            auto* box = qobject_cast<nivra_ui::InfoView*>(window->getCurrentView());
            const bool shown = box && box->isVisible() && box->isActiveWindow() && !box->isKeyInputDisabled();
            if (!shown || box == m_confirming) {
                if (!shown)
                    m_confirming = nullptr;
                return;
            }
            m_confirming = box;
            box->form().buttonF4->click();
        });
        m_boxes.start(10);
    }
    // The logger key's setup of a new session, once meltra holds it.
    QString setupShown()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return window->getMode() == FrontPanelManager::MODE_LOGGER_SETUP_NEW &&
                       LoggerSetupScreen::getInstance() && LoggerSetupScreen::getInstance()->isVisible();
            },
            10000));
        const QString name = LoggerSetupScreen::getInstance()->workingSession().getName();
        EXPECT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }))
            << name.toStdString();
        return name;
    }
    void touch(QWidget* screen, const char* button)
    {
        auto* widget = screen->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(nullptr, widget) << button;
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }, 10000)) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The logger key opens the view of a finished session, whose big button
    // then sets up a new one.
    void openNewSetup()
    {
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F7));
        ASSERT_TRUE(reachesModeOf(Qt::Key_F7));
        if (window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW) {
            ASSERT_NO_FATAL_FAILURE(touch(nivra_ui::LoggerViewScreen::getInstance(), "buttonStopLogging"));
        }
    }
    // The memory key opens the page left last; its overview is one Back away.
    void openMemory()
    {
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F8));
        ASSERT_TRUE(reachesModeOf(Qt::Key_F8));
        if (MemoryScreen::getInstance()->getPage() != MemoryScreen::PAGE_MEMORY) {
            ASSERT_NO_FATAL_FAILURE(memoryPage(Qt::Key_F4, MemoryScreen::PAGE_MEMORY));
        }
    }
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(touch(LoggerSetupScreen::getInstance(), "buttonStartStopLogging"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW; }, 10000));
    }
    // Stop, confirmed, until meltra has finished the session.
    void stop(const QString& name)
    {
        // The big button stops once meltra reports the session recording.
        ASSERT_TRUE(nivra_test::waitForActiveSession(
            [&](const session::LoggingSession& s) { return s.getName() == name && s.isPendingOrActive(); }));
        ASSERT_NO_FATAL_FAILURE(touch(nivra_ui::LoggerViewScreen::getInstance(), "buttonStopLogging"));
        ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
            return s.getName() == name && s.getState() == session::SESSION_STATE_DONE;
        })) << meltra().output().right(3000).constData();
        ASSERT_TRUE(meltra().waitForOutput(QStringLiteral("Finishing closing of the session : \"%1\"").arg(name), 10000))
            << meltra().output().right(3000).constData();
    }
    void memoryPage(Qt::Key key, int page)
    {
        ASSERT_NO_FATAL_FAILURE(pressKey(key));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return MemoryScreen::getInstance() && MemoryScreen::getInstance()->getPage() == page; }, 10000))
            << page;
    }
    static int listedSessions()
    {
        auto* list = MemoryScreen::getInstance()->findChild<QListWidget*>(QStringLiteral("listSessions"));
        return list ? list->count() : -1;
    }
    // What the logger view's overview chart draws of the three currents.
    static bool overviewShowsAnything()
    {
        const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
        for (const model::READING reading : {model::READING_I_A, model::READING_I_B, model::READING_I_C})
            for (int index = 0; index < model::SessionOverviewBuffer::POINT_COUNT; ++index)
                if (overview->isPointValid(reading, index))
                    return true;
        // The open point counts with both extremes, as the chart takes it.
        float min = NAN, max = NAN;
        return overview->getMinMax(model::READING_I_A, min, max) && !std::isnan(min) && !std::isnan(max);
    }

private:
    QTimer m_boxes;
    QPointer<nivra_ui::InfoView> m_confirming;
};

TEST_F(SessionLogWalk, SetupStartStopDeleteAllAndResetLogNoFaultAndANewSessionShowsItsOwnData)
{
    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_LOAD, FrontPanelManager::MODE_METER, Qt::Key_F7));
    window = FrontPanelManager::getInstance();
    confirmEveryBox();
    QStringList names;

    // A session of 1 s records, stopped after a few, viewed as it ends.
    names << setupShown();
    LoggerSetupScreen* setup = LoggerSetupScreen::getInstance();
    setup->sessionEditPage()->setTrendInterval(1);
    setup->acceptEdits();
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getTiming().getTrendInterval() == 1; }));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == names.last() && s.getTrendRecordCount() >= 3;
    }));
    ASSERT_NO_FATAL_FAILURE(stop(names.last()));
    ASSERT_TRUE(QTest::qWaitFor(overviewShowsAnything, 20000));

    // Delete All on the session list, confirmed.
    ASSERT_NO_FATAL_FAILURE(openMemory());
    ASSERT_NO_FATAL_FAILURE(memoryPage(Qt::Key_F1, MemoryScreen::PAGE_LOGGING_SESSIONS));
    ASSERT_EQ(1, listedSessions());
    // The viewed session's overview, recomputed, went to meltra, which holds
    // the session open for that: one press removes it all the same.
    ASSERT_TRUE(meltra().waitForOutput(
        QStringLiteral("Session overview was updated for session %1").arg(names.last()), 10000))
        << meltra().output().right(4000).constData();
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F2));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listedSessions() == 0 && !app->meltraRequests().isRemovingSessions(); }, 10000))
        << meltra().output().right(4000).constData();
    ASSERT_EQ(0, listedSessions());

    // The next session has none of the removed one's data, also while its
    // start waits for meltra (held up here).
    ASSERT_NO_FATAL_FAILURE(openNewSetup());
    names << setupShown();
    meltra().signal(SIGSTOP);
    start();
    const bool clean = QTest::qWaitFor([] { return !overviewShowsAnything(); }, 5000);
    meltra().signal(SIGCONT);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(clean) << "the removed session's overview is shown for the new one";
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getName() == names.last() && s.isPendingOrActive(); }));
    ASSERT_TRUE(app->meltraRequests().stopLoggingSession(QStringLiteral("walk")));
    ASSERT_TRUE(meltra().waitForOutput(QStringLiteral("Finishing closing of the session : \"%1\"").arg(names.last()),
                                       10000));
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getState() == session::SESSION_STATE_DONE; }));

    // "Reset to factory defaults" from the tools, confirmed, and the logger
    // key's setup after it.
    ASSERT_NO_FATAL_FAILURE(openMemory());
    ASSERT_NO_FATAL_FAILURE(memoryPage(Qt::Key_F4, MemoryScreen::PAGE_INSTRUMENT_SETTINGS));
    ASSERT_NO_FATAL_FAILURE(memoryPage(Qt::Key_F1, MemoryScreen::PAGE_TOOLS));
    QWidget* reset = MemoryScreen::getInstance()->findChild<QPushButton*>(QStringLiteral("buttonResetToFactoryDefaults"));
    for (int row = 0; row < 8 && QApplication::focusWidget() != reset; ++row)
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
    ASSERT_EQ(reset, QApplication::focusWidget());
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
    ASSERT_TRUE(meltra().waitForOutput(QStringLiteral("Session Manager - reset to factory executed!"), 10000));
    ASSERT_TRUE(nivra_test::waitForActiveSession([](const session::LoggingSession& s) { return s.getName().isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F7));
    ASSERT_TRUE(reachesModeOf(Qt::Key_F7));
    ASSERT_NO_FATAL_FAILURE(openMemory());

    // A study chosen again: the setup's name carries its prefix and the
    // numbering starts again, as shown and as meltra starts it.
    ASSERT_TRUE(meltra().waitForOutput(QStringLiteral("Status Manager - reset to factory done."), 10000));
    ASSERT_TRUE(nivra_test::chooseStudy(*app, kova::STUDY_TYPE_ENERGY));
    ASSERT_NO_FATAL_FAILURE(openNewSetup());
    names << setupShown();
    EXPECT_EQ("ES.001", names.last().toStdString());
    auto* info = LoggerSetupScreen::getInstance()->findChild<nivra_ui::SessionInfoPage*>();
    ASSERT_NE(nullptr, info);
    auto* shownName = info->findChild<QLabel*>(QStringLiteral("labelName"));
    ASSERT_NE(nullptr, shownName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownName->text() == names.last(); }, 5000))
        << shownName->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) { return s.getName() == names.last() && s.isPendingOrActive(); }));
    ASSERT_TRUE(app->meltraRequests().stopLoggingSession(QStringLiteral("walk")));
    ASSERT_TRUE(meltra().waitForOutput(QStringLiteral("Finishing closing of the session : \"%1\"").arg(names.last()),
                                       10000));
    ASSERT_NO_FATAL_FAILURE(openMemory());

    // vantel's records as "<LEVEL> <logger> <message>", meltra's log lines
    // as its log file has them, each beginning with the level.
    const QStringList vantelLog = log.lines();
    const std::string meltraLog = meltra().output().constData();
    const auto vantelHas = [&](const QString& level, const QString& text) {
        for (const QString& line : vantelLog)
            if (line.startsWith(level + QLatin1Char(' ')) && line.contains(text))
                return true;
        return false;
    };
    EXPECT_FALSE(vantelHas(QStringLiteral("FATAL"), QString())) << log.dump();
    EXPECT_FALSE(nivra_test::hasLine(meltraLog, "FATAL", "")) << meltraLog;
    for (const QString& name : names) {
        const QString session = QStringLiteral("Session \"%1\"").arg(name);
        EXPECT_FALSE(vantelHas(QStringLiteral("ERROR"), session)) << name.toStdString() << "\n" << log.dump();
        EXPECT_FALSE(nivra_test::hasLine(meltraLog, "ERROR", session.toStdString())) << name.toStdString() << "\n"
                                                                                      << meltraLog;
    }
    EXPECT_FALSE(vantelHas(QStringLiteral("ERROR"), QStringLiteral("Session name \"\""))) << log.dump();
    EXPECT_FALSE(nivra_test::hasLine(meltraLog, "ERROR", "Session name \"\"")) << meltraLog;
    EXPECT_FALSE(vantelHas(QStringLiteral("WARN"), QStringLiteral("is not valid Windows filename"))) << log.dump();
}

} // namespace
