#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

class QLabel;

namespace nivra_ui {

class LoggerSetupScreen;
typedef shared::InitSingletonT<LoggerSetupScreen> BASE_InitSingletonT_OF_LoggerSetupScreen;

// The logger setup screen: a new session or the running one edited; made by the main window on first use.
class LoggerSetupScreen : public BaseView, public BASE_InitSingletonT_OF_LoggerSetupScreen
{
    Q_OBJECT

public:
    explicit LoggerSetupScreen(ViewHost& host);
    ~LoggerSetupScreen() override;

    void showInitialPage() override;
    void doScreenFlowAction(int action);
    // Sets up a new session from the current session's parameters.
    void createFromSession();
    bool isEditing() const { return m_editing; }
    int getFlowAction() const { return m_action; }

public slots:
    void editSession();

private:
    void showText();

    ViewForm m_form;
    QLabel* m_text;
    int m_action;
    bool m_editing;
};

} // namespace nivra_ui
