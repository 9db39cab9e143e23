#pragma once

#include "screens/loggersetup/sessionsetuphost.h"
#include "session/loggingsession.h"
#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include "ipc/ipcmsg.h"

class QEvent;

namespace nivra_ui {

class SessionCustomDurationPage;
class SessionDateTimePage;
class SessionDemandIntervalPage;
class SessionDurationPage;
class SessionEditPage;
class SessionInfoPage;
class SessionTrendIntervalPage;
class LoggerSetupScreen;
typedef shared::InitSingletonT<LoggerSetupScreen> BASE_InitSingletonT_OF_LoggerSetupScreen;

// The screen on which the user prepares a logging session, changes the
// settings of a prepared or running one, starts it and stops it. It keeps
// one working copy of the session, built from the active session and the
// live configuration, sends it to the acquisition service and moves
// between its seven pages through numbered flow actions that the soft keys
// and the pages drive. The main window makes it on first use and keeps it.
class LoggerSetupScreen : public BaseView, public BASE_InitSingletonT_OF_LoggerSetupScreen, public SessionSetupHost
{
    Q_OBJECT

public:
    // The pages, then the flow actions that are not a page of their own:
    // what the soft keys send and doScreenFlowAction() takes. A page's
    // value opens it, prepared from the edited session where it has options.
    enum PAGE {
        PAGE_SESSION_INFO = 0,
        PAGE_SESSION_EDITOR,
        PAGE_DURATION,
        PAGE_CUSTOM_DURATION,
        PAGE_TREND_INTERVAL,
        PAGE_DEMAND_INTERVAL,
        PAGE_DATE_TIME_INTERVAL,
        PAGE_COUNT,
        ACTION_ACCEPT_CUSTOM_DURATION = PAGE_COUNT,
        ACTION_SET_START_END,
        ACTION_EDIT_START,
        ACTION_EDIT_END,
        ACTION_HOME,
        ACTION_DETAILS,
        ACTION_BACK_TO_DURATION,
    };

    explicit LoggerSetupScreen(ViewHost& host);
    ~LoggerSetupScreen() override;

    void showInitialPage() override;
    // Builds a new setup from the active session (kept when the user is
    // still preparing one under a name of their own) and sends it.
    void createFromSession();
    void acceptEdits() override;
    void refreshSoftKeys() override;
    QWidget* setupScreen() override { return this; }
    void openOptionPage(OptionPage page) override;

    int currentPageIndex() const;
    const session::LoggingSession& workingSession() const { return m_session; }
    SessionInfoPage* sessionInfoPage() const { return m_infoPage; }
    // Made on first use.
    SessionEditPage* sessionEditPage();
    SessionDurationPage* durationPage();
    SessionCustomDurationPage* customDurationPage();
    SessionTrendIntervalPage* trendIntervalPage();
    SessionDemandIntervalPage* demandIntervalPage();
    SessionDateTimePage* dateTimePage();

public slots:
    void doScreenFlowAction(int action);
    void editSession();
    void startNewSession();
    void stopActualSession();
    void acceptDuration();
    void acceptCustomDuration();
    void acceptTrendInterval();
    void acceptDemandInterval();
    void acceptStartEndDateTime();
    void onUpdatedDurationOption();
    void onUpdatedDspConfiguration();
    void copyParametersToSession(bool fitToFreeSpace = true);
    void onSessionBufferUpdated(ipc::IPC_MSG id = ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool isExistingSession() const;
    void reloadFromActiveSession();
    void updatePages();
    void updateTitle();
    void setSoftKeysForPage(int page);
    void ensurePage(int page);
    void giveGeneratedName();
    // False, and the fault logged, for a working session without a name.
    bool hasName() const;
    void sendSessionConfig();

    ViewForm m_form;
    SessionInfoPage* m_infoPage;
    // Each page's child: a placeholder until the page is first needed.
    QWidget* m_pageChildren[PAGE_COUNT];
    session::LoggingSession m_session;
};

} // namespace nivra_ui
