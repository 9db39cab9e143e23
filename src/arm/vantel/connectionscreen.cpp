#include "vantel/connectionscreen.h"

#include "vantel/frontpanelmanager.h"

#include <QLabel>

namespace nivra_ui {

ConnectionScreen::ConnectionScreen() : BaseView(FrontPanelManager::getInstance()), m_text(nullptr), m_page(0)
{
    m_form.setupUi(this, QStringLiteral("ConnectionScreen"));
    m_form.labelTitle->setText(QStringLiteral("Connection"));
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    showText();
}

ConnectionScreen::~ConnectionScreen() = default;

void ConnectionScreen::resetToFirstPage()
{
    showPage(0);
}

void ConnectionScreen::showInitialPage()
{
    showPage(0);
}

void ConnectionScreen::showPage(int page)
{
    m_page = page;
    showText();
}

void ConnectionScreen::showText()
{
    m_text->setText(QStringLiteral("Connection verification\npage %1").arg(m_page));
}

} // namespace nivra_ui
