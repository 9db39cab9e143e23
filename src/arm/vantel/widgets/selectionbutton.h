#pragma once

#include <QPushButton>

namespace nivra_ui {

// A push button that tells when it gains or loses the keyboard focus, so a
// menu can stay open while the user moves between its items.
class SelectionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit SelectionButton(QWidget* parent = nullptr);
    SelectionButton(const QString& text, QWidget* parent = nullptr);

signals:
    void gotFocus();
    void lostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace nivra_ui
