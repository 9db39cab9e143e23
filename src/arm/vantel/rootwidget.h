#pragma once

#include <QImage>
#include <QWidget>

namespace nivra_ui {

// The full-screen background below every view: black, or the picture of
// the front panel around the inner screen when a key mask is given. A press
// on it (outside the inner screen) goes to the application, which may turn
// it into a front-panel key, also while a view runs modally.
class RootWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RootWidget(const QImage& keyMask);
    ~RootWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void forwardPress(QMouseEvent* event);

    QImage m_keyMask;
};

} // namespace nivra_ui
