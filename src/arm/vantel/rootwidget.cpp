#include "vantel/rootwidget.h"

#include "vantel/nivracoreapplication.h"

#include <QMouseEvent>
#include <QPainter>

namespace nivra_ui {

RootWidget::RootWidget(const QImage& keyMask)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
    , m_keyMask(keyMask)
{
    setObjectName(QStringLiteral("RootWidget"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // The panel's keys are the instrument's keys: a view that runs modally
    // (a keyboard, a message box) must not block the presses on them, as it
    // blocks every window it does not own.
    setAttribute(Qt::WA_GroupLeader);
}

RootWidget::~RootWidget() = default;

void RootWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_keyMask.isNull())
        painter.drawImage(0, 0, m_keyMask);
}

void RootWidget::mousePressEvent(QMouseEvent* event)
{
    forwardPress(event);
}

void RootWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    forwardPress(event);
}

void RootWidget::forwardPress(QMouseEvent* event)
{
    NivraCoreApplication* app = NivraCoreApplication::instance();
    if (!app)
        return;
    event->setAccepted(app->translatePressOn(this, event));
}

} // namespace nivra_ui
