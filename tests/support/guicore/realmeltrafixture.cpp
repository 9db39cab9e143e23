/*
 * Drives the GUI application against the real meltra from inside one test process. Keys go either
 * straight to a widget or as requests to vantel, and both ways first wait until the main window
 * and its current view take input. Where a key opens a modal view, a timer serves it, because its
 * slot still runs in the nested event loop while the caller is blocked. Checks on the session poll
 * the GUI's copy until a predicate holds or time runs out. SetUp() must have made the application,
 * and `window` must be set before the message box timer first fires.
 */
#include "support/realmeltrafixture.h"

#include "ipc/emulateevent.h"
#include "model/buffers/buffertable.h"
#include "session/loggingsession.h"
#include "session/sessiontiming.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "views/baseview.h"
#include "views/guibuffers.h"
#include "views/instrumentmode.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QVariant>

#include <cstdlib>
#include <functional>

namespace nivra_test {

RealMeltraFixture::RealMeltraFixture(const char* programName) : m_name(programName)
{
    // argv[0] points into the buffer that m_name owns, so m_name must not change from here on.
    m_argv[0] = m_name.data();
}

void RealMeltraFixture::SetUp()
{
    // Qt's application classes keep references to argc and argv, so members are passed, not
    // locals. TearDown() destroys the application before they go.
    app = std::make_unique<nivra_ui::NivraCoreApplication>(m_argc, m_argv);
}

void RealMeltraFixture::TearDown()
{
    // The timer's slot reads the current view through `window`, so it has to stop before anything
    // that it reaches is taken down.
    poll.stop();
    m_remote.reset();
    // The programs' notifiers belong to the application's event dispatcher.
    rig.stopAll();
    app.reset();
}

void RealMeltraFixture::answerMessageBoxes(SharedInfoView shared)
{
    // Each call adds one more slot to the timer and removes none, so call this once per test: an
    // earlier ANSWERED would still act after a later LEFT_OPEN.
    QObject::connect(&poll, &QTimer::timeout, [this, shared] {
        auto* box = qobject_cast<nivra_ui::InfoView*>(window->getCurrentView());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        if (shared == SharedInfoView::LEFT_OPEN && box == nivra_ui::InfoView::getInstance())
            return;
        // Marked before the click, because what the click sets off may run another event loop, in
        // which this timer fires again and would answer the same box twice. The id is read first
        // too, while the box is still open.
        box->setProperty("answered", true);
        asked.append(box->getMessageId());
        box->form().buttonF4->click();
    });
    poll.start(10);
}

// An ASSERT that fails here returns from this method only, so each caller has to check for the
// fatal failure itself before it sends anything.
void RealMeltraFixture::waitForKeyInput()
{
    nivra_ui::FrontPanelManager* main = nivra_ui::FrontPanelManager::getInstance();
    ASSERT_NE(nullptr, main);
    // A key in the moment a screen opens, before the window system has made
    // it the active window, goes to the main window and does nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [main] {
            const nivra_ui::BaseView* view = main->getCurrentView();
            // With no current view the main window alone decides.
            return !main->isKeyInputDisabled() &&
                   (!view || (view->isVisible() && view->isActiveWindow() && !view->isKeyInputDisabled()));
        },
        10000));
}

