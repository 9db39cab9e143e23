#include "widgets/hiddenwidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

namespace nivra_ui {

HiddenWidget::HiddenWidget(QWidget* widget) : m_widget(widget)
{
    if (!m_widget)
        return;
    QWidget* below = m_widget->isWindow() && m_widget->parentWidget() ? m_widget->parentWidget()->window() : nullptr;
    // A key of the remote line finds no widget while none has the focus and
    // is refused: until the next view holds the focus the window below
    // takes it, as when a screen closes, also after the window system has
    // caught up with the hiding.
    const auto focusBelow = [below] {
        if (below && below->isVisible() && !QApplication::focusWidget()) {
            QApplication::setActiveWindow(below);
            below->setFocus(Qt::OtherFocusReason);
        }
    };
    m_widget->setVisible(false);
    focusBelow();
    // No key or touch may slip through to whatever lies below meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, SETTLE_MS);
    focusBelow();
}

HiddenWidget::~HiddenWidget()
{
    if (m_widget)
        m_widget->setVisible(true);
    m_widget = nullptr;
}

} // namespace nivra_ui
