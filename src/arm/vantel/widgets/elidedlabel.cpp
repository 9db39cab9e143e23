#include "widgets/elidedlabel.h"

#include <QPainter>
#include <QStyle>

namespace nivra_ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) { }

QSize ElidedLabel::minimumSizeHint() const
{
    // Any width will do: what does not fit is elided.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    // The frame as a label draws it, the text in the width there is.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace nivra_ui
