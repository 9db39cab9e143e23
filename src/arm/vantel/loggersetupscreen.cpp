/*
 * Shows a text page naming the flow step and whether a new or a running session is set up. The
 * step and the editing flag are independent state, and whatever changes one redraws the text from
 * both.
 */
#include "vantel/loggersetupscreen.h"

#include "vantel/frontpanelmanager.h"

#include <QLabel>

namespace nivra_ui {

LoggerSetupScreen::LoggerSetupScreen(ViewHost& host) : BaseView(host), m_text(nullptr), m_action(0), m_editing(false)
{
    m_form.setupUi(this, QStringLiteral("LoggerSetupScreen"));
    m_form.labelTitle->setText(QStringLiteral("Logger"));
    // showText() writes through this pointer, so it must be set before the first redraw.
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    showText();
}

LoggerSetupScreen::~LoggerSetupScreen() = default;

void LoggerSetupScreen::showInitialPage()
{
    doScreenFlowAction(0);
}

void LoggerSetupScreen::doScreenFlowAction(int action)
{
    m_action = action;
    showText();
}

void LoggerSetupScreen::createFromSession()
{
    m_editing = false;
    showText();
}

void LoggerSetupScreen::editSession()
{
    m_editing = true;
    showText();
}

void LoggerSetupScreen::showText()
{
    // Step 0 while editing reads "Logger setup: running session", then "step 0".
    m_text->setText(QStringLiteral("Logger setup: %1 session\nstep %2")
                        .arg(m_editing ? QStringLiteral("running") : QStringLiteral("new"))
                        .arg(m_action));
}

} // namespace nivra_ui
