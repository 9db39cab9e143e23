#pragma once

#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QPushButton;

namespace nivra_ui {

// The look every full-screen view shares: a dark 20 pixel status bar on
// top, a white main frame and four soft keys in a 35 pixel footer. A view
// builds it once and fills the main frame with its own widgets.
class ViewForm
{
public:
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 272;

    // The style sheet of header and footer; a view appends its own rules.
    static const char* const STYLE_SHEET;

    ViewForm() = default;

    // Builds the frames into `view` (object name, size, font, style sheet).
    void setupUi(QDialog* view, const QString& objectName, const QString& extraStyleSheet = QString());
    // A centred text filling the main frame, for a view that shows only a
    // line or two.
    QLabel* addMainText();

    QFrame* frameTop = nullptr;
    QLabel* labelLoggerStatus = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* labelMidTitle = nullptr;
    QLabel* labelDate = nullptr;
    QLabel* labelWirelessStatus = nullptr;
    QLabel* labelBatteryStatus = nullptr;
    QFrame* frameMain = nullptr;
    QFrame* frameBottom = nullptr;
    QPushButton* buttonF1 = nullptr;
    QPushButton* buttonF2 = nullptr;
    QPushButton* buttonF3 = nullptr;
    QPushButton* buttonF4 = nullptr;
};

} // namespace nivra_ui
