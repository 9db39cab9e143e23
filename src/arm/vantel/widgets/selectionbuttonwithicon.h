#pragma once

#include <QPixmap>
#include <QWidget>

#include <memory>

namespace nivra_ui {

class SelectionButton;

// A side-menu item with a text and an icon. A one-pixel push button inside
// carries the keyboard focus; the text and icon frame beside it follows it
// with its colours and with a second icon drawn for the orange background.
class SelectionButtonWithIcon : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_CLICK_DELAY_MS = 300;

    SelectionButtonWithIcon(const QString& text, const QString& iconPath, const QString& focusedIconPath,
                            QWidget* parent = nullptr);
    ~SelectionButtonWithIcon() override;

    SelectionButton* button() const;

    // The delay between a press and `clicked()`, from the next press on;
    // tests shorten it.
    static void setClickDelayMs(int delayMs);
    static int clickDelayMs();

signals:
    void clicked();
    void gotFocus();
    void lostFocus();

public slots:
    void handleFocusIn();
    void handleFocusOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    QPixmap m_icon;
    QPixmap m_focusedIcon;
};

} // namespace nivra_ui
