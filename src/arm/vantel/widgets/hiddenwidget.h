#pragma once

#include <QPointer>
#include <QWidget>

namespace nivra_ui {

// Hides a widget for as long as the guard lives, e.g. a screen while a
// keyboard view covers it. The widget is off the screen before the
// constructor returns, and comes back however the guarded code is left.
class HiddenWidget
{
public:
    // How long the constructor lets the hiding reach the screen.
    static constexpr int SETTLE_MS = 50;

    explicit HiddenWidget(QWidget* widget);
    virtual ~HiddenWidget();

    HiddenWidget(const HiddenWidget&) = delete;
    HiddenWidget& operator=(const HiddenWidget&) = delete;

private:
    // A widget deleted while hidden is not touched again.
    QPointer<QWidget> m_widget;
};

} // namespace nivra_ui
