#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

class QLabel;

namespace nivra_ui {

class LoggerViewScreen;
typedef shared::InitSingletonT<LoggerViewScreen> BASE_InitSingletonT_OF_LoggerViewScreen;

// The logger view screen of the pending or running session; made by the main window on first use.
class LoggerViewScreen : public BaseView, public BASE_InitSingletonT_OF_LoggerViewScreen
{
    Q_OBJECT

public:
    explicit LoggerViewScreen(ViewHost& host);
    ~LoggerViewScreen() override;

    void showInitialPage() override;
    void doScreenFlowAction(int action);
    bool showsDetails() const { return m_details; }

public slots:
    void showSessionDetails();

private:
    void showText();

    ViewForm m_form;
    QLabel* m_text;
    int m_action;
    bool m_details;
};

} // namespace nivra_ui
