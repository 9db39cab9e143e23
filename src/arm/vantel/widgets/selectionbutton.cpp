#include "widgets/selectionbutton.h"

namespace nivra_ui {

SelectionButton::SelectionButton(QWidget* parent)
    : QPushButton(parent)
{
}

SelectionButton::SelectionButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

void SelectionButton::focusInEvent(QFocusEvent* event)
{
    // The button's own focus look first, so a receiver sees it focused.
    QPushButton::focusInEvent(event);
    emit gotFocus();
}

void SelectionButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    emit lostFocus();
}

} // namespace nivra_ui
