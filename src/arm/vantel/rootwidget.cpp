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
    // The application reads positions relative to the inner screen, which
    // sits at the inner-screen position of the picture.
    const QPointF inner = event->localPos() - QPointF(app->getVncPosition());
    QMouseEvent translated(event->type(), inner, event->windowPos(), event->screenPos(), event->button(),
                           event->buttons(), event->modifiers());
    event->setAccepted(app->translateMaskPress(&translated));
}

} // namespace nivra_ui
