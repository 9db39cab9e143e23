/*
 * Builds the picture rows of the logger setup screen. Each row's function ends in loggerSetup(),
 * which opens the front panel on a new setup, waits for the active session to match it, changes
 * mode if asked, runs a callback on the screen and takes the picture. optionPage() adds a walk
 * through screen flow actions on top of that, and recordingSession() and durationThatDoesNotFit()
 * wrap it with a change to shared state, the active session buffer or an environment variable,
 * which they put back once the picture is taken.
 */
#include "tourlogger.h"

#include "tourdata.h"

#include "ipc/ipcmsg.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggersetup/sessiondurationpage.h"
#include "screens/loggersetup/sessioneditpage.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QByteArray>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>

#include <functional>

namespace nivra_tour {

namespace {

using nivra_ui::FrontPanelManager;
using nivra_ui::LoggerSetupScreen;

// The setup screen opened as the logger key opens it after the recorded
// session, once meltra has taken the new setup and sent it back; then
// `mode` (the edit page, say) and `prepare`, composed as a screenshot shows
// it.
QWidget* loggerSetup(FrontPanelManager::MODE mode, const std::function<void(LoggerSetupScreen*)>& prepare = {})
{
    FrontPanelManager* window = FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    // The new setup comes first for every picture, so that the edit and option pages work on a
    // session made the same way.
    window->doInstrumentModeChange(FrontPanelManager::MODE_LOGGER_SETUP_NEW);
    LoggerSetupScreen* screen = LoggerSetupScreen::getInstance();
    nivra_test::waitFor(
        [screen] {
            // Each poll takes a fresh copy of the active session. The wait ends when no change is
            // left unanswered and the active name equals that of the screen's working session;
            // either test alone could pass while the old session is still active.
            session::LoggingSession active;
            nivra_ui::copyActiveSession(active);
            return !nivra_ui::isSessionChangeUnanswered() && active.getName() == screen->workingSession().getName();
        },
        10000);
    TourData::settle();
    if (mode != FrontPanelManager::MODE_LOGGER_SETUP_NEW)
        window->doInstrumentModeChange(mode);
    // An empty std::function throws when called, so rows without a callback are let through here.
    if (prepare)
        prepare(screen);
    // The callback may have changed pages, focus or rows; the events this posted are run before
    // the picture is composed.
    TourData::settle();
    return TourData::takePicture(window);
}

// The recorded session as if it were still recording, for as long as the
// picture takes; meltra's own session comes back afterwards.
QWidget* recordingSession(TourData& data)
{
    // Kept before loggerSetup() runs, because the callback below overwrites the shared buffer.
    session::LoggingSession meltras;
    nivra_ui::copyActiveSession(meltras);
    // The sessions are swapped inside the callback, after loggerSetup() has finished comparing
    // names, so the stored session takes no part in that wait.
    QWidget* picture = loggerSetup(FrontPanelManager::MODE_LOGGER_SETUP_NEW, [&data](LoggerSetupScreen* screen) {
        session::LoggingSession& active = nivra_ui::LoggingSessionBuffer::getInstance()->getData();
        active.copyFrom(data.storedSession());
        // copyFrom() comes first, since the state is set on the copied data and a later copy would
        // replace it.
        active.getMetaSessionData().state = session::SESSION_STATE_ACTIVE;
        // The buffer was written directly, so the screen is told by hand, and then picks its
        // initial page with the recording state in place.
        screen->onSessionBufferUpdated(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);
        screen->showInitialPage();
    });
    nivra_ui::LoggingSessionBuffer::getInstance()->getData().copyFrom(meltras);
    return picture;
}

// An option page of the setup, reached from the edit page by `actions`.
QWidget* optionPage(std::initializer_list<int> actions, const std::function<void(LoggerSetupScreen*)>& prepare = {})
{
    // An initializer_list does not own its elements, so the lambda carries a vector of its own.
    const std::vector<int> flow(actions);
    return loggerSetup(FrontPanelManager::MODE_LOGGER_SETUP_EDIT, [flow, prepare](LoggerSetupScreen* screen) {
        for (const int action : flow) {
            screen->doScreenFlowAction(action);
            // Lets one action take effect before the next is sent to the page it opened.
            TourData::settle();
        }
        if (prepare)
            prepare(screen);
    });
}

// The duration page with twelve weeks chosen when only half of what they
// need is free: the session's part of the gauge shows red.
QWidget* durationThatDoesNotFit(TourData&)
{
    // Kept as a QByteArray because a null one means the variable was not set, while an empty one
    // means it was set to nothing.
    const QByteArray before = qgetenv("NIVRA_DATA_FREE_BYTES");
    QWidget* picture = optionPage({LoggerSetupScreen::PAGE_DURATION}, [](LoggerSetupScreen* screen) {
        const kova::KOVA_DSP_CONFIG& config = screen->workingSession().getDspConfig();
        // Twelve weeks in seconds: 12 * 7 * 86400 = 7257600. The space depends on the intervals of
        // the working session too, so it is worked out here and not fixed.
        const size_t required =
            session::FileDataStorage::getRequiredSpace(7257600, config.trendInterval, config.demandInterval);
        // Set before the row changes, so that what the selection triggers already meets the small
        // memory. If 1000 bytes were required, 500 would be reported free.
        setenv("NIVRA_DATA_FREE_BYTES", QByteArray::number(qulonglong(required / 2)).constData(), 1);
        // Rows count from zero, so 8 is the ninth entry of the list.
        if (auto* list = screen->durationPage()->findChild<QListWidget*>(QStringLiteral("listDurations")))
            list->setCurrentRow(8);
        TourData::settle();
    });
    // Restored after the picture, and unset if it was unset before, so that later rows see the
    // same environment as earlier ones.
    if (before.isNull())
        unsetenv("NIVRA_DATA_FREE_BYTES");
    else
        setenv("NIVRA_DATA_FREE_BYTES", before.constData(), 1);
    return picture;
}

} // namespace

// Asking for the rows opens no screen: the work is done when a row's function is called with the
// tour's data.
std::vector<TourEntry> loggerTourEntries()
{
    return {
        {QStringLiteral("logger-setup-info-new"),
         QStringLiteral("Logger setup (mode 9): a new setup after the recorded session, on its info page"),
         [](TourData&) { return loggerSetup(FrontPanelManager::MODE_LOGGER_SETUP_NEW); }},
        {QStringLiteral("logger-setup-info-recording"),
         QStringLiteral("Logger setup: the info page of a recording session (View Configuration, Home)"),
         recordingSession},
        {QStringLiteral("logger-setup-edit"),
         QStringLiteral("Logger setup (mode 10): the edit page of the new setup, the name row focused"),
         [](TourData&) {
             // The focus is set in the callback, when the edit page is already up, so that the
             // mode change cannot move it afterwards.
             return loggerSetup(FrontPanelManager::MODE_LOGGER_SETUP_EDIT, [](LoggerSetupScreen* screen) {
                 if (nivra_ui::SessionEditPage* edit = screen->sessionEditPage())
                     if (auto* name = edit->findChild<QPushButton*>(QStringLiteral("buttonName")))
                         name->setFocus(Qt::OtherFocusReason);
             });
         }},
        {QStringLiteral("logger-setup-duration"),
         QStringLiteral("Logger setup: the duration page, twelve weeks on a nearly full memory (red gauge)"),
         durationThatDoesNotFit},
        {QStringLiteral("logger-setup-custom-duration"),
         QStringLiteral("Logger setup: the custom duration page (Days/Hours switch, keypad, maximum)"),
         [](TourData&) {
             // The custom page is reached through the duration list: its second entry is chosen
             // and settled before the flow action opens the keypad.
             return optionPage({LoggerSetupScreen::PAGE_DURATION}, [](LoggerSetupScreen* screen) {
                 if (auto* list = screen->durationPage()->findChild<QListWidget*>(QStringLiteral("listDurations")))
                     list->setCurrentRow(1);
                 TourData::settle();
                 screen->doScreenFlowAction(LoggerSetupScreen::PAGE_CUSTOM_DURATION);
             });
         }},
        {QStringLiteral("logger-setup-trend-interval"),
         QStringLiteral("Logger setup: the averaging interval page, the recommended interval marked"),
         [](TourData&) { return optionPage({LoggerSetupScreen::PAGE_TREND_INTERVAL}); }},
        {QStringLiteral("logger-setup-demand-interval"), QStringLiteral("Logger setup: the demand interval page"),
         [](TourData&) { return optionPage({LoggerSetupScreen::PAGE_DEMAND_INTERVAL}); }},
        {QStringLiteral("logger-setup-start-end"),
         QStringLiteral("Logger setup: the start and end page, the start switched ON"),
         [](TourData&) {
             return optionPage({LoggerSetupScreen::PAGE_DURATION}, [](LoggerSetupScreen* screen) {
                 // The soft key's action number: the start and end page.
                 screen->doScreenFlowAction(7);
                 // The new page is given time to come up before its button is looked up and
                 // clicked as a user would.
                 TourData::settle();
                 if (auto* on = screen->findChild<QPushButton*>(QStringLiteral("buttonRightOnOff")))
                     on->click();
             });
         }},
    };
}

} // namespace nivra_tour
