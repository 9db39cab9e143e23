#pragma once

#include <QString>

class QDialog;
class QWidget;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace nivra_ui {

// Where the views differ in the shared frame. The defaults give the common
// look; the live and keyboard views put the mid title 10 pixels after the
// title and show pages.
struct ViewFormLayout
{
    int statusBarMargin = 2; // left and right
    bool midTitleBesideTitle = false;
    bool stackedPages = false; // frameMain is a QStackedWidget
};

// The look every full-screen view shares: a dark 20 pixel status bar on
// top, a white main frame and four soft keys in a 35 pixel footer. A view
// builds it once and fills the main frame with its own widgets.
class ViewForm
{
public:
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 272;
    // Between two soft keys of every soft-key row, whoever builds the row:
    // the keys then stand over the same front-panel keys on every screen.
    static constexpr int SOFT_KEY_SPACING = 1;

    // The style sheet of header and footer; a view appends its own rules.
    static const char* const STYLE_SHEET;

    ViewForm() = default;

    // Builds the frames into `view` (object name, size, font, style sheet).
    void setupUi(QDialog* view, const QString& objectName, const QString& extraStyleSheet = QString(),
                 const ViewFormLayout& layout = ViewFormLayout());
    // Only the status bar (frameTop and its labels), for a window that
    // lays out the rest itself; the frame is returned for its layout.
    QFrame* buildStatusBar(QWidget* parent, const ViewFormLayout& layout = ViewFormLayout());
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
    // frameMain itself, where the layout asks for pages.
    QStackedWidget* pages = nullptr;
    QFrame* frameBottom = nullptr;
    QPushButton* buttonF1 = nullptr;
    QPushButton* buttonF2 = nullptr;
    QPushButton* buttonF3 = nullptr;
    QPushButton* buttonF4 = nullptr;
};

} // namespace nivra_ui
