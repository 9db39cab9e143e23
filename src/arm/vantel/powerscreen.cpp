#include "vantel/powerscreen.h"

#include <QLabel>

namespace nivra_ui {

PowerScreen::PowerScreen() : m_text(nullptr)
{
    m_form.setupUi(this, QStringLiteral("PowerScreen"));
    m_form.labelTitle->setText(QStringLiteral("Power"));
    m_text = m_form.addMainText();
    setStatusBarLabels(m_form.labelLoggerStatus, m_form.labelDate, m_form.labelWirelessStatus,
                       m_form.labelBatteryStatus);
    initialize(11);
    emit initialScreenSpecified(11);
}

PowerScreen::~PowerScreen() = default;

void PowerScreen::showMeterView(int view)
{
    if (view != VIEW_SHOW_MENU && view != VIEW_RESET && view != VIEW_NONE)
        m_currentView = view;
    m_text->setText(QStringLiteral("Power\nview %1").arg(m_currentView));
}

} // namespace nivra_ui
