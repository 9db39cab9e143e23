/*
 * Paints a horizontal time axis: a base line, and under it a tick and a centred label for each
 * key, placed at key * scale + offset. setup() and the label setters only store their values, so a
 * repaint has to be asked for separately.
 */
#include "charts/xaxiswidget.h"

#include <QFontMetrics>
#include <QPainter>

namespace nivra_ui {

XAxisWidget::XAxisWidget(QWidget* parent)
    : QWidget(parent)
    , m_configured(false)
    , m_lineStart(0)
    , m_lineEnd(0)
    , m_offset(0.0f)
    , m_scale(1.0f)
{
}

XAxisWidget::~XAxisWidget() = default;

void XAxisWidget::setup(int lineStart, int lineEnd, float offset, float scale)
{
    m_lineStart = lineStart;
    m_lineEnd = lineEnd;
    m_offset = offset;
    m_scale = scale;
    m_configured = true;
}

void XAxisWidget::paintEvent(QPaintEvent*)
{
    if (!m_configured)
        return;
    QPainter painter(this);
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawLine(m_lineStart, 0, m_lineEnd, 0);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFontMetrics metrics = painter.fontMetrics();
    for (auto it = m_labels.constBegin(); it != m_labels.constEnd(); ++it) {
        // With a scale of 2 and an offset of 100, key -10 gives x = 80 and a tick in column 79,
        // while key 0 gives 101 and a tick in column 100.
        int x = qRound(it.key() * m_scale + m_offset);
        // The newest sample's tick sits on the plot's last column.
        if (it.key() == 0)
            x += 1;
        painter.drawLine(x - 1, 1, x - 1, 2);
        const QSize size = metrics.size(Qt::TextSingleLine, it.value());
        // Keeps a wide label near the left end from starting outside the widget.
        const int left = qMax(2, x - size.width() / 2);
        painter.drawText(QRect(left, 3, size.width(), size.height()), Qt::TextSingleLine, it.value());
    }
    painter.restore();
}

} // namespace nivra_ui
