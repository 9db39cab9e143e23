#include "widgets/formwidgets.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

namespace nivra_ui {

QWidget* namedWidget(QWidget* parent, const QString& name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

QLabel* namedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QFrame* namedFrame(QWidget* parent, const QString& name, FrameLook look)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    if (look == FrameLook::RAISED_PANEL) {
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
    }
    return frame;
}

void setTextWhenDifferent(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void setTextWhenDifferent(QAbstractButton* button, const QString& text)
{
    if (button->text() != text)
        button->setText(text);
}

void setStyleSheetWhenDifferent(QWidget* widget, const QString& styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

void setVisibleWhenDifferent(QWidget* widget, bool visible)
{
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

} // namespace nivra_ui
