/*
 * Shows either the current flow step or the session details as plain text. Choosing a step leaves
 * the details, while opening the details keeps the step number stored.
 */
#include "vantel/loggerviewscreen.h"

#include "vantel/frontpanelmanager.h"

#include <QLabel>

namespace nivra_ui {

LoggerViewScreen::LoggerViewScreen(ViewHost& host) : BaseView(host), m_text(nullptr), m_action(0), m_details(false)
{
    m_form.setupUi(this, QStringLiteral("LoggerViewScreen"));
    m_form.labelTitle->setText(QStringLiteral("Logger"));
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    showText();
}

LoggerViewScreen::~LoggerViewScreen() = default;

void LoggerViewScreen::showInitialPage()
{
    doScreenFlowAction(0);
}

void LoggerViewScreen::doScreenFlowAction(int action)
{
    m_action = action;
    // Without this the new step would stay hidden behind the details text.
    m_details = false;
    showText();
}

void LoggerViewScreen::showSessionDetails()
{
    m_details = true;
    showText();
}

void LoggerViewScreen::showText()
{
    // With m_action 3 and no details the second line reads "step 3".
    m_text->setText(m_details ? QStringLiteral("Logger view\nsession details")
                              : QStringLiteral("Logger view\nstep %1").arg(m_action));
}

} // namespace nivra_ui
