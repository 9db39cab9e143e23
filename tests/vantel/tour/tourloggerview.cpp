/*
 * Takes pictures of the logger view with the tour's recorded session placed in the active session
 * buffer. loggerView() saves the current session, copies the recorded one in with the wanted
 * state, enters the logger view, moves through pages and side-menu views, and composes the window
 * into a label. It then restores the buffer and replaces the window, so that each row starts from
 * a new one. The order matters, because the screen reads a buffer shared with the rest of the
 * program.
 */
#include "tourloggerview.h"

#include "tourdata.h"

#include "ipc/ipcmsg.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "session/loggingsession.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace nivra_tour {

namespace {

using nivra_ui::FrontPanelManager;
using nivra_ui::LoggerViewScreen;

// Runs the event loop a fixed number of times, so that events posted while others are handled get
// their turn too.
void settle(int passes = 10)
{
    for (int pass = 0; pass < passes; ++pass)
        QCoreApplication::processEvents();
}

// The view of the recorded session in `state`, moved by `actions` and then
// `views` (side-menu choices), composed as a screenshot shows it; meltra's
// own session comes back afterwards.
QWidget* loggerView(TourData& data, int state, std::initializer_list<int> actions,
                    std::initializer_list<int> views = {}, const std::function<void(LoggerViewScreen*)>& byUser = {})
{
    // Saved before the buffer is overwritten; the copy is written back once the image exists.
    session::LoggingSession meltras;
    nivra_ui::copyActiveSession(meltras);
    FrontPanelManager* window = FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    // A reference into the shared buffer, not a copy: the two lines below change what the whole
    // program sees as the active session.
    session::LoggingSession& active = nivra_ui::LoggingSessionBuffer::getInstance()->getData();
    active.copyFrom(data.storedSession());
    // Set after the copy, which would otherwise bring back the stored state. This is how one
    // recorded session serves as pending, recording and finished.
    active.getMetaSessionData().state = state;
    // The mode changes when the buffer is already filled, so the screen opens on the recorded
    // session.
    window->doInstrumentModeChange(FrontPanelManager::MODE_LOGGER_VIEW);
    LoggerViewScreen* screen = LoggerViewScreen::getInstance();
    settle();
    // Nothing announces a direct write to the buffer, so the screen is notified here before it
    // chooses its initial page.
    screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
    screen->showInitialPage();
    // Empty for the summary rows, which stay on the initial page. Each action is settled before
    // the next one.
    for (const int action : actions) {
        screen->doScreenFlowAction(action);
        settle();
    }
    // Views come after actions because they are chosen on the page an action opened. The PF row
    // first goes to PAGE_POWER_TOP3_GRID and then picks VIEW_PF, which leads to the PF grid.
    for (const int view : views) {
        screen->setSessionView(view);
        settle();
    }
    if (byUser)
        byUser(screen);
    settle();
    // The label holds a finished image, so it depends neither on the window nor on the buffer, and
    // both can be reset before it is returned.
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(window->composeScreenImage()));
    // Keeps the label at the window's size, so that a layout cannot stretch or crop the picture.
    picture->setFixedSize(window->size());
    nivra_ui::LoggingSessionBuffer::getInstance()->getData().copyFrom(meltras);
    // Comes last, as window and screen must not be used after the window has been replaced.
    TourData::replaceWindow();
    return picture;
}

// The Details key, then the View Configuration button, as the user reaches
// the session's measurement configuration.
void viewConfigurationByKeys(LoggerViewScreen* screen)
{
    // The key opens the details page, whose button is then looked up by its object name and
    // clicked. Going through real input also exercises the handlers that a direct page change
    // would skip.
    TourData::pressKey(screen, Qt::Key_F4);
    if (nivra_ui::SessionInfoPage* details = screen->sessionInfoPage())
        QTest::mouseClick(details->findChild<QPushButton*>(QStringLiteral("buttonStartStopLogging")), Qt::LeftButton);
    settle();
}

} // namespace

std::vector<TourEntry> loggerViewTourEntries()
{
    // Most rows show the finished session. The lambdas capture the value, since they run after
    // this function has returned.
    const int done = session::SESSION_STATE_DONE;
    return {
        {QStringLiteral("logger-view-pending"),
         QStringLiteral("Logger view (mode 11): the recorded session as pending, its status in the bar"),
         [](TourData& data) { return loggerView(data, session::SESSION_STATE_PENDING, {}); }},
        {QStringLiteral("logger-view-running"),
         QStringLiteral("Logger view: the recorded session as recording, progress and Stop Logging"),
         [](TourData& data) { return loggerView(data, session::SESSION_STATE_ACTIVE, {}); }},
        {QStringLiteral("logger-view-finished"),
         QStringLiteral("Logger view: the recorded session finished, Session has ended and New Logging"),
         [done](TourData& data) { return loggerView(data, done, {}); }},
        {QStringLiteral("logger-view-details"),
         QStringLiteral("Logger view (mode 12): the session's details with Home"),
         [done](TourData& data) { return loggerView(data, done, {LoggerViewScreen::PAGE_DETAILS}); }},
        {QStringLiteral("logger-view-meter-grid"), QStringLiteral("Logger view: the meter grid, voltages"),
         [done](TourData& data) { return loggerView(data, done, {LoggerViewScreen::PAGE_METER_GRID}); }},
        {QStringLiteral("logger-view-top3"), QStringLiteral("Logger view: the top-3 grid of active power"),
         [done](TourData& data) { return loggerView(data, done, {LoggerViewScreen::PAGE_POWER_TOP3_GRID}); }},
        {QStringLiteral("logger-view-pf-grid"), QStringLiteral("Logger view: PF chosen on the top-3 page, PF grid"),
         [done](TourData& data) {
             // Two steps: the top-3 page is opened by an action, then PF is chosen in its side
             // menu.
             return loggerView(data, done, {LoggerViewScreen::PAGE_POWER_TOP3_GRID}, {LoggerViewScreen::VIEW_PF});
         }},
        {QStringLiteral("logger-view-energy-pie"), QStringLiteral("Logger view: the energy pie of kWh"),
         [done](TourData& data) { return loggerView(data, done, {LoggerViewScreen::PAGE_ENERGY_PIE_CHART}); }},
        {QStringLiteral("logger-view-demand"), QStringLiteral("Logger view: Demand chosen on the pie page"),
         [done](TourData& data) {
             // Demand is reached in the same way, from the energy pie page.
             return loggerView(data, done, {LoggerViewScreen::PAGE_ENERGY_PIE_CHART}, {LoggerViewScreen::VIEW_DEMAND});
         }},
        {QStringLiteral("logger-view-meter-graph"),
         QStringLiteral("Logger view: the history chart of the recorded session's voltages"),
         [done](TourData& data) { return loggerView(data, done, {LoggerViewScreen::PAGE_METER_GRAPH}); }},
        {QStringLiteral("logger-view-power-graph"),
         QStringLiteral("Logger view: the history chart of active power, phases above and total below"),
         [done](TourData& data) { return loggerView(data, done, {LoggerViewScreen::PAGE_POWER_GRAPH}); }},
        {QStringLiteral("logger-view-configuration"),
         QStringLiteral("Logger view: the stored measurement configuration, by Details and View Configuration"),
         [done](TourData& data) { return loggerView(data, done, {}, {}, viewConfigurationByKeys); }},
    };
}

} // namespace nivra_tour
