#include "widgets/hiddenwidget.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace nivra_ui {

HiddenWidget::HiddenWidget(QWidget* widget) : m_widget(widget)
{
    if (!m_widget)
        return;
    m_widget->setVisible(false);
    // No key or touch may slip through to whatever lies below meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, SETTLE_MS);
}

HiddenWidget::~HiddenWidget()
{
    if (m_widget)
        m_widget->setVisible(true);
    m_widget = nullptr;
}

} // namespace nivra_ui