void RealMeltraFixture::pressKey(Qt::Key key)
{
    ASSERT_NO_FATAL_FAILURE(waitForKeyInput());
    nivra_ui::FrontPanelManager* main = nivra_ui::FrontPanelManager::getInstance();
    // Looked up after the wait, since the events handled there can move the focus. Without a focus
    // widget the key goes to the current view, or else to the main window.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = main->getCurrentView() ? static_cast<QWidget*>(main->getCurrentView()) : main;
    QTest::keyPress(target, key);
    QTest::keyRelease(target, key);
    // Soft keys reach their screen through queued connections.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

bool RealMeltraFixture::pressRemoteKey(Qt::Key key)
{
    // The record type is spelled out because it cannot be deduced from a lambda passed as
    // std::function. The lambda fills in the key alone; sendRemotely() sets the event type.
    return sendRemotely<ipc::EMULATE_KEY_EVENT>(
        ipc::IPC_MSG_EMULATE_KEY, {QEvent::KeyPress, QEvent::KeyRelease},
        [key](ipc::EMULATE_KEY_EVENT& event) { event.key = static_cast<uint32_t>(key); });
}

bool RealMeltraFixture::touchRemotely(const QPoint& at)
{
    return sendRemotely<ipc::EMULATE_TOUCH_EVENT>(ipc::IPC_MSG_EMULATE_TOUCH,
                                                  {QEvent::MouseButtonPress, QEvent::MouseButtonRelease},
                                                  [at](ipc::EMULATE_TOUCH_EVENT& event) {
                                                      event.x = at.x();
                                                      event.y = at.y();
                                                  });
}

template <class Event>
bool RealMeltraFixture::sendRemotely(ipc::IPC_MSG id, std::initializer_list<QEvent::Type> types,
                                     const std::function<void(Event&)>& fill)
{
    waitForKeyInput();
    // Also true after a fatal failure earlier in the test, in which case nothing more is sent.
    if (::testing::Test::HasFatalFailure())
        return false;
    // Made by the first request and kept until TearDown(), so that later keys and touches share
    // one connection.
    if (!m_remote)
        m_remote = std::make_unique<VantelRequester>(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    for (QEvent::Type type : types) {
        Event event{};
        event.type = static_cast<int16_t>(type);
        fill(event);
        // A refused or unanswered press ends the sequence, so its release is not sent.
        if (m_remote->status(id, event) != 0)
            return false;
    }
    // The event was posted to its widget; soft keys and buttons then reach
    // their screen through queued connections.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return true;
}

bool isModeOfKey(int key, int mode)
{
    return nivra_ui::InstrumentMode::isModeOfKey(key, mode);
}

bool activeSessionIs(const std::function<bool(const session::LoggingSession&)>& holds)
{
    // While a change still waits for its answer the predicate is not called at all, so a copy from
    // before that change cannot satisfy it.
    if (nivra_ui::isSessionChangeUnanswered())
        return false;
    session::LoggingSession active;
    nivra_ui::copyActiveSession(active);
    return holds(active);
}

bool waitForActiveSession(const std::function<bool(const session::LoggingSession&)>& holds, int timeoutMs)
{
    return QTest::qWaitFor([&] { return activeSessionIs(holds); }, timeoutMs);
}

bool RealMeltraFixture::reachesModeOf(Qt::Key key)
{
    nivra_ui::FrontPanelManager* main = nivra_ui::FrontPanelManager::getInstance();
    return main && QTest::qWaitFor(
                       [&] {
                           const nivra_ui::BaseView* view = main->getCurrentView();
                           return isModeOfKey(key, main->getMode()) && view && view->isVisible();
                       },
                       10000);
}

bool RealMeltraFixture::screenTakesKeys()
{
    nivra_ui::FrontPanelManager* main = nivra_ui::FrontPanelManager::getInstance();
    // The view is taken once: if another one replaces it during the wait, the question is still
    // about the first.
    nivra_ui::BaseView* screen = main ? main->getCurrentView() : nullptr;
    // A user's finger is slower than the window system.
    return screen && QTest::qWaitFor(
                         [screen] {
                             return QGuiApplication::focusWindow() == screen->windowHandle() &&
                                    !screen->isKeyInputDisabled();
                         },
                         10000);
}

bool RealMeltraFixture::enterAndCancel()
{
    nivra_ui::FrontPanelManager* main = nivra_ui::FrontPanelManager::getInstance();
    nivra_ui::BaseView* screen = main ? main->getCurrentView() : nullptr;
    if (!screen || !screenTakesKeys())
        return false;
    bool cancelled = false;
    QTimer overlay;
    QObject::connect(&overlay, &QTimer::timeout, [&] {
        nivra_ui::BaseView* view = main->getCurrentView();
        // As long as the current view is still `screen`, Enter has opened nothing yet; the next
        // tick looks again.
        if (cancelled || !view || view == screen || !view->isActiveWindow() || view->isKeyInputDisabled())
            return;
        // Set before pressKey(), which handles events itself and so lets this timer fire again in
        // the middle of the key.
        cancelled = true;
        pressKey(Qt::Key_F1);
    });
    overlay.start(20);
    QWidget* row = QApplication::focusWidget();
    // Blocks while the opened view runs its own event loop, and the timer above closes that view
    // from within. If Enter opens nothing, the call just returns and `cancelled` stays false.
    QTest::keyPress(row ? row : screen, Qt::Key_Enter);
    // The focus is asked for again, since it may have moved while the other view was open.
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Enter);
    return cancelled && main->getCurrentView() == screen;
}

void RealMeltraFixture::recordSession(const QString& name, int records)
{
    // Whether the GUI's copy of meltra's active session holds.
    const auto active = [](const std::function<bool(const session::LoggingSession&)>& holds) {
        session::LoggingSession session;
        nivra_ui::copyActiveSession(session);
        return holds(session);
    };
    session::SessionTiming timing;
    timing.setIntervals(1, 2);
    // The division drops the milliseconds, so the start lies more than one and at most two seconds
    // ahead: at 10.7 s `now` is 10 and the session starts at 12, 1.3 s later.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    timing.setStartAndEndTime(QDateTime::fromSecsSinceEpoch(now + 2, Qt::UTC),
                              QDateTime::fromSecsSinceEpoch(now + 3600, Qt::UTC));
    // Begins with the GUI's current configuration and replaces only the study type and the two
    // intervals, which repeat the 1 and 2 given to the timing above.
    kova::KOVA_DSP_CONFIG dsp = model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    dsp.studyType = kova::STUDY_TYPE_ENERGY;
    dsp.trendInterval = 1;
    dsp.demandInterval = 2;
    session::LoggingSession wanted;
    wanted.setName(name);
    wanted.setDescription(QStringLiteral("Recorded as %1").arg(name));
    wanted.setTiming(timing);
    wanted.setDspConfig(dsp);
    ASSERT_TRUE(app->meltraRequests().startLoggingSession(wanted));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return active([&](const session::LoggingSession& session) {
                // The name keeps an earlier session from passing for this one. With `records` 0
                // the wait is for qMax(0, 1) = 1 record, and the session is then left running.
                return session.getName() == name && session.getTrendRecordCount() >= uint32_t(qMax(records, 1));
            });
        },
        30000))
        << rig.program(QStringLiteral("meltra")).output().constData();
    if (records == 0)
        return;
    ASSERT_TRUE(app->meltraRequests().stopLoggingSession(QStringLiteral("recorded")));
    // meltra's output and the GUI's copy are separate signs of the end, so both are awaited before
    // the caller goes on.
    ASSERT_TRUE(rig.program(QStringLiteral("meltra"))
                    .waitForOutput(QStringLiteral("Finishing closing of the session : \"%1\"").arg(name), 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return active([](const session::LoggingSession& session) {
                return !session.isPendingOrActive() && !session.isPending();
            });
        },
        10000));
}

} // namespace nivra_test
